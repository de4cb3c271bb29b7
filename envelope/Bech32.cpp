// SPDX-License-Identifier: GPL-3.0-or-later
// Bech32 encoding and decoding.
#include "envelope/Bech32.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmoor::envelope {

namespace {

// Encodes bytes as Bech32 text and decodes them again. Data is regrouped from 8-bit to 5-bit
// values, each of which indexes this alphabet, and a six-value checksum covers the prefix and the
// data. Decoding runs the same steps backwards and checks the sum before it regroups the bits.
constexpr std::string_view kCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Computes the Bech32 checksum as a 30-bit remainder. The top five bits shifted out in each step
// choose which generator words are mixed back in.
std::uint32_t polymod(std::span<const std::uint8_t> values) {
  constexpr std::array<std::uint32_t, 5> kGenerator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa,
                                                       0x3d4233dd, 0x2a1462b3};
  std::uint32_t check = 1;
  for (std::uint8_t value : values) {
    const std::uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ value;
    for (std::size_t i = 0; i < kGenerator.size(); ++i)
      if ((top >> i) & 1) check ^= kGenerator[i];
  }
  return check;
}

// Feeds the prefix to the checksum as the high bits of each character, a zero, then the low five
// bits: "age" becomes 3, 3, 3, 0, 1, 7, 5.
std::vector<std::uint8_t> expandPrefix(std::string_view prefix) {
  std::vector<std::uint8_t> values;
  for (char c : prefix) values.push_back(static_cast<std::uint8_t>(c) >> 5);
  values.push_back(0);
  for (char c : prefix) values.push_back(static_cast<std::uint8_t>(c) & 31);
  return values;
}

// Regroups bits; when `pad` is false, leftover bits must be fewer than `from` and all zero.
std::optional<std::vector<std::uint8_t>> regroup(std::span<const std::uint8_t> in, unsigned from,
                                                 unsigned to, bool pad) {
  std::vector<std::uint8_t> out;
  std::uint32_t accumulator = 0;
  unsigned bits = 0;
  const std::uint32_t mask = (1u << to) - 1;
  for (std::uint8_t value : in) {
    // Old bits may fall off the top of the accumulator, as only the lowest `bits` of them are
    // still unread. Each input value must fit in `from` bits.
    accumulator = (accumulator << from) | value;
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & mask));
    }
  }
  if (pad) {
    // The leftover bits are shifted up and filled with zeros: from 8 to 5 bits, 0xFF gives 31 and
    // then 28, and the way back drops the two zero bits.
    if (bits > 0) out.push_back(static_cast<std::uint8_t>((accumulator << (to - bits)) & mask));
  } else if (bits >= from || ((accumulator << (to - bits)) & mask) != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string encodeBech32(std::string_view prefix, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> values = *regroup(data, 8, 5, true);
  std::vector<std::uint8_t> checked = expandPrefix(prefix);
  checked.insert(checked.end(), values.begin(), values.end());
  // Six zeros hold the checksum's place while it is computed. The XOR with 1 then makes the
  // finished text sum to 1, which is what decodeBech32 tests.
  checked.resize(checked.size() + 6, 0);
  const std::uint32_t check = polymod(checked) ^ 1;
  // The 30 bits go out five at a time, highest first, with shifts of 25 down to 0.
  for (int i = 0; i < 6; ++i) values.push_back((check >> (5 * (5 - i))) & 31);

  std::string text(prefix);
  text += '1';
  for (std::uint8_t value : values) text += kCharset[value];
  return text;
}

std::optional<Bech32Text> decodeBech32(std::string_view text) {
  const bool hasLower = std::any_of(
      text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
  const bool hasUpper = std::any_of(
      text.begin(), text.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
  if (hasLower && hasUpper) return std::nullopt;
  // The last '1' is the separator: the alphabet has no '1', while a prefix may contain one.
  const std::size_t separator = text.rfind('1');
  // The 7 is the separator plus six checksum characters, which also keeps the later removal of six
  // values from underflowing.
  if (separator == std::string_view::npos || separator == 0 || text.size() - separator < 7)
    return std::nullopt;

  std::string lower(text);
  for (char& c : lower) {
    if (c < 33 || c > 126) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string prefix = lower.substr(0, separator);
  std::vector<std::uint8_t> values;
  for (std::size_t i = separator + 1; i < lower.size(); ++i) {
    const std::size_t at = kCharset.find(lower[i]);
    if (at == std::string_view::npos) return std::nullopt;
    values.push_back(static_cast<std::uint8_t>(at));
  }
  std::vector<std::uint8_t> checked = expandPrefix(prefix);
  checked.insert(checked.end(), values.begin(), values.end());
  if (polymod(checked) != 1) return std::nullopt;

  values.resize(values.size() - 6);
  auto data = regroup(values, 5, 8, false);
  if (!data) return std::nullopt;
  return Bech32Text{prefix, std::move(*data)};
}

}  // namespace velmoor::envelope
