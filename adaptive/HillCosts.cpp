// SPDX-License-Identifier: GPL-3.0-or-later
// Written here: the filters are small, and running-sum box averages over float planes keep a
// 12-megapixel picture's costs within a fraction of a second, which a general image library
// would not without its own dependencies.
#include "adaptive/HillCosts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "adaptive/ParallelFor.h"

namespace velmoor::adaptive {

namespace {

// Rows are shared out in bands of this many, so that both cores stay busy.
constexpr std::uint32_t kBandRows = 64;

void forBands(std::uint32_t height, const std::function<void(std::uint32_t, std::uint32_t)>& f) {
  const std::uint32_t bands = (height + kBandRows - 1) / kBandRows;
  parallelFor(bands, [&](std::size_t b) {
    const auto begin = static_cast<std::uint32_t>(b) * kBandRows;
    f(begin, std::min(height, begin + kBandRows));
  });
}

}  // namespace

std::uint32_t mirrored(std::int64_t i, std::uint32_t n) {
  const std::int64_t period = 2 * std::int64_t{n};
  i %= period;
  if (i < 0) i += period;
  return static_cast<std::uint32_t>(i < n ? i : period - 1 - i);
}

std::vector<float> boxAverage(std::vector<float> plane, std::uint32_t width, std::uint32_t height,
                              std::uint32_t radius) {
  const std::size_t w = width;
  const std::int64_t r = radius;
  const float scale = 1.0f / float((2 * r + 1) * (2 * r + 1));
  std::vector<float> across(plane.size());
  std::vector<float>& out = plane;  // read only while `across` is made
  forBands(height, [&](std::uint32_t begin, std::uint32_t end) {
    std::vector<float> padded(w + 2 * r + 1);
    for (std::uint32_t y = begin; y < end; ++y) {
      const float* in = plane.data() + y * w;
      for (std::int64_t k = 0; k < std::int64_t(padded.size()); ++k)
        padded[k] = in[k >= r && k - r < std::int64_t(w) ? k - r : mirrored(k - r, width)];
      float* row = across.data() + y * w;
      double sum = 0;  // double: a running sum over a long row must not drift
      for (std::int64_t k = 0; k <= 2 * r; ++k) sum += padded[k];
      for (std::size_t x = 0; x < w; ++x) {
        row[x] = static_cast<float>(sum);
        sum += double(padded[x + 2 * r + 1]) - double(padded[x]);
      }
    }
  });
  forBands(height, [&](std::uint32_t begin, std::uint32_t end) {
    std::vector<double> sums(w, 0.0);
    for (std::int64_t k = -r; k <= r; ++k) {
      const float* in = across.data() + mirrored(begin + k, height) * w;
      for (std::size_t x = 0; x < w; ++x) sums[x] += in[x];
    }
    for (std::int64_t y = begin; y < end; ++y) {
      float* row = out.data() + y * w;
      const float* entering = across.data() + mirrored(y + r + 1, height) * w;
      const float* leaving = across.data() + mirrored(y - r, height) * w;
      for (std::size_t x = 0; x < w; ++x) {
        row[x] = static_cast<float>(sums[x]) * scale;
        sums[x] += double(entering[x]) - double(leaving[x]);
      }
    }
  });
  return out;
}

std::vector<float> highPassMagnitude(const ChannelPlane& channel) {
  const std::uint32_t width = channel.width, height = channel.height;
  std::vector<float> out(std::size_t{width} * height);
  // KB is the outer product of (-1, 2, -1) with itself, negated: a 1-2-1 difference across,
  // then down, whose sign the magnitude drops.
  forBands(height, [&](std::uint32_t begin, std::uint32_t end) {
    std::vector<int> across[3];
    std::vector<int> padded(std::size_t{width} + 2);
    for (auto& line : across) line.resize(width);
    for (std::uint32_t y = begin; y < end; ++y) {
      for (int d = 0; d < 3; ++d) {
        const std::uint32_t source = mirrored(std::int64_t{y} + d - 1, height);
        for (std::uint32_t x = 0; x < width; ++x) padded[x + 1] = channel.at(x, source);
        padded[0] = padded[1 + mirrored(-1, width)];
        padded[width + 1] = padded[1 + mirrored(width, width)];
        for (std::uint32_t x = 0; x < width; ++x)
          across[d][x] = 2 * padded[x + 1] - padded[x] - padded[x + 2];
      }
      float* row = out.data() + std::size_t{y} * width;
      for (std::uint32_t x = 0; x < width; ++x)
        row[x] = static_cast<float>(std::abs(2 * across[1][x] - across[0][x] - across[2][x]));
    }
  });
  return out;
}

std::vector<float> hillChannelCosts(const ChannelPlane& channel) {
  std::vector<float> spread =
      boxAverage(highPassMagnitude(channel), channel.width, channel.height, 1);
  for (float& v : spread) v = 1.0f / (v + 1e-10f);
  std::vector<float> costs = boxAverage(std::move(spread), channel.width, channel.height, 7);
  for (float& v : costs) v = std::min(v, kWetCost);
  return costs;
}

std::vector<float> hillCosts(std::span<const std::uint8_t> values, std::uint32_t width,
                             std::uint32_t height, std::uint32_t channels) {
  std::vector<float> costs(values.size());
  for (std::uint32_t c = 0; c < channels; ++c) {
    const std::vector<float> plane = hillChannelCosts({values.data() + c, width, height, channels});
    for (std::size_t i = 0; i < plane.size(); ++i) costs[i * channels + c] = plane[i];
  }
  return costs;
}

}  // namespace velmoor::adaptive
