// SPDX-License-Identifier: GPL-3.0-or-later
// The distribution function comes from Boost.Math: the regularised incomplete gamma function is
// easy to get wrong in the tails, which is exactly where the attack's decisions lie.
#include "analysis/ChiSquareAttack.h"

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>

#include "carrier/CarrierLayout.h"

namespace velmoor::analysis {

namespace {

// The usual rule of thumb for chi-square tests: every category expects at least five values.
constexpr std::uint32_t kMinimumPairTotal = 10;
// Westfeld's own steps: prefixes growing by 1 % of the picture, but never by fewer than 1024
// pixels, which hold too few values for the test to say anything.
constexpr std::uint64_t kTargetCheckpoints = 100;
constexpr std::uint64_t kMinimumStep = 1024;

}  // namespace

void addPixels(ValueHistogram& histogram, std::span<const std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    ++histogram[pixels[i]];
    ++histogram[256 + pixels[i + 1]];
    ++histogram[512 + pixels[i + 2]];
  }
}

void removePixels(ValueHistogram& histogram, std::span<const std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    --histogram[pixels[i]];
    --histogram[256 + pixels[i + 1]];
    --histogram[512 + pixels[i + 2]];
  }
}

double chiSquareProbability(std::span<const std::uint32_t> histogram) {
  // Westfeld's statistic compares the count of 2k with the pair's mean; under replaced lowest
  // bits each term averages 1/2, so the probability tends to 1 as the pairs grow many.
  double statistic = 0;
  int categories = 0;
  for (std::size_t k = 0; k + 1 < histogram.size(); k += 2) {
    const std::uint32_t total = histogram[k] + histogram[k + 1];
    if (total < kMinimumPairTotal) continue;
    const double expected = total / 2.0;
    const double difference = histogram[k] - expected;
    statistic += difference * difference / expected;
    ++categories;
  }
  if (categories < 2) return 0;
  return boost::math::gamma_q((categories - 1) / 2.0, statistic / 2);
}

Checkpoints::Checkpoints(std::uint64_t pixels) : pixels_(pixels) {
  const std::uint64_t share = (pixels + kTargetCheckpoints - 1) / kTargetCheckpoints;
  const std::uint64_t groups = (share + carrier::kGroupPixels - 1) / carrier::kGroupPixels;
  step_ = std::max(kMinimumStep, groups * carrier::kGroupPixels);
}

double chiSquareRun(const RasterParts& raster) {
  const Checkpoints checkpoints(raster.size() / 3);
  if (checkpoints.pixels() == 0) return 0;
  ValueHistogram histogram{};
  std::uint64_t begin = 0, run = 0;
  for (std::uint64_t i = 0; i < checkpoints.count(); ++i) {
    const std::uint64_t end = checkpoints.end(i);
    raster.forEachPiece(3 * begin, 3 * end, [&](auto piece) { addPixels(histogram, piece); });
    if (chiSquareProbability(histogram) < kChiSquareProbability) break;
    run = begin = end;
  }
  return static_cast<double>(run) / static_cast<double>(checkpoints.pixels());
}

}  // namespace velmoor::analysis
