// SPDX-License-Identifier: GPL-3.0-or-later
// J-UNIWARD's costs: equal to the definition computed plainly in numpy (whole-picture filtering,
// no separable passes), dear in smooth areas and cheap in textured ones, the same for +1 and -1,
// and forbidden where a move would leave the coefficient range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adaptive/jpeg/JUniwardCosts.h"
#include "support/CommandOutput.h"
#include "support/JpegFiles.h"
#include "support/TempFolder.h"

namespace velmoor::adaptive::jpeg {
namespace {

using image::CoefficientPlane;

// A component of random coefficients that grow smaller with frequency, as a photograph's do.
CoefficientPlane randomPlane(std::uint32_t widthInBlocks, std::uint32_t heightInBlocks,
                             std::uint32_t seed) {
  CoefficientPlane plane;
  plane.widthInBlocks = widthInBlocks;
  plane.heightInBlocks = heightInBlocks;
  // The steps grow with frequency, 3 at k = 0 and 59 at k = 63. The k % 3 term keeps the table
  // from being symmetric: k = 1 gets 8 and k = 8 gets 9, so rows mistaken for columns change the
  // costs.
  for (std::size_t k = 0; k < 64; ++k)
    plane.quantization[k] = static_cast<std::uint16_t>(3 + (k / 8 + k % 8) * 4 + k % 3);
  // The standard fixes this generator's sequence, so a seed gives the same plane with every
  // library.
  std::mt19937 random(seed);
  plane.coefficients.resize(std::size_t{widthInBlocks} * heightInBlocks * 64);
  for (std::size_t n = 0; n < plane.coefficients.size(); ++n) {
    const std::size_t k = n % 64;
    // Integer division: the spread is 12 at k = 1 and falls to 1 at k = 63 (24 / 15).
    const int spread = k == 0 ? 60 : static_cast<int>(24 / (1 + k / 8 + k % 8));
    // Multiplied before dividing, so values reach from -spread to spread. The division truncates
    // towards zero: at spread 1 only draws of -50 and 50 give a nonzero value, which leaves high
    // frequencies almost empty.
    plane.coefficients[n] =
        static_cast<std::int16_t>((static_cast<int>(random() % 101) - 50) * spread / 50);
  }
  return plane;
}

TEST(JUniwardCosts, AgreeWithTheDefinitionComputedPlainly) {
  // A machine that cannot import numpy skips the comparison instead of failing it.
  if (!testing::outputOf("/usr/bin/python3 -c 'import numpy' 2>/dev/null"))
    GTEST_SKIP() << "Debian's Python with numpy is missing";
  const CoefficientPlane plane = randomPlane(4, 3, 11);
  const testing::TempFolder folder;
  {
    // The stream lives in its own scope, so the file is flushed and closed before the script opens
    // it.
    std::ofstream out(folder / "plane.txt");
    out << plane.widthInBlocks << ' ' << plane.heightInBlocks << '\n';
    for (auto step : plane.quantization) out << step << ' ';
    out << '\n';
    for (auto value : plane.coefficients) out << value << ' ';
  }
  // A corner, an edge and an inner block.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks = {{0, 0}, {3, 1}, {1, 1}};
  std::string command = std::string("/usr/bin/python3 ") + VELMOOR_COST_DEFINITION + " '" +
                        (folder / "plane.txt").string() + "'";
  // The script's numbers are read back in this same order, 64 for each block.
  for (const auto& [x, y] : blocks) command += " " + std::to_string(x) + "," + std::to_string(y);
  const auto printed = testing::outputOf(command);
  ASSERT_TRUE(printed);
  const CoefficientCosts costs = jUniwardCosts(plane);
  std::istringstream lines(*printed);
  for (const auto& [x, y] : blocks)
    for (std::size_t k = 0; k < 64; ++k) {
      double expected = 0;
      // Output that ends early stops the test here, before a missing number is compared as 0.
      ASSERT_TRUE(lines >> expected);
      const float cost = costs.plus[plane.blockOffset(x, y) + k];
      // The tolerance is relative, one part in ten thousand, because costs differ widely in size.
      EXPECT_NEAR(cost, expected, expected * 1e-4) << "block " << x << "," << y << " k " << k;
    }
}

TEST(JUniwardCosts, SameBothWaysAndForbiddenOnlyBeyondTheRange) {
  CoefficientPlane plane = randomPlane(5, 4, 3);
  // Indices 70 to 72 are coefficients 6 to 8 of the second block, so none of them is a DC value.
  plane.coefficients[70] = image::kGreatestCoefficient;
  plane.coefficients[71] = image::kLeastCoefficient;
  // One below the limit, a step up still lands inside the range; the loop below therefore expects
  // finite, equal costs here.
  plane.coefficients[72] = image::kGreatestCoefficient - 1;
  const CoefficientCosts costs = jUniwardCosts(plane);
  ASSERT_EQ(costs.plus.size(), plane.coefficients.size());
  for (std::size_t n = 0; n < plane.coefficients.size(); ++n) {
    if (n == 70 || n == 71) continue;
    EXPECT_TRUE(std::isfinite(costs.plus[n]) && costs.plus[n] > 0) << n;
    EXPECT_EQ(costs.plus[n], costs.minus[n]) << n;
  }
  EXPECT_TRUE(std::isinf(costs.plus[70]));
  EXPECT_TRUE(std::isfinite(costs.minus[70]));
  EXPECT_TRUE(std::isinf(costs.minus[71]));
  EXPECT_TRUE(std::isfinite(costs.plus[71]));

  const CoefficientCosts withoutDc = jUniwardCosts(plane, {.includeDc = false});
  for (std::size_t n = 0; n < plane.coefficients.size(); n += 64)
    EXPECT_TRUE(std::isinf(withoutDc.plus[n]) && std::isinf(withoutDc.minus[n])) << n;
  // Leaving out DC must not disturb the AC costs.
  EXPECT_EQ(withoutDc.plus[1], costs.plus[1]);
}

// A JPEG whose left half is flat grey and right half coloured noise: every component's costs.
TEST(JUniwardCosts, SmoothAreasCostFarMoreThanTexturedOnes) {
  image::Image picture = image::Image::truecolour(256, 64);
  std::mt19937 random(5);
  // Values from 64 to 191, well clear of both ends of the sample range.
  const auto noise = [&random] { return static_cast<std::uint8_t>(64 + random() % 128); };
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 256; ++x)
      picture.setPixel(
          x, y, x < 128 ? image::Colour{128, 128, 128} : image::Colour{noise(), noise(), noise()});
  testing::JpegRecipe recipe;
  recipe.quality = 85;
  const auto loaded = image::decodeJpegCoefficients(testing::makeJpeg(picture, recipe));
  ASSERT_TRUE(loaded.coefficients) << loaded.error;
  const auto costs = jUniwardCosts(*loaded.coefficients);
  ASSERT_EQ(costs.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    const CoefficientPlane& plane = loaded.coefficients->planes()[c];
    ASSERT_EQ(costs[c].plus.size(), plane.coefficients.size());
    // Blocks two away from the middle and the edges, AC coefficients only.
    const std::uint32_t half = plane.widthInBlocks / 2;
    std::vector<float> smooth, textured;
    // With half = 16, smooth blocks end at column 13 and textured ones start at 19, so blocks
    // beside the boundary stay out of both lists. Adding to the unsigned index, not subtracting
    // from the size, avoids wrapping on a tiny plane.
    for (std::uint32_t by = 1; by + 1 < plane.heightInBlocks; ++by)
      for (std::uint32_t bx = 1; bx + 2 < half; ++bx)
        for (std::size_t k = 1; k < 64; ++k) {
          smooth.push_back(costs[c].plus[plane.blockOffset(bx, by) + k]);
          textured.push_back(costs[c].plus[plane.blockOffset(half + 2 + bx, by) + k]);
        }
    // The minimum of an empty list could not be dereferenced; both lists have the same length.
    ASSERT_FALSE(smooth.empty()) << c;
    const float cheapestSmooth = *std::ranges::min_element(smooth);
    // Only the median is needed, so a partial ordering will do. Comparing the cheapest smooth cost
    // with it keeps a few dear coefficients in the noise from deciding the result.
    std::ranges::nth_element(textured, textured.begin() + textured.size() / 2);
    EXPECT_GT(cheapestSmooth, 10 * textured[textured.size() / 2]) << "component " << c;
  }
}

}  // namespace
}  // namespace velmoor::adaptive::jpeg
