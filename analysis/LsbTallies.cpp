// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/LsbTallies.h"

#include <cstdlib>

namespace velmoor::analysis {

namespace {

// Each result is stored over a, and op takes a's counter first, so the order matters once op is
// kSubtract: a minus b.
template <class Op>
void combine(RsTally& a, const RsTally& b, Op op) {
  a.regularPlus = op(a.regularPlus, b.regularPlus);
  a.singularPlus = op(a.singularPlus, b.singularPlus);
  a.regularMinus = op(a.regularMinus, b.regularMinus);
  a.singularMinus = op(a.singularMinus, b.singularMinus);
}

// Every counter has to be named here. One left out would keep a's value through += and -=, and
// would stay zero in pooled(), which starts from an empty tally.
template <class Op>
void combine(ChannelTallies& a, const ChannelTallies& b, Op op) {
  a.rs.groups = op(a.rs.groups, b.rs.groups);
  combine(a.rs.asRead, b.rs.asRead, op);
  combine(a.rs.flipped, b.rs.flipped, op);
  a.spa.pairs = op(a.spa.pairs, b.spa.pairs);
  a.spa.oddLargerOdd = op(a.spa.oddLargerOdd, b.spa.oddLargerOdd);
  a.spa.oddLargerEven = op(a.spa.oddLargerEven, b.spa.oddLargerEven);
  a.spa.lowestBitOnly = op(a.spa.lowestBitOnly, b.spa.lowestBitOnly);
  a.spa.equal = op(a.spa.equal, b.spa.equal);
}

// Tallies only ever shrink by parts they contain, so the unsigned difference never wraps.
constexpr auto kAdd = [](std::uint64_t x, std::uint64_t y) { return x + y; };
constexpr auto kSubtract = [](std::uint64_t x, std::uint64_t y) { return x - y; };

// Swaps 2k and 2k+1: 6 becomes 7 and 7 becomes 6. A value in 0..255 stays in that range.
int flipPlus(int v) { return v ^ 1; }
// Swaps 2k-1 and 2k: 7 gives (8 ^ 1) - 1 = 8, and 8 gives (9 ^ 1) - 1 = 7. The ends leave the byte
// range, 0 to -1 and 255 to 256, so the values must be ints here; a byte would wrap and fake a
// huge jump.
int flipMinus(int v) { return ((v + 1) ^ 1) - 1; }
int roughness(int a, int b, int c, int d) {
  return std::abs(b - a) + std::abs(c - b) + std::abs(d - c);
}

// 32-bit counters for one row's pass; a row never holds 2^32 groups or pairs.
struct RowRsTally {
  std::uint32_t regularPlus = 0, singularPlus = 0, regularMinus = 0, singularMinus = 0;

  // Only b and c are flipped; a and d stay, as the mask's zeros ask. For 10, 11, 11, 10 the
  // roughness is 2; plus gives 10, 10, 10, 10 with 0, so singular, and minus gives 10, 12, 12, 10
  // with 4, so regular. Equal roughness counts as neither, so regular and singular need not add up
  // to the groups.
  void add(int a, int b, int c, int d) {
    const int f = roughness(a, b, c, d);
    const int plus = roughness(a, flipPlus(b), flipPlus(c), d);
    const int minus = roughness(a, flipMinus(b), flipMinus(c), d);
    regularPlus += plus > f;
    singularPlus += plus < f;
    regularMinus += minus > f;
    singularMinus += minus < f;
  }

  void addTo(RsTally& t) const {
    t.regularPlus += regularPlus;
    t.singularPlus += singularPlus;
    t.regularMinus += regularMinus;
    t.singularMinus += singularMinus;
  }
};

// Groups do not overlap, and up to three pixels at the row's end are left out: width 10 gives two
// groups. The pointer is at one channel's first byte, so neighbours lie 3 bytes apart and groups
// 12.
void countRsRow(const std::uint8_t* values, std::uint32_t width, RsCounts& counts) {
  RowRsTally asRead, flipped;
  const std::uint32_t groups = width / 4;
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::uint8_t* v = values + 12 * g;
    const int a = v[0], b = v[3], c = v[6], d = v[9];
    asRead.add(a, b, c, d);
    // Flipping all four lowest bits here gives the second tally in the same pass, with no flipped
    // copy of the picture.
    flipped.add(a ^ 1, b ^ 1, c ^ 1, d ^ 1);
  }
  counts.groups += groups;
  asRead.addTo(counts.asRead);
  flipped.addTo(counts.flipped);
}

// Pairs overlap, unlike the RS groups: a row of 4 pixels gives 3 pairs.
void countSpaRow(const std::uint8_t* values, std::uint32_t width, SpaCounts& counts) {
  std::uint32_t oddLargerOdd = 0, oddLargerEven = 0, lowestBitOnly = 0, equal = 0;
  for (std::uint32_t x = 0; x + 1 < width; ++x) {
    const unsigned u = values[3 * x], v = values[3 * x + 3];
    // Two values are an odd distance apart exactly when their lowest bits differ. For 7 and 10
    // this is 1 and the larger is even, so the pair goes to oddLargerEven.
    const unsigned oddApart = (u ^ v) & 1;
    const unsigned largerOdd = (u > v ? u : v) & 1;
    oddLargerOdd += oddApart & largerOdd;
    oddLargerEven += oddApart & (largerOdd ^ 1);
    // True for 6 and 7, not for 7 and 8, whose XOR is 15. Such a pair is counted in oddLargerOdd
    // as well.
    lowestBitOnly += (u ^ v) == 1;
    equal += u == v;
  }
  // width is unsigned, so without the test an empty row would add 2^32 - 1 pairs.
  counts.pairs += width > 0 ? width - 1 : 0;
  counts.oddLargerOdd += oddLargerOdd;
  counts.oddLargerEven += oddLargerEven;
  counts.lowestBitOnly += lowestBitOnly;
  counts.equal += equal;
}

}  // namespace

LsbTallies& LsbTallies::operator+=(const LsbTallies& other) {
  for (int c = 0; c < 3; ++c) combine(channels[c], other.channels[c], kAdd);
  return *this;
}

LsbTallies& LsbTallies::operator-=(const LsbTallies& other) {
  for (int c = 0; c < 3; ++c) combine(channels[c], other.channels[c], kSubtract);
  return *this;
}

ChannelTallies LsbTallies::pooled() const {
  ChannelTallies all;
  for (const auto& channel : channels) combine(all, channel, kAdd);
  return all;
}

LsbTallies operator+(LsbTallies a, const LsbTallies& b) { return a += b; }
LsbTallies operator-(LsbTallies a, const LsbTallies& b) { return a -= b; }

LsbTallies countRows(std::span<const std::uint8_t> rows, std::uint32_t width) {
  LsbTallies tallies;
  const std::size_t rowBytes = std::size_t{3} * width;
  // With a row length of zero the loop below would never advance.
  if (rowBytes == 0) return tallies;
  // Bytes after the last whole row are not counted.
  for (std::size_t at = 0; at + rowBytes <= rows.size(); at += rowBytes) {
    // The offset c picks the channel. Each call sees one row, so no group or pair crosses a row's
    // end, which is what lets tallies of separate rows add up.
    for (int c = 0; c < 3; ++c) {
      countRsRow(rows.data() + at + c, width, tallies.channels[c].rs);
      countSpaRow(rows.data() + at + c, width, tallies.channels[c].spa);
    }
  }
  return tallies;
}

LsbTallies countRsRows(std::span<const std::uint8_t> rows, std::uint32_t width) {
  LsbTallies tallies;
  const std::size_t rowBytes = std::size_t{3} * width;
  if (rowBytes == 0) return tallies;
  for (std::size_t at = 0; at + rowBytes <= rows.size(); at += rowBytes)
    for (int c = 0; c < 3; ++c) countRsRow(rows.data() + at + c, width, tallies.channels[c].rs);
  return tallies;
}

}  // namespace velmoor::analysis
