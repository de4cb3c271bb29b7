// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "TestKeys.h"
#include "adaptive/AdaptiveLayout.h"
#include "adaptive/PlacedCover.h"

namespace velmoor::adaptive {
namespace {

// A code keeps a cost's six highest mantissa bits and stands for the middle of what they leave.
constexpr double kCodeError = 1.0 / 128 + 1e-6;

struct Cover {
  std::vector<std::uint8_t> values;
  std::vector<float> costs;
};

Cover randomCover(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Cover c{std::vector<std::uint8_t>(n), std::vector<float>(n)};
  for (std::size_t j = 0; j < n; ++j) {
    c.values[j] = static_cast<std::uint8_t>(rng());
    c.costs[j] = std::ldexp(float(rng() % 1000 + 1), int(rng() % 40) - 19);
  }
  return c;
}

// What a part holds, read the slow way: each place's element looked up in the order.
void expectPartsAsTheOrderSays(const PlacedCover& placed, const Cover& c) {
  std::vector<std::uint8_t> bits;
  std::vector<std::uint16_t> codes;
  for (std::size_t part = 0; part < placed.parts(); ++part) {
    placed.read(part, bits, codes);
    ASSERT_EQ(bits.size(), placed.partEnd(part) - placed.partBegin(part));
    for (std::size_t k = 0; k < bits.size(); ++k) {
      const std::uint64_t e = placed.order()[placed.partBegin(part) + k];
      ASSERT_EQ(bits[k], c.values[e] & 1) << part << " " << k;
      ASSERT_NEAR(PlacedCover::costOf(codes[k]) / c.costs[e], 1, kCodeError) << part << " " << k;
    }
  }
}

// Elements added in any order, by several writers, in runs with a stride, land at their places;
// a cover of several segments puts the header and each segment in parts of their own.
TEST(PlacedCover, EveryElementLandsAtItsPlace) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(8), {});
  for (const std::uint64_t n : {std::uint64_t{5000}, 2 * kSegmentElements + 12345}) {
    const Cover c = randomCover(n, n);
    PlacedCover placed(keys.order, n);
    EXPECT_EQ(placed.parts(), n > kSegmentElements ? 4u : 2u);
    EXPECT_EQ(placed.partEnd(0), kHeaderElements);
    std::vector<PlacedCover::Writer> writers(3, PlacedCover::Writer(placed));
    // Every third element from three starting points, from the end backwards, by turns.
    const std::uint64_t run = 1000;
    for (std::uint64_t offset = 0; offset < 3; ++offset) {
      const std::uint64_t count = (n - offset + 2) / 3;
      for (std::uint64_t done = count; done > 0;) {
        const std::uint64_t take = std::min(run, done);
        done -= take;
        const std::uint64_t first = offset + 3 * done;
        std::vector<float> costs(take);  // a run's costs side by side, as a row's come
        for (std::uint64_t k = 0; k < take; ++k) costs[k] = c.costs[first + 3 * k];
        writers[(done / run) % 3].add(first, 3, take, costs.data(), &c.values[first]);
      }
    }
    for (auto& w : writers) w.flush();
    expectPartsAsTheOrderSays(placed, c);
  }
}

TEST(PlacedCover, CostCodesSpanTheirRangeAndClampOutsideIt) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(9), {});
  const std::vector<float> costs = {0.0f, 1e-7f, 0x1p-19f, 1.0f, 3.5f, 1e10f, 1e13f, 1e20f};
  const std::uint64_t n = kHeaderElements + 100;
  std::vector<float> all(n, 1.0f);
  std::copy(costs.begin(), costs.end(), all.begin());
  std::vector<std::uint8_t> values(n, 0);
  PlacedCover placed(keys.order, n);
  PlacedCover::Writer writer(placed);
  writer.add(0, 1, n, all.data(), values.data());
  writer.flush();
  std::vector<float> decoded(n);
  std::vector<std::uint8_t> bits;
  std::vector<std::uint16_t> codes;
  for (std::size_t part = 0; part < placed.parts(); ++part) {
    placed.read(part, bits, codes);
    for (std::size_t k = 0; k < codes.size(); ++k)
      decoded[placed.order()[placed.partBegin(part) + k]] = PlacedCover::costOf(codes[k]);
  }
  EXPECT_EQ(decoded[0], 0.0f);
  EXPECT_EQ(decoded[1], 0.0f);  // below 2^-19: free
  for (std::size_t k = 2; k <= 6; ++k)
    EXPECT_NEAR(decoded[k] / costs[k], 1, kCodeError) << costs[k];
  EXPECT_GT(decoded[7], 1e13f);  // clamped to the most, still far dearer than any other
}

TEST(PlacedCover, RefusesToReadAPartWithElementsMissingOrAddedTwice) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(10), {});
  const std::uint64_t n = 6000;
  const Cover c = randomCover(n, 1);
  std::vector<std::uint8_t> bits;
  std::vector<std::uint16_t> codes;
  {
    PlacedCover placed(keys.order, n);
    PlacedCover::Writer writer(placed);
    writer.add(0, 1, n - 1, c.costs.data(), c.values.data());
    writer.flush();
    const std::size_t missing = placed.order().placeOf(n - 1) < kHeaderElements ? 0 : 1;
    EXPECT_THROW(placed.read(missing, bits, codes), std::logic_error);
  }
  PlacedCover placed(keys.order, n);
  PlacedCover::Writer writer(placed);
  writer.add(0, 1, n, c.costs.data(), c.values.data());
  EXPECT_THROW(
      {
        writer.add(0, 1, n, c.costs.data(), c.values.data());
        writer.flush();
      },
      std::logic_error);
  EXPECT_THROW(PlacedCover(keys.order, kHeaderElements), std::length_error);
}

}  // namespace
}  // namespace velmoor::adaptive
