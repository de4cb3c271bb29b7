// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AdjacencyHcf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmoor::analysis {

namespace {

constexpr std::size_t kValues = 256;
constexpr std::size_t kHalf = kValues / 2;
using Complex = std::complex<double>;

// e^(-2 pi i k / 256) for k = 0 .. 127: every twiddle factor the transform needs, worked out
// once rather than once per butterfly.
const std::array<Complex, kHalf>& twiddles() {
  // Built on the first call and shared by later ones; the language makes this initialisation safe
  // when threads race to it.
  static const std::array<Complex, kHalf> table = [] {
    std::array<Complex, kHalf> factors;
    for (std::size_t k = 0; k < kHalf; ++k)
      factors[k] = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / kValues);
    return factors;
  }();
  return table;
}

// In-place radix-2 transform of 256 values; a fixed size small enough to need no library.
void fourier256(std::span<Complex, kValues> values) {
  // Puts the values in bit-reversed order, which the in-place butterflies below need. j counts
  // along with i but carries from the top bit down: i = 1, 2, 3 gives j = 128, 64, 192. Swapping
  // only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < kValues; ++i) {
    std::size_t bit = kValues >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  const auto& factors = twiddles();
  for (std::size_t length = 2; length <= kValues; length <<= 1) {
    // For length 8 the stride is 32, so k = 1 takes entry 32, an eighth of a turn.
    const std::size_t stride = kValues / length;  // e^(-2 pi i k / length) is entry k * stride
    for (std::size_t start = 0; start < kValues; start += length)
      for (std::size_t k = 0; k < length / 2; ++k) {
        // Both inputs are copied before either slot is written, because the results overwrite
        // them.
        const Complex even = values[start + k];
        const Complex odd = values[start + k + length / 2] * factors[k * stride];
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
      }
  }
}

// The 2 x 2 block averages of whole rows, rounded down, as a 24-bit raster of half the size.
std::vector<std::uint8_t> halved(std::span<const std::uint8_t> rows, std::uint32_t width) {
  // The width must not be 0, as the row count is a division by this. An odd last row or column has
  // no partner and is left out: 5 x 5 pixels become 2 x 2.
  const std::size_t rowBytes = std::size_t{3} * width;
  const std::size_t height = rows.size() / rowBytes;
  const std::uint32_t halfWidth = width / 2;
  std::vector<std::uint8_t> half(std::size_t{3} * halfWidth * (height / 2));
  std::uint8_t* out = half.data();
  for (std::size_t y = 0; y + 1 < height; y += 2) {
    const std::uint8_t* lower = rows.data() + y * rowBytes;
    const std::uint8_t* upper = lower + rowBytes;
    for (std::uint32_t x = 0; x < halfWidth; ++x)
      for (std::size_t c = 0; c < 3; ++c) {
        // Two pixels are six bytes, and at + 3 is the same channel one pixel to the right. The sum
        // is taken in int, at most 1020, so it cannot overflow: 10, 11, 11, 11 add to 43 and give
        // 10.
        const std::size_t at = 6 * std::size_t{x} + c;
        *out++ =
            static_cast<std::uint8_t>((lower[at] + lower[at + 3] + upper[at] + upper[at + 3]) / 4);
      }
  }
  return half;
}

}  // namespace

void AdjacencyHistogram::addRows(std::span<const std::uint8_t> rows, std::uint32_t width) {
  const std::size_t rowBytes = std::size_t{3} * width;
  // Without this a width of 0 would divide by zero below.
  if (rowBytes == 0) return;
  const std::size_t height = rows.size() / rowBytes;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.data() + y * rowBytes;
    // Stops three bytes short of the row's end, so that the last pixel is not paired with the
    // first of the next row.
    for (std::size_t i = 0; i + 3 < rowBytes; ++i) ++counts_[row[i] * kValues + row[i + 3]];
    // Rows are stored from the bottom up, so the following row is the upper one. Each pair of rows
    // is counted once, from its lower row.
    if (y + 1 < height) addRowPairs({row, rowBytes}, {row + rowBytes, rowBytes});
  }
  // Only the horizontal pairs, as addRowPairs adds its own: a row of 4 pixels has 12 - 3 = 9.
  pairs_ += height * (rowBytes - 3);
}

void AdjacencyHistogram::addRowPairs(std::span<const std::uint8_t> lower,
                                     std::span<const std::uint8_t> upper) {
  // The two rows must be equally long, since the lower one's length bounds the reads from both.
  for (std::size_t i = 0; i < lower.size(); ++i) ++counts_[lower[i] * kValues + upper[i]];
  pairs_ += lower.size();
}

void AdjacencyHistogram::add(const AdjacencyHistogram& other) {
  for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
  pairs_ += other.pairs_;
}

void AdjacencyHistogram::subtract(const AdjacencyHistogram& other) {
  for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] -= other.counts_[i];
  pairs_ -= other.pairs_;
}

void AdjacencyCounts::add(const AdjacencyCounts& other) {
  full.add(other.full);
  reference.add(other.reference);
}

void AdjacencyCounts::subtract(const AdjacencyCounts& other) {
  full.subtract(other.full);
  reference.subtract(other.reference);
}

AdjacencyCounts adjacencyCounts(std::span<const std::uint8_t> rows, std::uint32_t width) {
  AdjacencyCounts counts;
  counts.full.addRows(rows, width);
  counts.reference.addRows(halved(rows, width), width / 2);
  return counts;
}

std::optional<double> calibratedHcfCom(const AdjacencyCounts& counts) {
  // An empty reference histogram has a centre of 0 and would leave nothing to divide by.
  const double below = counts.reference.centreOfMass();
  if (below <= 0) return std::nullopt;
  return counts.full.centreOfMass() / below;
}

double AdjacencyHistogram::centreOfMass() const {
  // Rows first, then only the columns 0..128 that the sum reads.
  std::vector<Complex> grid(counts_.begin(), counts_.end());
  // A two-dimensional transform is one along the rows followed by one down the columns, so this
  // pass must be complete before any column is read.
  for (std::size_t m = 0; m < kValues; ++m)
    fourier256(std::span<Complex, kValues>(grid.data() + m * kValues, kValues));
  std::array<Complex, kValues> column;
  double weighted = 0, total = 0;
  // Each column is gathered into a buffer of its own because fourier256 needs its values side by
  // side. Scaling all counts alike leaves the ratio unchanged, which lets the full picture be
  // compared with a reference of about a quarter of its pairs. A histogram with a single filled
  // cell has equal magnitudes throughout and gives 64 + 64 = 128.
  for (std::size_t l = 0; l <= kHalf; ++l) {
    for (std::size_t m = 0; m < kValues; ++m) column[m] = grid[m * kValues + l];
    fourier256(column);
    for (std::size_t k = 0; k <= kHalf; ++k) {
      const double magnitude = std::abs(column[k]);
      weighted += static_cast<double>(k + l) * magnitude;
      total += magnitude;
    }
  }
  return total > 0 ? weighted / total : 0;
}

std::optional<double> calibratedHcfCom(std::span<const std::uint8_t> rows, std::uint32_t width) {
  return calibratedHcfCom(RasterParts{{}, rows}, width);
}

std::optional<double> calibratedHcfCom(const RasterParts& picture, std::uint32_t width) {
  // Twelve bytes per column are four rows of three channels, so the halved copy is left with at
  // least 2 x 2 pixels and has pairs in both directions.
  if (width < 4 || picture.size() < std::size_t{12} * width) return std::nullopt;
  // addRows sees each part by itself and misses the vertical pairs where they meet; the last row
  // of the head is the lower one there. When either part has no whole row there is no seam to
  // count.
  const auto count = [](AdjacencyHistogram& histogram, std::span<const std::uint8_t> head,
                        std::span<const std::uint8_t> rest, std::uint32_t columns) {
    histogram.addRows(head, columns);
    histogram.addRows(rest, columns);
    const std::size_t rowBytes = std::size_t{3} * columns;
    if (head.size() >= rowBytes && rest.size() >= rowBytes)
      histogram.addRowPairs(head.last(rowBytes), rest.first(rowBytes));
  };
  AdjacencyCounts counts;
  count(counts.full, picture.head, picture.rest, width);
  // The halved copies are temporaries that last until the call returns, long enough for the spans
  // made from them.
  count(counts.reference, halved(picture.head, width), halved(picture.rest, width), width / 2);
  return calibratedHcfCom(counts);
}

double clippedShare(std::span<const std::uint8_t> rows) {
  // Keeps an empty raster from becoming 0 / 0.
  if (rows.empty()) return 0;
  const auto clipped =
      std::ranges::count_if(rows, [](std::uint8_t v) { return v == 0 || v == 255; });
  return static_cast<double>(clipped) / static_cast<double>(rows.size());
}

}  // namespace velmoor::analysis
