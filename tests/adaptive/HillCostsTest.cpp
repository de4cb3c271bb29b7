// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "adaptive/HillCosts.h"

namespace velmoor::adaptive {
namespace {

// Checks the embedding costs from the inside out: the mirrored index, the high-pass and averaging
// filters on planes small enough to work by hand, then whole channels against directCost, a slow
// reading of the same definition. directCost calls mirrored itself, so the index table in the
// first test is what pins down the edge rule. The last test checks how costs behave on textured
// and flat ground.
TEST(HillCosts, FiltersReadThePictureMirroredAboutItsEdges) {
  struct Case {
    std::int64_t i;
    std::uint32_t n, expected;
  };
  // The edge value is repeated, so indices recur with period 2n: in 3 values, -1 reads 0 and 3
  // reads 2; in 2 values, -7 is the same as 1 after adding 8.
  for (const Case& c : {Case{-1, 3, 0}, Case{-2, 3, 1}, Case{3, 3, 2}, Case{4, 3, 1},
                        Case{-1, 1, 0}, Case{5, 1, 0}, Case{-7, 2, 1}, Case{9, 4, 1}})
    EXPECT_EQ(mirrored(c.i, c.n), c.expected) << c.i << " in " << c.n;
}

// Worked by hand: one bright value in the middle of a dark 3x3 channel.
TEST(HillCosts, HighPassResidualOfOneBrightValue) {
  std::vector<std::uint8_t> values(9, 0);
  values[4] = 4;
  const std::vector<float> residual = highPassMagnitude({values.data(), 3, 3, 1});
  // The value 4 times the kernel weights 1, 2 and 4, signs dropped. Mirroring never reads the
  // middle twice here, so the edges add nothing.
  EXPECT_EQ(residual, (std::vector<float>{4, 8, 4, 8, 16, 8, 4, 8, 4}));
}

// Worked by hand: rows (1 2 3) and (4 5 6), averaged over 3x3 with mirrored edges.
TEST(HillCosts, BoxAverageOfASmallPlane) {
  const std::vector<float> averaged = boxAverage({1, 2, 3, 4, 5, 6}, 3, 2, 1);
  // The first corner reads 1 1 2 twice and 4 4 5 once: 4 + 4 + 13 = 21.
  const std::vector<float> expected{21.f / 9, 27.f / 9, 33.f / 9, 30.f / 9, 36.f / 9, 42.f / 9};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(averaged[i], expected[i]);
}

// The costs as their definition reads, window by window, in doubles.
double directCost(const std::vector<std::uint8_t>& v, std::uint32_t w, std::uint32_t h,
                  std::int64_t x, std::int64_t y) {
  // The weights sum to zero, so flat ground leaves a residual of 0.
  const int kb[3][3] = {{-1, 2, -1}, {2, -4, 2}, {-1, 2, -1}};
  const auto at = [&](std::int64_t px, std::int64_t py) {
    return double(v[mirrored(py, h) * w + mirrored(px, w)]);
  };
  const auto residual = [&](std::int64_t px, std::int64_t py) {
    double r = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) r += kb[dy + 1][dx + 1] * at(px + dx, py + dy);
    return std::abs(r);
  };
  const auto inverse = [&](std::int64_t px, std::int64_t py) {
    double s = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) s += residual(mirrored(px + dx, w), mirrored(py + dy, h));
    // The small term avoids a division by zero on flat ground, where the result becomes 1e10.
    return 1.0 / (s / 9 + 1e-10);
  };
  double s = 0;
  // A 15x15 window, hence the 225. It mirrors positions in the plane of inverses, not in the
  // picture.
  for (int dy = -7; dy <= 7; ++dy)
    for (int dx = -7; dx <= 7; ++dx) s += inverse(mirrored(x + dx, w), mirrored(y + dy, h));
  return std::min(s / 225, double(kWetCost));
}

// 260 rows make three bands: each reads its neighbours' rows through every filter.
TEST(HillCosts, BandsAgreeWithTheDefinition) {
  std::mt19937 rng(5);
  // The 1-wide and 3-high planes are smaller than the 15x15 window, so indices fold back more than
  // once.
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{23, 260}, {1, 9}, {40, 3}}) {
    std::vector<std::uint8_t> values(std::size_t{w} * h);
    for (auto& v : values) v = static_cast<std::uint8_t>(rng() % 256);
    const std::vector<float> costs = hillChannelCosts({values.data(), w, h, 1});
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const double expected = directCost(values, w, h, x, y);
        // The tolerance is relative because costs differ by orders of magnitude between texture
        // and flat ground.
        EXPECT_NEAR(costs[y * w + x], expected, 1e-4 * expected) << x << "," << y;
      }
  }
}

TEST(HillCosts, TextureIsCheapSmoothGroundIsWet) {
  const std::uint32_t w = 64, h = 32, channels = 3;
  std::vector<std::uint8_t> values(std::size_t{w} * h * channels, 128);
  std::mt19937 rng(9);
  // Noise in the left half of the green channel only.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w / 2; ++x)
      values[(y * w + x) * channels + 1] = static_cast<std::uint8_t>(rng() % 256);
  const CostPlane costs = hillCosts(values, w, h, channels);
  ASSERT_EQ(costs.size(), values.size());
  const auto cost = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return costs[(y * w + x) * channels + c];
  };
  EXPECT_LT(cost(8, 16, 1), 1.0f);
  EXPECT_FLOAT_EQ(cost(56, 16, 1), kWetCost);
  EXPECT_FLOAT_EQ(cost(8, 16, 0), kWetCost);  // each channel on its own
  // The three filters together reach 9 columns each way: from 8 they stay inside the noise, from
  // 56 they miss it, and from 30 they cross its end at 32 and take in flat ground.
  EXPECT_LT(cost(8, 16, 1), cost(30, 16, 1));
}

}  // namespace
}  // namespace velmoor::adaptive
