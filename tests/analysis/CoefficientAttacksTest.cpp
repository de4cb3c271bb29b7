// SPDX-License-Identifier: GPL-3.0-or-later
// The classic JPEG attacks read what they were made for and leave clean files alone: replaced
// lowest bits of AC values along the file (the chi-square run), and magnitudes shrunk by one
// (the calibrated histogram), on a photograph compressed by libjpeg.
#include <gtest/gtest.h>

#include <random>

#include "analysis/CoefficientAttacks.h"
#include "analysis/Detectability.h"
#include "support/JpegFiles.h"

namespace velmoor::analysis {
namespace {

using testing::fixturePhoto;
using testing::JpegRecipe;
using testing::makeJpeg;

image::JpegCoefficients photograph(int quality) {
  JpegRecipe recipe;
  recipe.quality = quality;
  auto read = image::decodeJpegCoefficients(makeJpeg(fixturePhoto("coffee"), recipe));
  EXPECT_TRUE(read.coefficients) << read.error;
  return std::move(*read.coefficients);
}

// Replaces the lowest bit of every AC value but 0 and 1 in the first `share` of the blocks, in
// the file's order, with random bits: what the sequential tools do.
void replaceLowestBits(image::JpegCoefficients& file, double share, std::mt19937& random) {
  std::size_t blocks = 0;
  for (const auto& plane : file.planes()) blocks += plane.coefficients.size() / 64;
  auto left = static_cast<std::size_t>(share * static_cast<double>(blocks));
  for (auto& plane : file.planes())
    for (std::size_t at = 0; at < plane.coefficients.size() && left > 0; at += 64, --left)
      for (std::size_t k = at + 1; k < at + 64; ++k) {
        std::int16_t& value = plane.coefficients[k];
        if (value != 0 && value != 1)
          value = static_cast<std::int16_t>((value & ~1) | (random() & 1));
      }
}

// Shrinks the magnitude of each nonzero luminance AC coefficient by one with probability
// `share`, as F5 does.
void shrinkAcCoefficients(image::JpegCoefficients& file, double share, std::mt19937& random) {
  std::bernoulli_distribution changed(share);
  auto& plane = file.planes().front();
  for (std::size_t k = 0; k < plane.coefficients.size(); ++k) {
    std::int16_t& value = plane.coefficients[k];
    if (k % 64 != 0 && value != 0 && changed(random))
      value = static_cast<std::int16_t>(value > 0 ? value - 1 : value + 1);
  }
}

TEST(CoefficientAttacks, CleanFilesReadNothingAtEitherQuality) {
  for (const int quality : {75, 95}) {
    SCOPED_TRACE(quality);
    const image::JpegCoefficients clean = photograph(quality);
    EXPECT_EQ(coefficientChiSquareRun(clean), 0.0);
    const auto share = calibratedChangeShare(clean);
    ASSERT_TRUE(share);
    EXPECT_LT(*share, kCalibratedHistogramThreshold);
  }
}

// The run reads a replaced stretch from its start, and never beyond it (a checkpoint is a 1 %
// step); where the probability dips by chance it ends early, as for pixels.
TEST(CoefficientAttacks, TheChiSquareRunReadsReplacementAndNoFurther) {
  struct Case {
    double replaced, lowest, highest;
  };
  for (const Case c : {Case{1.0, 1.0, 1.0}, Case{0.5, 0.25, 0.52}}) {
    SCOPED_TRACE(c.replaced);
    image::JpegCoefficients file = photograph(90);
    std::mt19937 random(1);
    replaceLowestBits(file, c.replaced, random);
    const double run = coefficientChiSquareRun(file);
    EXPECT_GE(run, c.lowest);
    EXPECT_LE(run, c.highest);
  }
}

// Against the clean file's own reading: the shares differ by what the embedding changed.
TEST(CoefficientAttacks, TheCalibratedHistogramEstimatesTheShareShrunk) {
  struct Case {
    int quality;
    double share;
  };
  for (const Case c : {Case{75, 0.1}, Case{95, 0.1}, Case{75, 0.3}, Case{95, 0.3}, Case{75, 0.6}}) {
    SCOPED_TRACE(std::to_string(c.quality) + ", " + std::to_string(c.share));
    image::JpegCoefficients file = photograph(c.quality);
    const double clean = *calibratedChangeShare(file);
    std::mt19937 random(2);
    shrinkAcCoefficients(file, c.share, random);
    const auto estimate = calibratedChangeShare(file);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(*estimate - clean, c.share, c.share / 3);
    if (c.share >= 0.6) {
      EXPECT_GE(*estimate, kCalibratedHistogramThreshold);
    }
  }
}

TEST(CoefficientAttacks, TooSmallAFileGivesNoCalibratedReading) {
  JpegRecipe recipe;
  auto read = image::decodeJpegCoefficients(makeJpeg(image::Image::truecolour(24, 24), recipe));
  ASSERT_TRUE(read.coefficients) << read.error;
  EXPECT_FALSE(calibratedChangeShare(*read.coefficients));
  EXPECT_EQ(coefficientChiSquareRun(*read.coefficients), 0.0);
}

}  // namespace
}  // namespace velmoor::analysis
