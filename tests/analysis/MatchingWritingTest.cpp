// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests read after real ±1 hides of the photographs, what the prediction says of them,
// and the hide run's RS reading of the picture actually written.
#include <gtest/gtest.h>

#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "analysis/WrittenReading.h"
#include "carrier/Seal.h"
#include "support/Photos.h"
#include "support/TestPictures.h"

namespace velmoor::analysis {
namespace {

using carrier::Writing;
using testing::photo;

// A record of random bytes and its seal, in the given writing, the coins seeded.
image::Image hiddenWithSeal(image::Image carrier, std::uint32_t payload, Writing writing,
                            std::uint64_t seed) {
  const auto ciphertext = randomCiphertext(payload + carrier::kRecordHeadLength, seed);
  // Seeded, so that a reading near a bound is the same on every run; apart from the seed the
  // ciphertext is drawn with, or the coins would follow its bits.
  carrier::SeededRandomBits random(~seed);
  carrier::LowBitWriter writer = writing == Writing::Matching
                                     ? carrier::LowBitWriter::matching(random)
                                     : carrier::LowBitWriter::replacement();
  carrier::EmbedRecord(carrier, ciphertext, writer);
  const auto key = keying::deriveSealKey(testing::randomPicture(40, 30, 5));
  const auto record = carrier::StoredRecord::of(ciphertext);
  if (carrier::writeSeal(carrier, key, record, writer)) {
    EXPECT_EQ(carrier::checkSeal(carrier, key, record), carrier::SealVerdict::Verified);
  }
  return carrier;
}

TEST(MatchingWriting, LeavesRsSpaAndStripRsWhereTheCleanPictureReadsThem) {
  for (const auto& name : testing::kAllPhotos) {
    const image::Image clean = photo(name);
    for (const std::uint32_t payload :
         {1024u, testing::shareOfCapacity(clean, 0.10), testing::shareOfCapacity(clean, 0.50)}) {
      SCOPED_TRACE(name + " " + std::to_string(payload));
      const Readings before = analysePicture(clean, payload).readings;
      const Readings after =
          analysePicture(hiddenWithSeal(clean, payload, Writing::Matching, 3), payload).readings;
      EXPECT_LE(*after.rs.pooled, *before.rs.pooled + 0.03);
      EXPECT_LE(*after.spa.pooled, *before.spa.pooled + 0.03);
      // RS over a strip of a few thousand pixels scatters by about 0.1 between hides.
      EXPECT_LE(*after.stripRs.pooled, *before.stripRs.pooled + 0.12);
      for (Detector detector : {Detector::Rs, Detector::Spa, Detector::StripRs})
        EXPECT_FALSE(flags(detector, after)) << static_cast<int>(detector);
    }
  }
}

// Half the capacity in ±1 steps blurs the neighbour histogram of the rows it fills against the
// rows above: the strip's adjacency reading falls well below the clean picture's.
TEST(MatchingWriting, TheAdjacencyTestSeesHalfTheCapacityInTheStrip) {
  int flagged = 0;
  for (const char* name : {"astronaut", "coffee"}) {
    SCOPED_TRACE(name);
    const image::Image clean = photo(name);
    const std::uint32_t payload = testing::shareOfCapacity(clean, 0.50);
    const Readings before = analysePicture(clean, payload).readings;
    const Readings after =
        analysePicture(hiddenWithSeal(clean, payload, Writing::Matching, 4), payload).readings;
    EXPECT_LT(*after.stripHcf, *before.stripHcf - 0.1);
    flagged += flags(Detector::StripHcf, after);
  }
  EXPECT_GE(flagged, 1);
}

TEST(MatchingWriting, PredictionAgreesWithRealHides) {
  int readings = 0, inside = 0;
  const auto within = [&](double reading, const ReadingRange& range) {
    ++readings;
    inside += range.low <= reading && reading <= range.high;
  };
  for (const char* name : {"astronaut", "chelsea"}) {
    const image::Image clean = photo(name);
    for (const std::uint32_t payload : {1024u, testing::shareOfCapacity(clean, 0.10)}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(payload));
      const Prediction predicted = predictAfterHiding(clean, payload, 1, Writing::Matching);
      EXPECT_EQ(predicted.writing, Writing::Matching);
      const SeedSpread& spread = predicted.spread;
      for (const std::uint64_t seed : {77, 78, 79}) {
        const Readings real =
            analysePicture(hiddenWithSeal(clean, payload, Writing::Matching, seed), payload)
                .readings;
        EXPECT_NEAR(*predicted.after.rs.pooled, *real.rs.pooled, 0.03);
        EXPECT_NEAR(*predicted.after.spa.pooled, *real.spa.pooled, 0.03);
        EXPECT_NEAR(*predicted.after.hcf, *real.hcf, 0.03);
        within(real.stripRs.pooled.value(), *spread.stripRs);
        within(real.chiSquareRun, spread.chiSquareRun);
        within(real.stripHcf.value(), *spread.stripHcf);
      }
    }
  }
  // The scattering readings: the range is stated for 99 hides in 100 from five simulated ones;
  // a few real hides may fall outside it, most must not.
  EXPECT_GE(inside, readings * 9 / 10) << inside << " of " << readings;
}

// The hide run's reading: the clean rows counted before writing, the written ones after, and
// the sum is RS of the whole written picture to the last bit.
TEST(WrittenReading, EqualsAFullRsReadingOfTheWrittenPicture) {
  const image::Image source = photo("coffee");
  for (const auto writing : {Writing::Replacement, Writing::Matching}) {
    for (const image::Image& clean :
         {testing::cutTo(source, 96, 140), testing::cutTo(source, 100, 141), source}) {
      const auto capacity =
          static_cast<std::uint32_t>(carrier::ComputeCapacity(clean.width(), clean.height()));
      // No message, a record across row ends, one reaching the seal's rows, the largest.
      for (const std::uint32_t payload : {0u, 1000u, capacity - 200, capacity - 1}) {
        SCOPED_TRACE(std::to_string(clean.width()) + " " + std::to_string(payload));
        const RsBeforeWriting before(clean, payload + carrier::kRecordHeadLength);
        const image::Image written = hiddenWithSeal(clean, payload, writing, 5);
        const ShareReading full = analysePicture(written).readings.rs;
        const ShareReading quick = before.after(written);
        EXPECT_EQ(quick.pooled, full.pooled);
        EXPECT_EQ(quick.channels, full.channels);
      }
    }
  }
}

}  // namespace
}  // namespace velmoor::analysis
