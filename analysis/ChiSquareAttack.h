// SPDX-License-Identifier: GPL-3.0-or-later
// Westfeld and Pfitzmann's chi-square attack along the order in which a record is embedded:
// replacing lowest bits evens out the counts of each pair of values 2k and 2k+1, and the attack
// gives the probability that a stretch of pixels shows such evened-out pairs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "analysis/Raster.h"

namespace velmoor::analysis {

// A stretch counts as evened out while the probability is at least this.
inline constexpr double kChiSquareProbability = 0.95;

// How often each value occurs in each channel: entry 256 c + v for channel c (red, green, blue).
using ValueHistogram = std::array<std::uint32_t, 768>;

// Counts whole pixels of a 24-bit raster (3 bytes a pixel, R G B).
void addPixels(ValueHistogram& histogram, std::span<const std::uint8_t> pixels);
void removePixels(ValueHistogram& histogram, std::span<const std::uint8_t> pixels);

// The attack's probability that the pairs of values are evened out: 1 - the chi-square
// distribution function of Westfeld's statistic over the pairs of entries (2k, 2k+1) that hold
// enough values. 0 when fewer than two pairs do.
double chiSquareProbability(std::span<const std::uint32_t> histogram);

// The prefixes the attack tests: one for every 1 % of the picture (at least 1024 pixels apart),
// each ending at the end of a group of eight pixels or at the end of the picture.
class Checkpoints {
 public:
  explicit Checkpoints(std::uint64_t pixels);
  std::uint64_t count() const { return (pixels_ + step_ - 1) / step_; }
  // Pixels in prefix i (0-based).
  std::uint64_t end(std::uint64_t i) const { return i + 1 >= count() ? pixels_ : (i + 1) * step_; }
  std::uint64_t step() const { return step_; }
  std::uint64_t pixels() const { return pixels_; }

 private:
  std::uint64_t pixels_;
  std::uint64_t step_;
};

// The share of the picture (0..1), from its first pixel in raster order, over which every tested
// prefix keeps the probability at or above kChiSquareProbability.
double chiSquareRun(const RasterParts& raster);

}  // namespace velmoor::analysis
