// SPDX-License-Identifier: GPL-3.0-or-later
// Written here: the filters are small, and a 12-megapixel picture's costs must take a fraction
// of a second, which a general image library would not give without its own dependencies. The
// picture is worked in bands of rows, each through every filter while it is in the cache, and
// no whole plane but the costs themselves is ever held.
#include "adaptive/HillCosts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "adaptive/ParallelFor.h"

namespace velmoor::adaptive {

namespace {

// Rows are shared out in bands of this many, so that both cores stay busy.
constexpr std::uint32_t kBandRows = 128;
constexpr std::uint32_t kSpreadRadius = 1, kAverageRadius = 7;

// Rows [first, last) of a plane.
struct Rows {
  std::uint32_t first = 0, last = 0;
  std::uint32_t count() const { return last - first; }
};

// The rows a filter of `radius` reads for the rows `out`, mirrored about the picture's edges.
Rows rowsRead(Rows out, std::uint32_t radius, std::uint32_t height) {
  Rows read{height, 0};
  for (std::int64_t y = std::int64_t{out.first} - radius; y < std::int64_t{out.last} + radius;
       ++y) {
    const std::uint32_t m = mirrored(y, height);
    read.first = std::min(read.first, m);
    read.last = std::max(read.last, m + 1);
  }
  return read;
}

// Full-width rows of a plane, held for one band; the memory stays for the next band, since a
// fresh block every band had the kernel zero as many pages as the filters wrote.
struct BandPlane {
  Rows rows;
  std::uint32_t width = 0;
  std::vector<float, memory::UnfilledAllocator<float>> values;
  BandPlane() = default;
  BandPlane(Rows r, std::uint32_t w) { reset(r, w); }
  void reset(Rows r, std::uint32_t w) {
    rows = r;
    width = w;
    values.resize(std::size_t{r.count()} * w);
  }
  float* row(std::uint32_t y) { return values.data() + std::size_t{y - rows.first} * width; }
  const float* row(std::uint32_t y) const {
    return values.data() + std::size_t{y - rows.first} * width;
  }
};

// What one band's filters work in, kept by each worker from band to band.
struct BandScratch {
  BandPlane residual, inverse, across;
  std::vector<float> padded, row;
  std::vector<int> channelRow, differences[3];
};

// Sums of 2 * Radius + 1 neighbours across one row, mirrored at its ends. Each sum adds its
// terms from the left, as a loop per value would, but one term at a time over a run of values
// that stays in the first-level cache, so that the adds vectorise.
template <std::uint32_t Radius>
void sumAcross(const float* in, float* __restrict out, std::uint32_t width,
               std::vector<float>& padded) {
  padded.resize(std::size_t{width} + 2 * Radius);
  std::copy(in, in + width, padded.begin() + Radius);
  for (std::uint32_t k = 0; k < Radius; ++k) {
    padded[k] = in[mirrored(std::int64_t{k} - Radius, width)];
    padded[width + Radius + k] = in[mirrored(std::int64_t{width} + k, width)];
  }
  constexpr std::uint32_t kRun = 1024;
  for (std::uint32_t first = 0; first < width; first += kRun) {
    const std::uint32_t count = std::min(kRun, width - first);
    const float* __restrict from = padded.data() + first;
    float* __restrict to = out + first;
    for (std::uint32_t x = 0; x < count; ++x) to[x] = from[x];
    for (std::uint32_t d = 1; d <= 2 * Radius; ++d)
      for (std::uint32_t x = 0; x < count; ++x) to[x] += from[x + d];
  }
}

// Averages over (2 * Radius + 1)^2 squares for the rows `out` of a plane whose rows
// rowsRead(out, Radius, height) `in` holds; `finish` then takes each row.
template <std::uint32_t Radius, typename Finish>
void averageRows(const BandPlane& in, Rows out, std::uint32_t height, BandScratch& scratch,
                 Finish finish) {
  const std::uint32_t width = in.width;
  BandPlane& across = scratch.across;
  across.reset(in.rows, width);
  scratch.row.resize(width);
  for (std::uint32_t y = in.rows.first; y < in.rows.last; ++y)
    sumAcross<Radius>(in.row(y), across.row(y), width, scratch.padded);
  constexpr float kScale = 1.0f / float((2 * Radius + 1) * (2 * Radius + 1));
  float* __restrict sums = scratch.row.data();
  const float* source[2 * Radius + 1];
  for (std::uint32_t y = out.first; y < out.last; ++y) {
    for (std::uint32_t d = 0; d <= 2 * Radius; ++d)
      source[d] = across.row(mirrored(std::int64_t{y} + d - Radius, height));
    for (std::uint32_t x = 0; x < width; ++x) {
      float sum = 0;
      for (std::uint32_t d = 0; d <= 2 * Radius; ++d) sum += source[d][x];
      sums[x] = sum * kScale;
    }
    finish(y, sums);
  }
}

// |KB * X| for the rows of `out`: a 1-2-1 difference across, then down, whose sign the
// magnitude drops (KB is the outer product of (-1, 2, -1) with itself, negated). Each source
// row's differences across are made once and kept while the three rows below it need them.
void highPassRows(const ChannelPlane& channel, BandPlane& out, BandScratch& scratch) {
  const std::uint32_t width = channel.width, height = channel.height;
  std::vector<int>& padded = scratch.channelRow;
  padded.resize(std::size_t{width} + 2);
  std::int64_t held[3] = {-1, -1, -1};
  const auto differencesOf = [&](std::uint32_t source) -> const int* {
    std::vector<int>& line = scratch.differences[source % 3];
    if (held[source % 3] == source) return line.data();
    held[source % 3] = source;
    line.resize(width);
    for (std::uint32_t x = 0; x < width; ++x) padded[x + 1] = channel.at(x, source);
    padded[0] = padded[1 + mirrored(-1, width)];
    padded[width + 1] = padded[1 + mirrored(width, width)];
    const int* __restrict p = padded.data();
    int* __restrict to = line.data();
    for (std::uint32_t x = 0; x < width; ++x) to[x] = 2 * p[x + 1] - p[x] - p[x + 2];
    return to;
  };
  for (std::uint32_t y = out.rows.first; y < out.rows.last; ++y) {
    // Two of the three rows may be one (mirrored at an edge): fetched in an order that keeps
    // the three slots apart.
    const std::uint32_t above = mirrored(std::int64_t{y} - 1, height),
                        below = mirrored(std::int64_t{y} + 1, height);
    const int* __restrict up = differencesOf(above);
    const int* __restrict middle = differencesOf(y);
    const int* __restrict down = differencesOf(below);
    float* row = out.row(y);
    for (std::uint32_t x = 0; x < width; ++x)
      row[x] = static_cast<float>(std::abs(2 * middle[x] - up[x] - down[x]));
  }
}

// The costs of the rows `out`, each written through `write(y, row)`.
template <typename Write>
void hillRows(const ChannelPlane& channel, Rows out, BandScratch& scratch, Write write) {
  const std::uint32_t width = channel.width, height = channel.height;
  const Rows spreadRows = rowsRead(out, kAverageRadius, height);
  const Rows residualRows = rowsRead(spreadRows, kSpreadRadius, height);
  BandPlane& residual = scratch.residual;
  residual.reset(residualRows, width);
  highPassRows(channel, residual, scratch);
  BandPlane& inverse = scratch.inverse;
  inverse.reset(spreadRows, width);
  averageRows<kSpreadRadius>(residual, spreadRows, height, scratch,
                             [&](std::uint32_t y, const float* row) {
                               float* to = inverse.row(y);
                               for (std::uint32_t x = 0; x < width; ++x)
                                 to[x] = 1.0f / (row[x] + 1e-10f);
                             });
  averageRows<kAverageRadius>(inverse, out, height, scratch, [&](std::uint32_t y, float* row) {
    for (std::uint32_t x = 0; x < width; ++x) row[x] = std::min(row[x], kWetCost);
    write(y, row);
  });
}

void forBands(std::uint32_t height,
              const std::function<void(Rows, BandScratch&, std::size_t worker)>& f) {
  const std::uint32_t bands = (height + kBandRows - 1) / kBandRows;
  std::vector<BandScratch> scratch(parallelWorkers());
  parallelFor(bands, [&](std::size_t b, std::size_t worker) {
    const auto first = static_cast<std::uint32_t>(b) * kBandRows;
    f({first, std::min(height, first + kBandRows)}, scratch[worker], worker);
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
  BandPlane whole({0, height}, width);
  std::copy(plane.begin(), plane.end(), whole.values.begin());
  BandScratch scratch;
  std::vector<float> out(whole.values.size());
  const auto keep = [&](std::uint32_t y, const float* row) {
    std::copy(row, row + width, out.begin() + std::ptrdiff_t{y} * width);
  };
  if (radius == kSpreadRadius)
    averageRows<kSpreadRadius>(whole, {0, height}, height, scratch, keep);
  else if (radius == kAverageRadius)
    averageRows<kAverageRadius>(whole, {0, height}, height, scratch, keep);
  else
    throw std::invalid_argument("the costs average over 3x3 and 15x15 only");
  return out;
}

std::vector<float> highPassMagnitude(const ChannelPlane& channel) {
  BandPlane whole({0, channel.height}, channel.width);
  BandScratch scratch;
  highPassRows(channel, whole, scratch);
  return std::vector<float>(whole.values.begin(), whole.values.end());
}

std::vector<float> hillChannelCosts(const ChannelPlane& channel) {
  std::vector<float> costs(std::size_t{channel.width} * channel.height);
  forBands(channel.height, [&](Rows band, BandScratch& scratch, std::size_t) {
    hillRows(channel, band, scratch, [&](std::uint32_t y, const float* row) {
      std::copy(row, row + channel.width, costs.begin() + std::ptrdiff_t{y} * channel.width);
    });
  });
  return costs;
}

CostPlane hillCosts(std::span<const std::uint8_t> values, std::uint32_t width, std::uint32_t height,
                    std::uint32_t channels) {
  CostPlane costs(values.size());  // every value written below
  hillCosts(values, width, height, channels, [&](const CostRow& row, std::size_t) {
    float* to = costs.data() + row.first;
    for (std::uint32_t x = 0; x < width; ++x) to[std::size_t{x} * channels] = row.costs[x];
  });
  return costs;
}

void hillCosts(std::span<const std::uint8_t> values, std::uint32_t width, std::uint32_t height,
               std::uint32_t channels, const CostRows& take) {
  if (values.size() != std::size_t{width} * height * channels)
    throw std::invalid_argument("one value per channel of every pixel");
  forBands(height, [&](Rows band, BandScratch& scratch, std::size_t worker) {
    for (std::uint32_t c = 0; c < channels; ++c)
      hillRows({values.data() + c, width, height, channels}, band, scratch,
               [&](std::uint32_t y, const float* row) {
                 take({std::uint64_t{y} * width * channels + c, channels, {row, width}}, worker);
               });
  });
}

}  // namespace velmoor::adaptive
