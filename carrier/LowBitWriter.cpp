// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/LowBitWriter.h"

namespace velmoor::carrier {

namespace {

// At 0 and 255 only one step exists, and it stays inside the pair (0, 1) or (254, 255): on its
// own that is exactly what replacing the bit does, and RS reads a clipped area as replaced. A
// fitting clipped value therefore moves two steps inward on heads, so that 0 ends as 0, 1 or 2 a
// quarter, a half and a quarter of the time: the spread ±1 writing gives a value of 1, leaving
// nothing that pairs values the way replacement does.
constexpr std::uint8_t stepFor(unsigned value, unsigned bit, unsigned coin) {
  const bool fits = (value & 1u) == bit;
  if (value == 0) return fits ? (coin ? 2 : 0) : 1;
  if (value == 255) return fits ? (coin ? 253 : 255) : 254;
  if (fits) return static_cast<std::uint8_t>(value);
  return static_cast<std::uint8_t>(coin ? value + 1 : value - 1);
}

// Entry (coin, value, bit): the value written.
constexpr std::array<std::uint8_t, 1024> kMatched = [] {
  std::array<std::uint8_t, 1024> table{};
  for (unsigned coin = 0; coin < 2; ++coin)
    for (unsigned value = 0; value < 256; ++value)
      for (unsigned bit = 0; bit < 2; ++bit)
        table[coin << 9 | value << 1 | bit] = stepFor(value, bit, coin);
  return table;
}();

}  // namespace

std::uint8_t LowBitWriter::matched(std::uint8_t value, unsigned bit, unsigned coin) {
  return kMatched[coin << 9 | unsigned{value} << 1 | bit];
}

}  // namespace velmoor::carrier
