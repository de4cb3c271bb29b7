// SPDX-License-Identifier: GPL-3.0-or-later
// Which names a member may have: a relative UTF-8 path that stays beneath the folder it is
// restored into, whatever that folder holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::envelope {

// The name without "." parts, empty parts and a trailing '/', or why it is refused: absolute,
// "..", not UTF-8, control characters, or a part longer than a file system allows.
struct NormalisedName {
  std::string name;
  std::optional<std::string> problem;
};
NormalisedName normaliseMemberName(std::string_view name);

// The '/'-separated parts of a normalised name.
std::vector<std::string> nameParts(std::string_view name);

}  // namespace velmoor::envelope
