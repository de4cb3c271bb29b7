// SPDX-License-Identifier: GPL-3.0-or-later
// New files only their owner may read, for secrets such as a key picture's age identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velmoor::files {

// Creates `path` with mode 0600 and writes `bytes` to it. An existing name, a dangling link
// included, is never replaced or followed. Returns an error text, or nothing on success; after a
// failure no file is left under the name.
std::optional<std::string> writeNewPrivateFile(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

}  // namespace velmoor::files
