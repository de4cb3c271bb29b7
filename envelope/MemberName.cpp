// SPDX-License-Identifier: GPL-3.0-or-later
// Member name rules.
#include "envelope/MemberName.h"

#include <cstdint>
#include <optional>

namespace velmoor::envelope {

namespace {

// Both limits count bytes, not characters: a part of 128 two-byte letters is 256 bytes long and is
// refused.
constexpr std::size_t kMaxPartBytes = 255;
constexpr std::size_t kMaxNameBytes = 4095;

// The code point of the UTF-8 sequence at the start of `text` and its length in bytes; nothing
// when it is not strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};
// `text` must not be empty, since its first byte is read unchecked; the loops below call this only
// while a byte is left.
std::optional<CodePoint> firstCodePoint(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  CodePoint point;
  if (lead < 0x80) return CodePoint{lead, 1};
  // The lead byte's high bits give the length, its low bits the start of the value. A continuation
  // byte (0x80 to 0xbf) or anything from 0xf8 up cannot lead.
  if ((lead & 0xe0) == 0xc0)
    point = {lead & 0x1fu, 2};
  else if ((lead & 0xf0) == 0xe0)
    point = {lead & 0x0fu, 3};
  else if ((lead & 0xf8) == 0xf0)
    point = {lead & 0x07u, 4};
  else
    return std::nullopt;
  // Must come before the loop, which would read past the end of a sequence cut short.
  if (point.length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < point.length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[k]);
    if ((next & 0xc0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: e2 80 ae goes from 0x2 to 0x80 to 0x202e.
    point.value = (point.value << 6) | (next & 0x3f);
  }
  // Indexed by length. The bytes c0 af decode to 0x2f, a second spelling of '/', and are refused
  // because two bytes must give at least 0x80.
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point.value < kSmallest[point.length] || point.value > 0x10ffff ||
      (point.value >= 0xd800 && point.value <= 0xdfff))
    return std::nullopt;
  return point;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto point = firstCodePoint(text.substr(i));
    if (!point) return false;
    i += point->length;
  }
  return true;
}

// Characters that change how the text around them is shown, or show nothing themselves.
bool isDeceptive(std::uint32_t point) {
  return point < 0x20 || (point >= 0x7f && point <= 0x9f) || point == 0x061c || point == 0x200e ||
         point == 0x200f || (point >= 0x2028 && point <= 0x202e) ||
         (point >= 0x2066 && point <= 0x2069);
}

// Lower-case as escapes are written, upper-case as code points are named ("U+202E").
std::string hex(std::uint32_t value, int digits, bool upperCase = false) {
  const char* const kDigits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  // Filled from the right, dropping digits beyond the width. Four are enough for code points here,
  // as isDeceptive matches none above U+2069.
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
  return text;
}

}  // namespace

std::optional<std::string> deceptiveNameProblem(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const auto point = firstCodePoint(name.substr(i));
    if (!point) return "\"" + std::string(name) + "\" is not a UTF-8 name";
    if (isDeceptive(point->value))
      return "\"" + std::string(name) + "\" holds U+" + hex(point->value, 4, true) +
             ", a control or bidirectional character that can make one name look like another";
    i += point->length;
  }
  return std::nullopt;
}

std::string escapedName(std::string_view name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    const auto point = firstCodePoint(name.substr(i));
    if (!point) {
      shown += "\\x" + hex(static_cast<std::uint8_t>(name[i]), 2);
      // Steps over one byte only, so that a sound character right after a bad byte is still shown
      // as itself.
      ++i;
      continue;
    }
    if (point->value == '\\')
      shown += "\\\\";
    else if (isDeceptive(point->value))
      shown += "\\u" + hex(point->value, 4);
    else
      shown += name.substr(i, point->length);
    i += point->length;
  }
  return shown;
}

NormalisedName normaliseMemberName(std::string_view name) {
  NormalisedName result;
  // A refusal midway leaves the parts joined so far in `name` ("a/../b" leaves "a"), so `problem`
  // has to be looked at first.
  auto refuse = [&](std::string why) {
    result.problem = "\"" + std::string(name) + "\" " + why;
    return result;
  };
  // Has to be asked of the raw name: nameParts drops the empty part before a leading '/', which
  // would turn "/etc" into "etc".
  if (name.starts_with('/')) return refuse("is an absolute name");
  if (!isUtf8(name)) return refuse("is not a UTF-8 name");
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return refuse("holds a control character");
  for (const std::string& part : nameParts(name)) {
    if (part == ".") continue;
    if (part == "..") return refuse("climbs out of its folder with \"..\"");
    if (part.size() > kMaxPartBytes) return refuse("has a part longer than 255 bytes");
    if (!result.name.empty()) result.name += '/';
    result.name += part;
  }
  if (result.name.size() > kMaxNameBytes) return refuse("is longer than 4095 bytes");
  // A name of only "." and empty parts, such as "./", comes out empty and without a problem.
  return result;
}

std::vector<std::string> nameParts(std::string_view name) {
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    // A slash at the very start marks an empty part, which is skipped: "a//b/" gives "a" and "b".
    // Without a slash, substr takes all that is left.
    if (slash != 0) parts.emplace_back(name.substr(0, slash));
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace velmoor::envelope
