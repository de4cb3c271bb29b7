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

// Why a name is not stored when hiding, or nothing: control characters (C0, DEL, C1),
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the
// line and paragraph separators make one name look like another wherever it is shown.
std::optional<std::string> deceptiveNameProblem(std::string_view name);

// The name, or a text naming names (a problem's reason), as it may be shown to a person: each of
// the characters above as \u and four lower-case hex digits (U+202E as "\u202e"), each byte that
// is not UTF-8 as \x and two, and a backslash doubled, so that what is shown is unambiguous.
// Everything else as it is. Reasons hold names raw; whoever shows them escapes them.
std::string escapedName(std::string_view name);

// The '/'-separated parts of a normalised name.
std::vector<std::string> nameParts(std::string_view name);

}  // namespace velmoor::envelope
