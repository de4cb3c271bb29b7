// SPDX-License-Identifier: GPL-3.0-or-later
// The histogram test at the limits on a photograph whose bottom rows are clipped: clean and
// replaced lowest bits pass it, ±1 writing's spread of the spike over 0, 1 and 2 is flagged, and
// the report names the test and reads it.
#include <gtest/gtest.h>

#include "analysis/ClippedSteps.h"
#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "analysis/ReportRendering.h"
#include "support/Photos.h"

namespace velmoor::analysis {
namespace {

// Coffee darkened until a third of its bottom rows sit at 0.
image::Image clippedCoffee() {
  image::Image picture = testing::photo("coffee");
  for (auto& value : picture.truecolourPixels())
    value = static_cast<std::uint8_t>(std::clamp(value * 3 / 2 - 90, 0, 255));
  return picture;
}

TEST(ClippedSteps, FlagsTheSpreadSpikeOfOneStepWritingOnly) {
  const image::Image clean = clippedCoffee();
  // Half the capacity: at a tenth the spread spike reads 1.74 to 1.80 here, just under the
  // threshold that flags about 1 clean band in 100; the ratio nears 2 with more rows.
  const std::uint32_t payload = testing::shareOfCapacity(clean, 0.50);
  const Readings before = analysePicture(clean, payload).readings;
  ASSERT_GT(before.stripClipped, 0.2);
  ASSERT_TRUE(before.clippedSteps);
  EXPECT_LT(*before.clippedSteps, 0.2);
  EXPECT_FALSE(flags(Detector::ClippedSteps, before));
  const struct {
    carrier::Writing writing;
    bool flagged;
  } cases[] = {{carrier::Writing::Replacement, false}, {carrier::Writing::Matching, true}};
  for (const auto& c : cases) {
    image::Image hidden = clean;
    hideRandomRecord(hidden, payload + 15, 1, c.writing);
    const Report report = analysePicture(hidden, payload);
    EXPECT_EQ(flags(Detector::ClippedSteps, report.readings), c.flagged)
        << *report.readings.clippedSteps;
    EXPECT_NE(renderText(report).find("Steps off 0 and 255, bottom"), std::string::npos);
    EXPECT_NE(renderJson(report).find("\"clipped_steps\": "), std::string::npos);
  }
}

TEST(ClippedSteps, ReadsOnlyASpike) {
  // A dark picture's tail, whose 0s are few beside many 1s, 2s and more, is no clipped area.
  std::vector<std::uint8_t> tail;
  for (int v = 0; v < 12; ++v) tail.insert(tail.end(), 100 * (v + 1), static_cast<std::uint8_t>(v));
  EXPECT_FALSE(clippedStepRatio(tail));
  std::vector<std::uint8_t> spike(3000, 0);
  spike.insert(spike.end(), 300, 1);
  spike.insert(spike.end(), 3000, 128);
  EXPECT_DOUBLE_EQ(*clippedStepRatio(spike), 0.1);
}

}  // namespace
}  // namespace velmoor::analysis
