// SPDX-License-Identifier: GPL-3.0-or-later
// Predictions against pictures hidden for real, and the simulation's shortcuts against hiding
// random bits once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "analysis/Detectability.h"
#include "carrier/PayloadRecord.h"
#include "cipher/Cipher.h"
#include "keying/KeyMaterial.h"
#include "support/Photos.h"

namespace velmoor::analysis {
namespace {

using testing::photo;

// What the hide run writes: a text message, enciphered with a key picture's material.
image::Image hiddenByTheCipher(image::Image carrier, std::uint32_t payloadBytes) {
  keying::KeyMaterial key;
  const auto verdicts =
      key.DeriveKeyMaterial(std::make_shared<const image::Image>(photo("rocket")));
  EXPECT_TRUE(verdicts.randomnessOk && verdicts.tablesOk);
  key.RebuildKeyMaterial();
  constexpr std::string_view kText = "Meet me by the old mill at dawn; bring the maps. ";
  std::vector<std::uint8_t> message(payloadBytes);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = kText[i % kText.size()];
  const auto record = carrier::buildPayloadRecord("txt", message);
  std::vector<std::uint8_t> ciphertext(record.size());
  cipher::EncipherRecord(record, ciphertext, key);
  carrier::EmbedRecord(carrier, ciphertext);
  return carrier;
}

TEST(Prediction, MatchesThePictureTheCipherReallyHides) {
  for (const char* name : {"astronaut", "coffee"}) {
    const image::Image carrier = photo(name);
    for (std::uint32_t payload : {1024u, testing::shareOfCapacity(carrier, 0.10)}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(payload));
      const Readings predicted = predictAfterHiding(carrier, payload).after;
      const Readings real = analysePicture(hiddenByTheCipher(carrier, payload), payload).readings;
      EXPECT_NEAR(*predicted.rs.pooled, *real.rs.pooled, 0.02);
      EXPECT_NEAR(*predicted.spa.pooled, *real.spa.pooled, 0.02);
      // The run moves in prefixes of 1 % of the picture: two of them at most.
      EXPECT_LE(std::abs(predicted.chiSquareRun - real.chiSquareRun), 0.02 + 1e-9);
      EXPECT_EQ(predicted.stripRows, real.stripRows);
      // RS over a strip of a few thousand pixels moves by several hundredths with the bits.
      EXPECT_NEAR(*predicted.stripRs.pooled, *real.stripRs.pooled, 0.1);
      for (Detector detector : kDetectors)
        EXPECT_EQ(flags(detector, predicted), flags(detector, real));
    }
  }
}

void expectSame(const ShareReading& a, const ShareReading& b) {
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.pooled, b.pooled);
}

void expectSame(const Readings& a, const Readings& b) {
  expectSame(a.rs, b.rs);
  expectSame(a.spa, b.spa);
  EXPECT_EQ(a.chiSquareRun, b.chiSquareRun);
  expectSame(a.stripRs, b.stripRs);
  EXPECT_EQ(a.stripRows, b.stripRows);
}

TEST(Prediction, ShortcutsGiveExactlyWhatHidingRandomBitsOnceGives) {
  const image::Image source = photo("chelsea");
  for (std::uint32_t width : {96u, 100u}) {
    const image::Image carrier = testing::cutTo(source, width, 150);
    const auto capacity =
        static_cast<std::uint32_t>(carrier::ComputeCapacity(carrier.width(), carrier.height()));
    // Empty, one and two bytes in a last group, a record ending at a row's end (96: L = 37),
    // groups across row ends (100), a record of many rows, and the largest payload.
    for (std::uint32_t payload : {0u, 1u, 2u, 22u, 700u, 2345u, capacity - 1}) {
      SCOPED_TRACE(std::to_string(width) + " " + std::to_string(payload));
      const Prediction prediction = predictAfterHiding(carrier, payload, 5);
      expectSame(prediction.after, simulateHiding(carrier, payload, 5));
      expectSame(prediction.now.readings, analysePicture(carrier, payload).readings);
    }
  }
}

TEST(Prediction, LargestUnflaggedPayloadIsWhereEachTestStartsToFlag) {
  const image::Image carrier = photo("astronaut");
  const auto capacity =
      static_cast<std::uint32_t>(carrier::ComputeCapacity(carrier.width(), carrier.height()));
  const Prediction prediction = predictAfterHiding(carrier, 1024);
  for (std::size_t t = 0; t < kDetectors.size(); ++t) {
    const Detector detector = kDetectors[t];
    SCOPED_TRACE(static_cast<int>(detector));
    const auto& largest = prediction.largestUnflaggedPayload[t];
    if (!largest) {
      EXPECT_TRUE(flags(detector, simulateHiding(carrier, 0)));
      continue;
    }
    EXPECT_FALSE(flags(detector, simulateHiding(carrier, *largest)));
    const std::uint32_t step = detector == Detector::Hcf || detector == Detector::StripHcf
                                   ? adjacencySearchStep(carrier)
                                   : 1;
    if (*largest < capacity - 1) {
      EXPECT_TRUE(
          flags(detector, simulateHiding(carrier, std::min(*largest + step, capacity - 1))));
    }
  }
  // In this photograph the strip test gives up within a few kilobytes, RS well below capacity.
  EXPECT_LT(*prediction.largestUnflaggedPayload[3], 4096u);
  EXPECT_LT(*prediction.largestUnflaggedPayload[0], capacity / 4);
}

// One definition of every reading: the prediction's "now" is plain analyse of the same strip,
// and a test that flags the payload asked about names no larger unflagged payload.
TEST(Prediction, NowIsPlainAnalyseAndTheSearchAgreesWithTheVerdict) {
  for (const std::string& name : testing::kAllPhotos) {
    const image::Image carrier = photo(name);
    for (const std::uint32_t payload : {1024u, testing::shareOfCapacity(carrier, 0.10)}) {
      SCOPED_TRACE(name + " " + std::to_string(payload));
      const Prediction prediction =
          predictAfterHiding(carrier, payload, 1, carrier::Writing::Matching);
      const Readings plain = analysePicture(carrier, payload).readings;
      for (Detector detector : kDetectors)
        EXPECT_EQ(readingOf(detector, prediction.now.readings), readingOf(detector, plain))
            << factsOf(detector).key;
      EXPECT_EQ(prediction.now.readings.stripClipped, plain.stripClipped);
      for (std::size_t t = 0; t < kDetectors.size(); ++t) {
        const auto& largest = prediction.largestUnflaggedPayload[t];
        if (flags(kDetectors[t], prediction.after) && largest) {
          EXPECT_LT(*largest, payload) << factsOf(kDetectors[t]).key;
        }
      }
    }
  }
}

TEST(Prediction, SameSeedSameReadingsAnotherSeedOtherBits) {
  const image::Image carrier = photo("coffee");
  const Prediction first = predictAfterHiding(carrier, 5000, 1);
  expectSame(first.after, predictAfterHiding(carrier, 5000, 1).after);
  EXPECT_EQ(first.largestUnflaggedPayload,
            predictAfterHiding(carrier, 5000, 1).largestUnflaggedPayload);
  EXPECT_NE(first.after.rs.pooled, predictAfterHiding(carrier, 5000, 2).after.rs.pooled);
}

TEST(Prediction, RefusesWhatTheHideRunRefuses) {
  EXPECT_EQ(checkPrediction(image::Image::truecolour(89, 500), 10),
            PredictionRefusal::CarrierTooNarrow);
  const image::Image carrier = image::Image::truecolour(90, 100);  // takes files below 3354 bytes
  EXPECT_EQ(checkPrediction(carrier, 3354), PredictionRefusal::PayloadTooLarge);
  EXPECT_EQ(checkPrediction(carrier, 3353), PredictionRefusal::None);
  EXPECT_EQ(checkPrediction(carrier, 0), PredictionRefusal::None);
}

}  // namespace
}  // namespace velmoor::analysis
