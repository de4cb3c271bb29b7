// SPDX-License-Identifier: GPL-3.0-or-later
// J-UNIWARD's costs with separable filters. The cost of moving coefficient (i, j) of a block is
//   q_ij * sum over residuals k, over the 23 x 23 residuals the block's change reaches, of
//   |impact_k,ij(u, v)| / (sigma + |R_k(u, v)|).
// Both the wavelet filter and the DCT basis are products of a vertical and a horizontal part, so
// the impact is too: |impact_k,ij(u, v)| = a_k,i(u) * b_k,j(v). The sum is then a pass along the
// rows (each row's weights against b, for every block column and j) followed by a pass down the
// columns (against a, for every block and i): 46 multiply-adds per pixel and residual instead of
// 23 * 23 * 64 / 64 = 529. Floats suffice: costs only rank and weigh changes.
//
// The decompressed picture is the component's inverse DCT before rounding and clipping, on the
// whole grid of blocks, mirrored 16 pixels beyond each edge as the published reference pads it.
#include "adaptive/jpeg/JUniwardCosts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

#include "adaptive/jpeg/Daubechies8.h"
#include "image/DctBasis.h"

namespace velmoor::adaptive::jpeg {
namespace {

using image::CoefficientPlane;
using image::kBlockCoefficients;

constexpr std::size_t kTaps = 16;
// A residual at y reads the pixels y - 7 to y + 8; a change at pixel p reaches the residuals
// p - 8 to p + 7, so a block's change reaches 8 + 15 = 23 of them in each direction, starting 8
// before the block.
constexpr std::size_t kReach = 8 + kTaps - 1;
constexpr std::size_t kReachBefore = 8;
// Mirrored pixels around the component: enough for every residual a change reaches.
constexpr std::size_t kPad = 16;

using Taps = std::array<float, kTaps>;

Taps toFloat(const std::array<double, kTaps>& taps) {
  Taps out{};
  for (std::size_t m = 0; m < kTaps; ++m) out[m] = static_cast<float>(taps[m]);
  return out;
}

// A grid of floats, row by row.
struct Grid {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<float> values;

  Grid(std::size_t w, std::size_t h) : width(w), height(h), values(w * h) {}
  float* row(std::size_t y) { return values.data() + y * width; }
  const float* row(std::size_t y) const { return values.data() + y * width; }
};

// Where mirrored index i (from -pad) falls in 0..n-1: ... 1 0 | 0 1 ... n-1 | n-1 n-2 ...
std::size_t mirror(std::ptrdiff_t i, std::size_t n) {
  const auto period = static_cast<std::ptrdiff_t>(2 * n);
  std::ptrdiff_t folded = i % period;
  if (folded < 0) folded += period;
  return static_cast<std::size_t>(folded < static_cast<std::ptrdiff_t>(n) ? folded
                                                                          : period - 1 - folded);
}

// The component's decompressed pixels (less 128), mirrored kPad pixels beyond every edge.
Grid decompressedMirrored(const CoefficientPlane& plane) {
  const std::size_t width = std::size_t{plane.widthInBlocks} * 8;
  const std::size_t height = std::size_t{plane.heightInBlocks} * 8;
  Grid grid(width + 2 * kPad, height + 2 * kPad);
  const auto basis = image::dctBasis();
  for (std::uint32_t by = 0; by < plane.heightInBlocks; ++by)
    for (std::uint32_t bx = 0; bx < plane.widthInBlocks; ++bx) {
      const auto pixels = image::inverseDct(plane.block(bx, by), plane.quantization, basis);
      for (std::size_t y = 0; y < 8; ++y) {
        float* out = grid.row(kPad + by * 8 + y) + kPad + bx * 8;
        for (std::size_t x = 0; x < 8; ++x) out[x] = static_cast<float>(pixels[y][x]);
      }
    }
  for (std::size_t y = 0; y < grid.height; ++y) {
    float* row = grid.row(y);
    const float* from = grid.row(kPad + mirror(static_cast<std::ptrdiff_t>(y) - kPad, height));
    if (from != row) std::copy(from + kPad, from + kPad + width, row + kPad);
    for (std::size_t x = 0; x < kPad; ++x) {
      row[x] = row[kPad + mirror(static_cast<std::ptrdiff_t>(x) - kPad, width)];
      row[kPad + width + x] = row[kPad + mirror(static_cast<std::ptrdiff_t>(width + x), width)];
    }
  }
  return grid;
}

// The residuals a change can reach, from kReachBefore before the component's first pixel to 7
// past its last, along the rows `rows` of `in` from `top`: out(y, x) = sum over m of
// in(top + y, x + 1 + m) taps[m], where in is mirrored by kPad.
Grid filterRows(const Grid& in, std::size_t top, std::size_t rows, const Taps& taps) {
  Grid out(in.width - 2 * kPad + kReach - 8, rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const float* from = in.row(top + y) + 1;
    float* to = out.row(y);
    std::fill(to, to + out.width, 0.0f);
    for (std::size_t m = 0; m < kTaps; ++m) {
      const float tap = taps[m];
      for (std::size_t x = 0; x < out.width; ++x) to[x] += from[x + m] * tap;
    }
  }
  return out;
}

// As filterRows, down the columns, turned at once into the weights 1 / (sigma + |residual|).
Grid weightsDownColumns(const Grid& in, const Taps& taps) {
  Grid out(in.width, in.height - 2 * kPad + kReach - 8);
  const auto sigma = static_cast<float>(kJUniwardStabiliser);
  for (std::size_t y = 0; y < out.height; ++y) {
    float* to = out.row(y);
    std::fill(to, to + out.width, 0.0f);
    for (std::size_t m = 0; m < kTaps; ++m) {
      const float* from = in.row(y + 1 + m);
      const float tap = taps[m];
      for (std::size_t x = 0; x < out.width; ++x) to[x] += from[x] * tap;
    }
    for (std::size_t x = 0; x < out.width; ++x) to[x] = 1.0f / (sigma + std::fabs(to[x]));
  }
  return out;
}

// |effect| on the kReach residuals of a unit change of DCT frequency i along one direction:
// profile[u][i] = |sum over t of basis[i][t] taps[t + 15 - u]|.
using Profile = std::array<std::array<float, 8>, kReach>;

Profile impactProfile(const Taps& taps) {
  const auto basis = image::dctBasis();
  Profile profile{};
  for (std::size_t u = 0; u < kReach; ++u)
    for (std::size_t i = 0; i < 8; ++i) {
      double sum = 0;
      for (std::size_t t = 0; t < 8; ++t) {
        const auto m = static_cast<std::ptrdiff_t>(t + kTaps - 1) - static_cast<std::ptrdiff_t>(u);
        if (m >= 0 && m < static_cast<std::ptrdiff_t>(kTaps))
          sum += basis[i][t] * taps[static_cast<std::size_t>(m)];
      }
      profile[u][i] = static_cast<float>(std::fabs(sum));
    }
  return profile;
}

// Adds one residual's share, before the quantization step, to the cost of every coefficient in
// the block rows from `firstRow` that `weights` covers.
void addResidualCosts(const Grid& weights, const Profile& vertical, const Profile& horizontal,
                      const CoefficientPlane& plane, std::uint32_t firstRow,
                      std::vector<float>& costs) {
  const std::size_t columns = plane.widthInBlocks;
  // Along the rows: across[y][bx][j] = sum over v of weights(y, 8 bx + v) horizontal[v][j].
  std::vector<std::array<float, 8>> across(weights.height * columns);
  for (std::size_t y = 0; y < weights.height; ++y) {
    const float* row = weights.row(y);
    for (std::size_t bx = 0; bx < columns; ++bx) {
      std::array<float, 8> sum{};
      for (std::size_t v = 0; v < kReach; ++v) {
        const float w = row[bx * 8 + v];
        for (std::size_t j = 0; j < 8; ++j) sum[j] += w * horizontal[v][j];
      }
      across[y * columns + bx] = sum;
    }
  }
  // Down the columns: cost(by, bx, i, j) += sum over u of vertical[u][i] across[8 by + u][bx][j].
  for (std::size_t band = 0; band * 8 + kReach <= weights.height; ++band)
    for (std::size_t bx = 0; bx < columns; ++bx) {
      std::array<std::array<float, 8>, 8> sum{};
      for (std::size_t u = 0; u < kReach; ++u) {
        const std::array<float, 8>& a = across[(band * 8 + u) * columns + bx];
        for (std::size_t i = 0; i < 8; ++i)
          for (std::size_t j = 0; j < 8; ++j) sum[i][j] += vertical[u][i] * a[j];
      }
      float* out = costs.data() + plane.blockOffset(static_cast<std::uint32_t>(bx),
                                                    firstRow + static_cast<std::uint32_t>(band));
      for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 8; ++j) out[i * 8 + j] += sum[i][j];
    }
}

// Block rows computed together: the filtered rows of a band and its 15 rows of margin each way
// stay small (about 1.3 MB a band for a 4000-pixel row).
constexpr std::uint32_t kBandBlockRows = 8;
// Threads that share out the bands, the caller's among them.
constexpr unsigned kMostThreads = 4;

// The filters and their impact profiles, and the three residuals' passes over a band.
struct CostPasses {
  Taps low = toFloat(kDaubechies8LowPass);
  Taps high = toFloat(kDaubechies8HighPass);
  Profile lowImpact = impactProfile(low);
  Profile highImpact = impactProfile(high);

  // Block rows [first, last): the mirrored pixel rows 8 first to 8 last + 2 kPad are all they
  // need. Writes only those block rows' costs.
  void addBandCosts(const Grid& pixels, const CoefficientPlane& plane, std::uint32_t first,
                    std::uint32_t last, std::vector<float>& costs) const {
    const std::size_t top = std::size_t{first} * 8, rows = std::size_t{last - first} * 8 + 2 * kPad;
    {
      // LH: low-pass down the columns of the rows' high-pass; HH: high-pass both ways.
      const Grid rowsHigh = filterRows(pixels, top, rows, high);
      addResidualCosts(weightsDownColumns(rowsHigh, low), lowImpact, highImpact, plane, first,
                       costs);
      addResidualCosts(weightsDownColumns(rowsHigh, high), highImpact, highImpact, plane, first,
                       costs);
    }
    // HL: high-pass down the columns of the rows' low-pass.
    addResidualCosts(weightsDownColumns(filterRows(pixels, top, rows, low), high), highImpact,
                     lowImpact, plane, first, costs);
  }
};

}  // namespace

CoefficientCosts jUniwardCosts(const CoefficientPlane& plane, const JpegCostOptions& options) {
  std::vector<float> costs(plane.coefficients.size());
  const Grid pixels = decompressedMirrored(plane);
  const CostPasses passes;
  // Bands of block rows, shared out to the threads as they come free.
  std::atomic<std::uint32_t> nextBand{0};
  const std::uint32_t bands = (plane.heightInBlocks + kBandBlockRows - 1) / kBandBlockRows;
  // A thread that runs out of memory stops them all; the caller hears of it once all are done.
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto work = [&] {
    try {
      for (std::uint32_t band; (band = nextBand++) < bands;) {
        const std::uint32_t first = band * kBandBlockRows;
        passes.addBandCosts(pixels, plane, first,
                            std::min(plane.heightInBlocks, first + kBandBlockRows), costs);
      }
    } catch (...) {
      const std::lock_guard lock(failureLock);
      if (!failure) failure = std::current_exception();
      nextBand = bands;
    }
  };
  {
    std::vector<std::jthread> helpers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    for (unsigned t = 1; t < std::min(threads, bands); ++t) helpers.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
  for (std::size_t n = 0; n < costs.size(); ++n)
    costs[n] *= plane.quantization[n % kBlockCoefficients];
  return bothDirections(std::move(costs), plane, options);
}

std::vector<CoefficientCosts> jUniwardCosts(const image::JpegCoefficients& picture,
                                            const JpegCostOptions& options) {
  std::vector<CoefficientCosts> costs;
  for (const CoefficientPlane& plane : picture.planes())
    costs.push_back(jUniwardCosts(plane, options));
  return costs;
}

}  // namespace velmoor::adaptive::jpeg
