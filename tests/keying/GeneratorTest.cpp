// SPDX-License-Identifier: GPL-3.0-or-later
// The two generators and the selector table, against known sequences.
#include <gtest/gtest.h>

#include "keying/KeyMaterial.h"

namespace velmoor::keying {
namespace {

// Checks the two generators held by a KeyMaterial and the selector table filled from the second.
// Each NextUniform steps both seeds, s1 and s2, and scales their combined difference by kScale,
// roughly 1 / 2147483563. Seeding comes first in each test, since the results depend on the state
// left by earlier draws.
constexpr double kScale = 4.656613e-10;

TEST(CombinedGenerator, FollowsTheKnownSequenceFromOneOne) {
  KeyMaterial key;
  key.SeedGenerator(1, 1);
  // z is s1 - s2, plus 2147483562 when that falls below 1: 40014 - 40692 = -678 gives 2147482884.
  const struct {
    std::int32_t s1, s2;
    std::int64_t z;
  } expected[] = {{40014, 40692, 2147482884},
                  {1601120196, 1655838864, 2092764894},
                  {1346387765, 2103410263, 1390461064}};
  for (const auto& step : expected) {
    const double u = key.NextUniform();
    EXPECT_EQ(key.generator.s1, step.s1);
    EXPECT_EQ(key.generator.s2, step.s2);
    EXPECT_EQ(u, static_cast<double>(step.z) * kScale);
  }
}

TEST(CombinedGenerator, ZeroSeedsStayZeroAndGiveTheLargestValue) {
  KeyMaterial key;
  key.SeedGenerator(0, 0);
  for (int i = 0; i < 3; ++i) {
    // Zero times any multiplier stays zero, and the difference of 0 is lifted to 2147483562.
    EXPECT_EQ(key.NextUniform(), 2147483562.0 * kScale);
    EXPECT_EQ(key.generator.s1, 0);
    EXPECT_EQ(key.generator.s2, 0);
  }
}

TEST(CombinedGenerator, NegativeAndExtremeSeedsStepIntoRange) {
  // INT32_MAX lies above both moduli, so even the largest seed has to be reduced by the first
  // step.
  for (const std::int32_t seed : {INT32_MIN, -1, INT32_MAX, -123456789}) {
    KeyMaterial key;
    key.SeedGenerator(seed, seed);
    const double u = key.NextUniform();
    EXPECT_GE(key.generator.s1, 0);
    EXPECT_LE(key.generator.s1, 2147483562);
    EXPECT_GE(key.generator.s2, 0);
    EXPECT_LE(key.generator.s2, 2147483398);
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  // Schrage's step equals the plain modular product for a negative seed too.
  KeyMaterial key;
  key.SeedGenerator(-5, -7);
  key.NextUniform();
  // In C++ the remainder of a negative product is negative, hence the added modulus: -200070
  // becomes 2147283493.
  EXPECT_EQ(key.generator.s1, ((40014LL * -5) % 2147483563 + 2147483563) % 2147483563);
  EXPECT_EQ(key.generator.s2, ((40692LL * -7) % 2147483399 + 2147483399) % 2147483399);
}

TEST(RandGenerator, SeedOneGivesTheKnownSequenceAndSelectorEntries) {
  KeyMaterial key;
  key.SeedRand(1);
  for (const int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(key.NextRand(), expected);

  // Seeded again so that the table starts at the first draw, not the sixth.
  key.SeedRand(1);
  // Any nonzero count would do; it shows that filling the table resets it.
  key.poolFills = 5;
  key.FillSelectorTable();
  // Each entry is the draw modulo 256: 18467 gives 35, 6334 gives 190.
  const std::int16_t first[] = {41, 35, 190, 132, 225};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(key.SelectorTable[i], first[i]);
  EXPECT_EQ(key.poolFills, 0);
  for (const auto entry : key.SelectorTable) {
    EXPECT_GE(entry, 0);
    EXPECT_LE(entry, 255);
  }
}

}  // namespace
}  // namespace velmoor::keying
