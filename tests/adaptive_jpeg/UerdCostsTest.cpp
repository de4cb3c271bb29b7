// SPDX-License-Identifier: GPL-3.0-or-later
// UERD's costs on a picture small enough to work out by hand, and its flat areas forbidden.
#include <gtest/gtest.h>

#include <cmath>

#include "adaptive/jpeg/UerdCosts.h"

namespace velmoor::adaptive::jpeg {
namespace {

// 4 x 4 blocks, all zero but block (1, 1), whose coefficient (0, 1) is 2 at step 3: its energy
// is 6, and only its neighbours see it, a quarter of it.
TEST(UerdCosts, WorkedExample) {
  image::CoefficientPlane plane;
  plane.widthInBlocks = plane.heightInBlocks = 4;
  for (std::size_t k = 0; k < 64; ++k) plane.quantization[k] = static_cast<std::uint16_t>(k + 2);
  plane.coefficients.resize(16 * 64);
  plane.block(1, 1)[1] = 2;  // q = 3
  const CoefficientCosts costs = uerdCosts(plane);
  const auto cost = [&](std::uint32_t x, std::uint32_t y, std::size_t k) {
    return costs.plus[plane.blockOffset(x, y) + k];
  };
  EXPECT_FLOAT_EQ(cost(1, 1, 9), 11.0f / 6);
  EXPECT_FLOAT_EQ(cost(1, 1, 0), (3.0f + 10.0f) / 2 / 6);  // DC: (q_01 + q_10) / 2
  EXPECT_FLOAT_EQ(cost(0, 0, 5), 7.0f / 1.5f);             // a diagonal neighbour
  EXPECT_FLOAT_EQ(cost(2, 1, 63), 65.0f / 1.5f);
  EXPECT_TRUE(std::isinf(cost(3, 3, 5)));  // nothing but flat blocks around
  EXPECT_TRUE(std::isinf(cost(3, 0, 1)));
  EXPECT_EQ(costs.plus, costs.minus);

  plane.block(1, 1)[9] = image::kGreatestCoefficient;
  const CoefficientCosts atTheLimit = uerdCosts(plane, {.includeDc = false});
  EXPECT_TRUE(std::isinf(atTheLimit.plus[plane.blockOffset(1, 1) + 9]));
  EXPECT_TRUE(std::isfinite(atTheLimit.minus[plane.blockOffset(1, 1) + 9]));
  EXPECT_TRUE(std::isinf(atTheLimit.minus[plane.blockOffset(1, 1)]));
}

}  // namespace
}  // namespace velmoor::adaptive::jpeg
