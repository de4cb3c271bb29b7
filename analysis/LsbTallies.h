// SPDX-License-Identifier: GPL-3.0-or-later
// What RS analysis and sample pair analysis count in a picture's rows, per colour channel.
// Tallies of disjoint sets of rows add up to the tallies of their union, so a picture can be
// counted in parts and the parts reused.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmoor::analysis {

// RS analysis: groups of four neighbours along a row, mask 0 1 1 0. A group is regular when
// flipping its two middle values makes it rougher, singular when it makes it smoother. "Plus"
// flips pair 2k with 2k+1, "minus" pairs 2k-1 with 2k.
struct RsTally {
  std::uint64_t regularPlus = 0;
  std::uint64_t singularPlus = 0;
  std::uint64_t regularMinus = 0;
  std::uint64_t singularMinus = 0;

  friend bool operator==(const RsTally&, const RsTally&) = default;
};

struct RsCounts {
  std::uint64_t groups = 0;
  RsTally asRead;   // the values as they are
  RsTally flipped;  // the same groups with every lowest bit flipped

  friend bool operator==(const RsCounts&, const RsCounts&) = default;
};

// Sample pair analysis: horizontally neighbouring values.
struct SpaCounts {
  std::uint64_t pairs = 0;
  std::uint64_t oddLargerOdd = 0;   // an odd distance apart, the larger value odd
  std::uint64_t oddLargerEven = 0;  // an odd distance apart, the larger value even
  std::uint64_t lowestBitOnly = 0;  // 2k and 2k+1
  std::uint64_t equal = 0;

  friend bool operator==(const SpaCounts&, const SpaCounts&) = default;
};

struct ChannelTallies {
  RsCounts rs;
  SpaCounts spa;

  friend bool operator==(const ChannelTallies&, const ChannelTallies&) = default;
};

struct LsbTallies {
  std::array<ChannelTallies, 3> channels{};  // red, green, blue

  LsbTallies& operator+=(const LsbTallies& other);
  LsbTallies& operator-=(const LsbTallies& other);
  // The three channels counted as one.
  ChannelTallies pooled() const;

  friend bool operator==(const LsbTallies&, const LsbTallies&) = default;
};

LsbTallies operator+(LsbTallies a, const LsbTallies& b);
LsbTallies operator-(LsbTallies a, const LsbTallies& b);

// Counts whole rows of a 24-bit raster (3 bytes a pixel, R G B, rows back to back).
LsbTallies countRows(std::span<const std::uint8_t> rows, std::uint32_t width);
// The same, RS only: the sample pair counts stay zero. Half the work, for an RS reading alone.
LsbTallies countRsRows(std::span<const std::uint8_t> rows, std::uint32_t width);

}  // namespace velmoor::analysis
