// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration decompresses and compresses again in its own few lines rather than through
// libjpeg: it needs the cropped blocks' coefficients, not a file, and no colour conversion; the
// transforms are the basis libjpeg's own DCT computes (image/DctBasis.h).
//
// The estimate is the published one, for magnitudes shrunk by one. A ±1 model over the same
// histograms was tried and dropped: a hide's own changes, decompressed and cropped, widen the
// calibrated histograms more than the file's, so ±1 steps read as a negative share.
#include "analysis/CoefficientAttacks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/ChiSquareAttack.h"
#include "image/DctBasis.h"

namespace velmoor::analysis {

namespace {

using image::CoefficientPlane;
using image::kBlockCoefficients;

// Entry v - kLeastCoefficient for value v: pairs (2k, 2k+1) of values fall on pairs of entries.
constexpr int kValues = image::kGreatestCoefficient - image::kLeastCoefficient + 1;
static_assert(image::kLeastCoefficient % 2 == 0);

// The calibration's crop.
constexpr std::size_t kCrop = 4;
// Values -kReach - 1 .. kReach + 1 of every AC frequency are counted.
constexpr int kReach = 2;
constexpr int kBins = 2 * kReach + 3;
using ModeHistogram = std::array<double, kBins>;
using ModeHistograms = std::array<ModeHistogram, kBlockCoefficients>;  // DC's stays empty
// The frequencies compared, as published: (0,1), (1,0) and (1,1).
constexpr std::array<std::size_t, 3> kCompared = {1, 8, 9};
// Below this many calibrated blocks the histograms are mostly noise.
constexpr std::size_t kFewestBlocks = 64;

void countBlock(std::vector<std::uint32_t>& histogram, std::span<const std::int16_t> block) {
  for (std::size_t k = 1; k < block.size(); ++k)
    if (block[k] != 0 && block[k] != 1) ++histogram[block[k] - image::kLeastCoefficient];
}

void addTo(ModeHistogram& histogram, long value) {
  if (value >= -kReach - 1 && value <= kReach + 1) histogram[value + kReach + 1] += 1;
}

// The component's pixels as a decoder gives them: rounded and clipped to 0..255, the whole grid
// of blocks, row by row.
std::vector<std::uint8_t> decompressed(const CoefficientPlane& plane) {
  const std::size_t width = std::size_t{plane.widthInBlocks} * 8;
  std::vector<std::uint8_t> pixels(width * plane.heightInBlocks * 8);
  const auto basis = image::dctBasis();
  for (std::uint32_t by = 0; by < plane.heightInBlocks; ++by)
    for (std::uint32_t bx = 0; bx < plane.widthInBlocks; ++bx) {
      const auto block = image::inverseDct(plane.block(bx, by), plane.quantization, basis);
      for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
          pixels[(by * 8 + y) * width + bx * 8 + x] =
              static_cast<std::uint8_t>(std::clamp(std::lround(block[y][x] + 128), 0L, 255L));
    }
  return pixels;
}

// The compared frequencies' histograms of the pixels cropped by kCrop each way, cut into blocks
// again and quantized with the component's table; `blocks` gets how many blocks that makes.
ModeHistograms calibratedHistograms(const CoefficientPlane& plane, std::size_t& blocks) {
  const std::vector<std::uint8_t> pixels = decompressed(plane);
  const std::size_t width = std::size_t{plane.widthInBlocks} * 8;
  const std::size_t across = plane.widthInBlocks - 1, down = plane.heightInBlocks - 1;
  const auto basis = image::dctBasis();
  ModeHistograms histograms{};
  for (std::size_t by = 0; by < down; ++by)
    for (std::size_t bx = 0; bx < across; ++bx) {
      const std::uint8_t* corner = pixels.data() + (by * 8 + kCrop) * width + bx * 8 + kCrop;
      std::array<std::array<double, 8>, 8> columns{};  // columns[y][j]: horizontal transform done
      for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t j = 0; j < 8; ++j)
          for (std::size_t x = 0; x < 8; ++x)
            columns[y][j] += basis[j][x] * (static_cast<double>(corner[y * width + x]) - 128);
      for (const std::size_t k : kCompared) {
        double sum = 0;
        for (std::size_t y = 0; y < 8; ++y) sum += basis[k / 8][y] * columns[y][k % 8];
        addTo(histograms[k], std::lround(sum / plane.quantization[k]));
      }
    }
  blocks = across * down;
  return histograms;
}

// How many coefficients of one frequency have magnitude 0, 1 and 2.
std::array<double, 3> magnitudes(const ModeHistogram& histogram, double scale) {
  const auto at = [&](int value) { return histogram[value + kReach + 1] * scale; };
  return {at(0), at(1) + at(-1), at(2) + at(-2)};
}

// Fridrich, Goljan and Hogea's least-squares estimate for one frequency of the share beta of
// nonzero coefficients whose magnitude shrank by one: observed(0) = clean(0) + beta clean(1),
// observed(1) = (1 - beta) clean(1) + beta clean(2). Nothing where the clean file has no
// magnitudes 1 or 2 to move.
std::optional<double> shrunkShare(const ModeHistogram& observed, const ModeHistogram& calibrated,
                                  double scale) {
  const auto h = magnitudes(observed, 1), c = magnitudes(calibrated, scale);
  const double squares = c[1] * c[1] + (c[2] - c[1]) * (c[2] - c[1]);
  if (squares == 0) return std::nullopt;
  return (c[1] * (h[0] - c[0]) + (h[1] - c[1]) * (c[2] - c[1])) / squares;
}

}  // namespace

double coefficientChiSquareRun(const image::JpegCoefficients& photograph) {
  std::vector<const std::int16_t*> blocks;
  for (const CoefficientPlane& plane : photograph.planes())
    for (std::size_t at = 0; at < plane.coefficients.size(); at += kBlockCoefficients)
      blocks.push_back(plane.coefficients.data() + at);
  const Checkpoints checkpoints(blocks.size());
  if (checkpoints.pixels() == 0) return 0;
  std::vector<std::uint32_t> histogram(kValues);
  std::uint64_t begin = 0, run = 0;
  for (std::uint64_t i = 0; i < checkpoints.count(); ++i) {
    const std::uint64_t end = checkpoints.end(i);
    for (std::uint64_t b = begin; b < end; ++b)
      countBlock(histogram, {blocks[b], static_cast<std::size_t>(kBlockCoefficients)});
    if (chiSquareProbability(histogram) < kChiSquareProbability) break;
    run = begin = end;
  }
  return static_cast<double>(run) / static_cast<double>(checkpoints.pixels());
}

std::optional<double> calibratedChangeShare(const image::JpegCoefficients& photograph) {
  if (photograph.planes().empty()) return std::nullopt;
  const CoefficientPlane& plane = photograph.planes().front();
  if (plane.widthInBlocks < 2 || plane.heightInBlocks < 2) return std::nullopt;
  std::size_t calibratedBlocks = 0;
  const ModeHistograms clean = calibratedHistograms(plane, calibratedBlocks);
  if (calibratedBlocks < kFewestBlocks) return std::nullopt;
  ModeHistograms observed{};
  for (std::size_t at = 0; at < plane.coefficients.size(); at += kBlockCoefficients)
    for (std::size_t k = 1; k < kBlockCoefficients; ++k)
      addTo(observed[k], plane.coefficients[at + k]);
  // The cropped picture has a row and a column of blocks fewer.
  const double scale = static_cast<double>(plane.coefficients.size() / kBlockCoefficients) /
                       static_cast<double>(calibratedBlocks);
  double sum = 0;
  int frequencies = 0;
  for (const std::size_t k : kCompared)
    if (const auto share = shrunkShare(observed[k], clean[k], scale)) {
      sum += *share;
      ++frequencies;
    }
  if (frequencies == 0) return std::nullopt;
  return sum / frequencies;
}

}  // namespace velmoor::analysis
