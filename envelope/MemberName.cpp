// SPDX-License-Identifier: GPL-3.0-or-later
// Member name rules.
#include "envelope/MemberName.h"

#include <cstdint>

namespace velmoor::envelope {

namespace {

constexpr std::size_t kMaxPartBytes = 255;
constexpr std::size_t kMaxNameBytes = 4095;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2, point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
      return false;
    i += length;
  }
  return true;
}

}  // namespace

NormalisedName normaliseMemberName(std::string_view name) {
  NormalisedName result;
  auto refuse = [&](std::string why) {
    result.problem = "\"" + std::string(name) + "\" " + why;
    return result;
  };
  if (name.starts_with('/')) return refuse("is an absolute name");
  if (!isUtf8(name)) return refuse("is not a UTF-8 name");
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
  return result;
}

std::vector<std::string> nameParts(std::string_view name) {
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    if (slash != 0) parts.emplace_back(name.substr(0, slash));
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace velmoor::envelope
