// SPDX-License-Identifier: GPL-3.0-or-later
// The prediction for the adaptive layout against a picture the layout really hides in, and
// against the classic record's prediction for the same payload.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/LayoutKeys.h"
#include "adaptive/PixelCover.h"
#include "analysis/AdaptivePrediction.h"
#include "carrier/RandomBits.h"
#include "keying/SealKey.h"
#include "support/Photos.h"

namespace velmoor::analysis {
namespace {

using testing::photo;

// What the hide run does, keyed by a key picture, with the system's coins.
image::Image hiddenByTheLayout(image::Image carrier, std::uint64_t storedBytes) {
  const adaptive::LayoutKeys keys =
      adaptive::deriveLayoutKeys(keying::deriveSealKey(photo("rocket")), {});
  std::mt19937 random(7);
  std::vector<std::uint8_t> payload(storedBytes);
  for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
  carrier::SystemRandomBits coins;
  adaptive::hideInPixels(carrier, keys, payload, coins);
  return carrier;
}

void expectInside(const std::optional<double>& reading, const std::optional<ReadingRange>& range) {
  ASSERT_TRUE(reading && range);
  EXPECT_GE(*reading, range->low);
  EXPECT_LE(*reading, range->high);
}

TEST(AdaptivePrediction, HoldsARealHideAndReadsUnlikeTheClassicRecord) {
  for (const char* name : {"astronaut", "coffee"}) {
    const image::Image carrier = photo(name);
    // A quarter of the most the layout takes: 0.1 bits per value.
    const auto stored = static_cast<std::uint32_t>(
        adaptive::layoutCapacity(adaptive::pixelElements(carrier)) / 4);
    SCOPED_TRACE(std::string(name) + " " + std::to_string(stored));
    const Prediction predicted = predictAdaptiveHiding(carrier, stored);
    EXPECT_EQ(predicted.layout, PredictedLayout::Adaptive);
    const Readings real = analysePicture(hiddenByTheLayout(carrier, stored), stored).readings;
    EXPECT_NEAR(*predicted.after.rs.pooled, *real.rs.pooled, 0.01);
    EXPECT_NEAR(*predicted.after.spa.pooled, *real.spa.pooled, 0.01);
    EXPECT_NEAR(*predicted.after.hcf, *real.hcf, 0.01);
    EXPECT_EQ(predicted.after.stripRows, real.stripRows);
    EXPECT_GE(real.chiSquareRun, predicted.spread.chiSquareRun.low);
    EXPECT_LE(real.chiSquareRun, predicted.spread.chiSquareRun.high);
    expectInside(real.stripRs.pooled, predicted.spread.stripRs);
    expectInside(real.stripHcf, predicted.spread.stripHcf);

    // The classic record changes every row it fills; the layout spreads fewer changes over the
    // whole picture, so the record's rows keep their clean adjacency.
    const Prediction classic =
        predictAfterHiding(carrier, stored, kDefaultSeed, carrier::Writing::Matching);
    const double clean = *predicted.now.readings.stripHcf;
    EXPECT_LT(std::abs(*predicted.after.stripHcf - clean), std::abs(*classic.after.stripHcf - clean));
  }
}

TEST(AdaptivePrediction, RefusesWhatTheLayoutCannotTake) {
  const image::Image carrier = photo("rocket");
  const std::uint64_t most = adaptive::layoutCapacity(adaptive::pixelElements(carrier));
  EXPECT_EQ(checkAdaptivePrediction(carrier, most), PredictionRefusal::None);
  EXPECT_EQ(checkAdaptivePrediction(carrier, most + 1), PredictionRefusal::PayloadTooLarge);
  // 1024 values: fewer than the layout's header needs.
  EXPECT_EQ(checkAdaptivePrediction(image::Image::truecolour(32, 32), 1),
            PredictionRefusal::CarrierTooNarrow);
}

}  // namespace
}  // namespace velmoor::analysis
