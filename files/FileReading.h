// SPDX-License-Identifier: GPL-3.0-or-later
// Reading files, pictures' and messages' alike: a whole file, or only its first bytes, with the
// reason when that cannot be done.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "memory/UnfilledBytes.h"

namespace velmoor::files {

// Reads a whole regular file of at most maxBytes. On failure returns nothing and sets error.
std::optional<memory::UnfilledBytes> readWholeFile(const std::filesystem::path& path,
                                                   std::uint64_t maxBytes, std::string& error);

// Reads at most `limit` bytes from the start of a regular file, however long the file is: enough
// to tell whether it fits somewhere. On failure returns nothing and sets error.
std::optional<std::vector<std::uint8_t>> readFileHead(const std::filesystem::path& path,
                                                      std::uint64_t limit, std::string& error);

// Why something that is not a regular file cannot be read or replaced as one: "is a named pipe,
// not a regular file".
std::string notRegularReason(mode_t mode);

}  // namespace velmoor::files
