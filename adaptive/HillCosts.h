// SPDX-License-Identifier: GPL-3.0-or-later
// HILL (Li, Wang, Huang and Li, 2014): the cost of a ±1 change of each colour value, low where
// texture hides a change and high on smooth ground. Per colour channel: the magnitude of the
// 3x3 high-pass "KB" residual, averaged over 3x3, inverted, then averaged over 15x15. Outside
// the picture every filter reads the picture mirrored about its edge (the edge value repeated).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "memory/UnfilledBytes.h"

namespace velmoor::adaptive {

// A cost that no change pays willingly: what smooth ground (a zero residual) comes to.
inline constexpr float kWetCost = 1e10f;

// A channel's values as read by the filters: `width` x `height`, `stride` bytes apart.
struct ChannelPlane {
  const std::uint8_t* values = nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint32_t stride = 1;
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return values[(std::size_t{y} * width + x) * stride];
  }
};

// The index a filter reads for i in a line of n values, mirrored about each end.
std::uint32_t mirrored(std::int64_t i, std::uint32_t n);

// Averages of `plane` (width x height floats) over (2 * radius + 1)^2 squares, mirrored at the
// edges: sums across rows, then down columns.
std::vector<float> boxAverage(std::vector<float> plane, std::uint32_t width, std::uint32_t height,
                              std::uint32_t radius);

// |KB * X| for every value of the channel.
std::vector<float> highPassMagnitude(const ChannelPlane& channel);

// HILL costs of the channel, one per value, capped at kWetCost.
std::vector<float> hillChannelCosts(const ChannelPlane& channel);

// One cost per colour value of a picture, held whole (in huge pages where the system allows).
using CostPlane = std::vector<float, memory::UnfilledAllocator<float>>;

// HILL costs of every colour value of an interleaved picture (`channels` values per pixel, rows
// back to back), in the same order as the values: for studies and tests, since the layout takes
// them row by row (below).
CostPlane hillCosts(std::span<const std::uint8_t> values, std::uint32_t width, std::uint32_t height,
                    std::uint32_t channels);

// One channel's costs along a row: values first, first + stride, ...
struct CostRow {
  std::uint64_t first;
  std::uint32_t stride;
  std::span<const float> costs;
};
// Takes the rows as they are made, from every worker at once (worker < parallelWorkers()).
using CostRows = std::function<void(const CostRow& row, std::size_t worker)>;

// The same costs handed over a row at a time, so that no plane of them need be held: every value
// is in exactly one row.
void hillCosts(std::span<const std::uint8_t> values, std::uint32_t width, std::uint32_t height,
               std::uint32_t channels, const CostRows& take);

}  // namespace velmoor::adaptive
