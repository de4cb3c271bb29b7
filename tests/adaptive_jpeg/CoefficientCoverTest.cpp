// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG cover: what it hides it reads back, it moves only the coefficients the code changes
// and each by one, never out of the coefficient range nor where the costs forbid, and other keys
// read nothing.
#include <gtest/gtest.h>

#include <numeric>

#include "../adaptive/TestKeys.h"
#include "adaptive/jpeg/CoefficientCover.h"
#include "support/JpegFiles.h"

namespace velmoor::adaptive::jpeg {
namespace {

image::JpegCoefficients photograph(const std::string& sampling) {
  testing::JpegRecipe recipe;
  recipe.quality = 85;
  const auto bytes =
      testing::makeJpeg(testing::fixturePhoto("coffee"), testing::withSampling(recipe, sampling));
  return std::move(*image::decodeJpegCoefficients(bytes).coefficients);
}

std::vector<std::uint8_t> payloadOf(std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  std::iota(payload.begin(), payload.end(), std::uint8_t{7});
  return payload;
}

// How many coefficients differ; fails the test if any differs by more than one.
std::uint64_t differences(const image::JpegCoefficients& a, const image::JpegCoefficients& b) {
  std::uint64_t count = 0;
  for (std::size_t p = 0; p < a.planes().size(); ++p)
    for (std::size_t k = 0; k < a.planes()[p].coefficients.size(); ++k) {
      const int d = a.planes()[p].coefficients[k] - b.planes()[p].coefficients[k];
      EXPECT_LE(std::abs(d), 1) << "plane " << p << " coefficient " << k;
      count += d != 0 ? 1 : 0;
    }
  return count;
}

TEST(CoefficientCover, HidesAndReadsBackChangingOnlyWhatTheCodeChanges) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  for (const std::string sampling : {"420", "444", "grey"}) {
    SCOPED_TRACE(sampling);
    const image::JpegCoefficients original = photograph(sampling);
    image::JpegCoefficients hidden = original;
    const std::uint64_t most = jpegCapacity(original);
    ASSERT_GT(most, 200u);
    EXPECT_EQ(jpegQuietCapacity(original), nonzeroAcCoefficients(original) / 80);
    for (const std::size_t size : {std::size_t{1}, static_cast<std::size_t>(most)}) {
      hidden = original;
      carrier::SeededRandomBits coins(size);
      const std::uint64_t changed = hideInCoefficients(hidden, keys, payloadOf(size), coins);
      EXPECT_EQ(differences(original, hidden), changed);
      EXPECT_EQ(readFromCoefficients(hidden, keys), payloadOf(size));
    }
    EXPECT_EQ(readFromCoefficients(hidden, deriveLayoutKeys(sealKey(4), {})), std::nullopt);
    EXPECT_EQ(readFromCoefficients(original, keys), std::nullopt);
    // Measured on the photograph as it is: a hide turns zeros into ones and raises the figure.
    hidden = original;
    carrier::SeededRandomBits coins(1);
    EXPECT_THROW(hideInCoefficients(hidden, keys, payloadOf(most + 1), coins), std::length_error);
  }
}

// The photograph's own keys, not the pixel layout's: a reader with those finds nothing.
TEST(CoefficientCover, KeysOfItsOwn) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  const LayoutKeys jpegKeys = jpegLayoutKeys(keys);
  EXPECT_NE(jpegKeys.order, keys.order);
  EXPECT_NE(jpegKeys.whitening, keys.whitening);
  EXPECT_NE(jpegKeys.order, jpegKeys.whitening);
}

// Coefficients at the ends of the range move inwards only, and DC coefficients excluded by the
// costs stay as they were, even at the most the cover takes.
TEST(CoefficientCover, ForbiddenMovesAreNeverMade) {
  image::JpegCoefficients original = photograph("444");
  for (auto& plane : original.planes())
    for (std::size_t k = 0; k < plane.coefficients.size(); k += image::kBlockCoefficients) {
      plane.coefficients[k + 1] = image::kGreatestCoefficient;
      plane.coefficients[k + 8] = image::kLeastCoefficient;
    }
  image::JpegCoefficients hidden = original;
  const LayoutKeys keys = deriveLayoutKeys(sealKey(9), {});
  carrier::SeededRandomBits coins(5);
  const auto payload = payloadOf(jpegCapacity(original));
  hideInCoefficients(hidden, keys, payload, coins,
                     {.costs = CoefficientCostFunction::Uerd, .costOptions = {.includeDc = false}});
  EXPECT_EQ(readFromCoefficients(hidden, keys), payload);
  EXPECT_GT(differences(original, hidden), 0u);
  for (std::size_t p = 0; p < hidden.planes().size(); ++p) {
    const auto& before = original.planes()[p].coefficients;
    const auto& after = hidden.planes()[p].coefficients;
    for (std::size_t k = 0; k < after.size(); k += image::kBlockCoefficients) {
      ASSERT_EQ(after[k], before[k]) << "a DC coefficient moved";
      ASSERT_LE(after[k + 1], image::kGreatestCoefficient);
      ASSERT_GE(after[k + 8], image::kLeastCoefficient);
    }
  }
}

}  // namespace
}  // namespace velmoor::adaptive::jpeg
