// SPDX-License-Identifier: GPL-3.0-or-later
// The detectors on pictures whose truth is known: untouched photographs, every lowest bit
// replaced, and records that fill a tenth and a half of the capacity along the layout.
#include <gtest/gtest.h>

#include "analysis/AdjacencyHcf.h"
#include "analysis/ChiSquareAttack.h"
#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "support/Photos.h"

namespace velmoor::analysis {
namespace {

using testing::kAllPhotos;
using testing::kTexturedPhotos;
using testing::photo;

void expectAllNear(const ShareReading& reading, double expected, double channelTolerance,
                   double pooledTolerance) {
  for (const auto& channel : reading.channels) {
    ASSERT_TRUE(channel);
    EXPECT_NEAR(*channel, expected, channelTolerance);
  }
  ASSERT_TRUE(reading.pooled);
  EXPECT_NEAR(*reading.pooled, expected, pooledTolerance);
}

TEST(Detectors, UntouchedPhotographsReadNearZeroAndNoTestFlagsThem) {
  for (const auto& name : kAllPhotos) {
    SCOPED_TRACE(name);
    const Readings readings = analysePicture(photo(name)).readings;
    // Natural pictures carry a small bias of their own (a few hundredths).
    expectAllNear(readings.rs, 0, 0.06, 0.05);
    expectAllNear(readings.spa, 0, 0.06, 0.05);
    for (Detector detector : kDetectors)
      EXPECT_FALSE(flags(detector, readings)) << static_cast<int>(detector);
  }
}

TEST(Detectors, EveryLowestBitReplacedReadsNearOneAndEveryReplacementTestFlagsIt) {
  for (const auto& name : kAllPhotos) {
    SCOPED_TRACE(name);
    const Readings readings =
        analysePicture(testing::withEveryLowestBitRandom(photo(name), 7)).readings;
    // RS is known to lose precision near a full replacement, where its quadratic degenerates.
    expectAllNear(readings.rs, 1, 0.2, 0.15);
    expectAllNear(readings.spa, 1, 0.12, 0.1);
    EXPECT_EQ(readings.chiSquareRun, 1.0);
    EXPECT_NEAR(*readings.stripRs.pooled, 1, 0.2);
    for (Detector detector : kDetectors) {
      if (!flagsLowReadings(detector) && detector != Detector::ClippedSteps) {
        EXPECT_TRUE(flags(detector, readings)) << static_cast<int>(detector);
      }
    }
  }
}

TEST(Detectors, RecordsAlongTheLayoutReadTheirShareOnTexturedPhotographs) {
  struct Case {
    double share;
    double tolerance;  // the pictures' own bias plus the estimators' error at this share
  };
  for (const Case& c : {Case{0.10, 0.07}, Case{0.50, 0.10}}) {
    for (const auto& name : kTexturedPhotos) {
      SCOPED_TRACE(name + " " + std::to_string(c.share));
      const image::Image carrier = photo(name);
      const std::uint32_t payload = testing::shareOfCapacity(carrier, c.share);
      const Readings readings =
          analysePicture(testing::withRandomRecord(carrier, payload, 11), payload).readings;
      EXPECT_NEAR(*readings.rs.pooled, c.share, c.tolerance);
      EXPECT_NEAR(*readings.spa.pooled, c.share, c.tolerance);
      // The chi-square probability stays high at least over the record.
      EXPECT_GE(readings.chiSquareRun, c.share - 0.02);
      // The record's own rows are nearly all replaced.
      EXPECT_GT(*readings.stripRs.pooled, 0.5);
    }
  }
}

// The threshold lets about 1 clean band in 100 through, so a kilobyte is flagged in some of the
// photographs only; the rise is there in all.
TEST(Detectors, RsOverTheRecordsRowsSeesOneKilobyteInEveryPhotograph) {
  int flagged = 0;
  for (const auto& name : kAllPhotos) {
    SCOPED_TRACE(name);
    const image::Image carrier = photo(name);
    const Readings clean = analysePicture(carrier, 1024).readings;
    const Readings hidden =
        analysePicture(testing::withRandomRecord(carrier, 1024, 12), 1024).readings;
    EXPECT_GT(*hidden.stripRs.pooled - *clean.stripRs.pooled, 0.1);
    flagged += flags(Detector::StripRs, hidden);
  }
  EXPECT_GE(flagged, 2);
  // The whole picture dilutes the same kilobyte below RS's threshold in the smooth photograph.
  const Readings rocket =
      analysePicture(testing::withRandomRecord(photo("rocket"), 1024, 12)).readings;
  EXPECT_FALSE(flags(Detector::Rs, rocket));
}

// The prediction's shortcut for whole-picture HCF-COM: the clean picture's counts with the
// bottom rows' swapped for the hidden picture's give exactly the hidden picture's reading, for
// an odd height too.
TEST(Detectors, AdjacencyCountsOfSwappedBottomRowsAreThePicturesOwn) {
  for (const std::uint32_t height : {280u, 279u}) {
    image::Image clean = image::Image::truecolour(360, height);
    const image::Image photograph = photo("chelsea");
    std::copy_n(photograph.truecolourPixels().begin(), clean.truecolourPixels().size(),
                clean.truecolourPixels().begin());
    image::Image hidden = clean;
    hideRandomRecord(hidden, 4000, 1, carrier::Writing::Matching);
    const std::size_t rowBytes = std::size_t{3} * 360;
    for (const std::uint32_t rows : {40u, 100u}) {
      AdjacencyCounts counts = adjacencyCounts(clean.truecolourPixels(), 360);
      counts.subtract(adjacencyCounts(clean.truecolourPixels().first(rows * rowBytes), 360));
      counts.add(adjacencyCounts(hidden.truecolourPixels().first(rows * rowBytes), 360));
      EXPECT_EQ(calibratedHcfCom(counts), calibratedHcfCom(hidden.truecolourPixels(), 360))
          << height << " " << rows;
    }
  }
}

TEST(Detectors, ChiSquareProbabilityIsOneForEvenedPairsAndZeroForLopsidedOnes) {
  ValueHistogram evened{}, lopsided{};
  for (std::size_t k = 0; k < evened.size(); k += 2) {
    evened[k] = evened[k + 1] = 40;
    lopsided[k] = 80;
  }
  EXPECT_DOUBLE_EQ(chiSquareProbability(evened), 1.0);
  EXPECT_LT(chiSquareProbability(lopsided), 1e-9);
  // Too few values in every pair: nothing to test.
  ValueHistogram sparse{};
  sparse[10] = sparse[11] = 4;
  EXPECT_EQ(chiSquareProbability(sparse), 0.0);
}

TEST(Detectors, PalettePicturesAreReadAsTheirColoursAndTinyOnesGiveNoReading) {
  image::Image palette = image::Image::paletted(120, 90, {{0, 0, 0}, {200, 100, 50}});
  for (std::uint32_t y = 0; y < 90; ++y)
    for (std::uint32_t x = 0; x < 120; ++x) palette.setIndex(x, y, (x * 7 + y * 3) % 5 == 0);
  image::Image promoted = palette;
  promoted.promoteToTruecolour();
  const Readings fromPalette = analysePicture(palette).readings;
  const Readings fromColours = analysePicture(promoted).readings;
  EXPECT_EQ(fromPalette.rs.pooled, fromColours.rs.pooled);
  EXPECT_EQ(fromPalette.spa.pooled, fromColours.spa.pooled);
  EXPECT_EQ(fromPalette.stripRs.pooled, fromColours.stripRs.pooled);

  for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{3u, 5u}}) {
    const Report report = analysePicture(
        testing::withEveryLowestBitRandom(image::Image::truecolour(width, height), 3));
    EXPECT_FALSE(report.readings.rs.pooled);  // too few groups of four to count
    EXPECT_EQ(report.capacityBytes, 0);
    for (Detector detector : kDetectors) EXPECT_FALSE(flags(detector, report.readings));
  }
}

}  // namespace
}  // namespace velmoor::analysis
