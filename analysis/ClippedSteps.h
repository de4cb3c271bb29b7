// SPDX-License-Identifier: GPL-3.0-or-later
// The histogram test at the limits: a clean picture's spike at 0 (or 255) has few 1s (254s)
// beside it, and writing lowest bits spreads the spike into its neighbour. The ratio h(1)/h(0)
// or h(254)/h(255), three channels pooled, reads how far.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmoor::analysis {

// An end is read only where its three values hold a spike: at least this many values, this
// share of all, and this many times the three values beyond them; not the tail of a dark or
// bright picture's histogram.
inline constexpr std::uint64_t kMinimumClippedValues = 128;
inline constexpr double kMinimumClippedShare = 0.01;
inline constexpr std::uint64_t kSpikeOverBeyond = 4;

// The larger of h(1)/h(0) and h(254)/h(255) over whole rows of a 24-bit raster, of the ends
// that hold a spike; empty when neither does.
std::optional<double> clippedStepRatio(std::span<const std::uint8_t> rows);

}  // namespace velmoor::analysis
