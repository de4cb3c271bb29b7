// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "TestKeys.h"
#include "adaptive/AdaptiveLayout.h"
#include "adaptive/PixelCover.h"

namespace velmoor::adaptive {
namespace {

// Hides payloads and reads them back, first in bare arrays of values and costs, then in the colour
// values of a picture. embedPayload leaves the cover alone and returns the indices to change;
// applyChanges flips those, and only then can extractPayload find the payload, from the values and
// keys without the costs. Fixed seeds make each run repeat the same covers and payloads.
struct Cover {
  std::vector<std::uint8_t> bits;
  std::vector<float> costs;
};

Cover randomCover(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Cover c{std::vector<std::uint8_t>(n), std::vector<float>(n)};
  for (std::size_t j = 0; j < n; ++j) {
    // Whole random bytes go in, not just 0 or 1; a change flips the lowest bit and leaves the
    // other seven as noise.
    c.bits[j] = static_cast<std::uint8_t>(rng());
    // Costs run from 0.01 to 100 in steps of a hundredth; the added 0.01 keeps any element from
    // being free.
    c.costs[j] = float(rng() % 10000) / 100 + 0.01f;
  }
  return c;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

void applyChanges(Cover& c, const std::vector<std::uint64_t>& changed) {
  // Flipping is its own inverse, so an index listed twice would end up unchanged.
  for (std::uint64_t e : changed) c.bits[e] ^= 1;
}

TEST(AdaptiveLayout, RoundTripsAtEveryLengthUpToCapacity) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  // The largest cover runs over five segments.
  const std::uint64_t small = kHeaderElements + 20, large = 2500000;
  for (auto [n, length] : {std::pair{small, std::uint64_t{0}},
                           {small, layoutCapacity(small)},
                           {20000, 1},
                           {20000, layoutCapacity(20000) / 10},
                           {20000, layoutCapacity(20000)},
                           {large, layoutCapacity(large)}}) {
    Cover c = randomCover(n, n + length);
    const auto payload = randomBytes(length, length);
    applyChanges(c, embedPayload(keys, c.bits, c.costs, payload));
    const auto read = extractPayload(keys, c.bits);
    // Length 0 must also give a present, empty payload, not an empty optional. The assertion stops
    // the test before the optional is dereferenced.
    ASSERT_TRUE(read) << n << " " << length;
    EXPECT_EQ(*read, payload) << n << " " << length;
  }
}

TEST(AdaptiveLayout, RefusesWhatDoesNotFit) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  const Cover small = randomCover(kHeaderElements + 19, 1);
  EXPECT_EQ(layoutCapacity(small.bits.size()), 0u);
  // Even a payload of no bytes is refused on a cover this short.
  EXPECT_THROW(embedPayload(keys, small.bits, small.costs, {}), std::length_error);
  const Cover c = randomCover(20000, 1);
  EXPECT_THROW(embedPayload(keys, c.bits, c.costs, randomBytes(layoutCapacity(20000) + 1, 1)),
               std::length_error);
}

// A clean cover, or a hide under other keys, reads as nothing: the header's 64-bit check fails.
TEST(AdaptiveLayout, CleanCoversAndOtherKeysReadNothing) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  for (std::uint64_t seed = 0; seed < 300; ++seed)
    EXPECT_FALSE(extractPayload(keys, randomCover(5000, seed).bits)) << seed;
  Cover c = randomCover(50000, 9);
  applyChanges(c, embedPayload(keys, c.bits, c.costs, randomBytes(100, 2)));
  const std::uint8_t pass[] = {'p'};
  EXPECT_FALSE(extractPayload(deriveLayoutKeys(sealKey(4), {}), c.bits));
  EXPECT_FALSE(extractPayload(deriveLayoutKeys(sealKey(3), pass), c.bits));
  // The control: the same cover still reads under the right keys, so the two refusals above come
  // from the keys and not from a failed hide.
  EXPECT_TRUE(extractPayload(keys, c.bits));
}

// Coding is what makes the layout quiet: far fewer changes than bits carried, and the cheap
// elements take them.
TEST(AdaptiveLayout, ChangesFewAndCheapElements) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  const std::size_t n = 200000;
  const Cover c = randomCover(n, 5);
  const auto payload = randomBytes(n / 80, 3);  // 0.1 bits per element
  const auto changed = embedPayload(keys, c.bits, c.costs, payload);
  // 2500 bytes are 20000 bits, so the limit is 8000 changes where changing half would take 10000.
  EXPECT_LT(changed.size(), payload.size() * 8 * 2 / 5);  // plain ±1 changes half
  double changedCost = 0, meanCost = 0;
  for (auto e : changed) changedCost += c.costs[e];
  for (float v : c.costs) meanCost += v;
  // The average cost of a changed element must stay under a quarter of the cover's average, about
  // 12.5 against 50.
  EXPECT_LT(changedCost / double(changed.size()), meanCost / double(n) / 4);
}

TEST(PixelCover, HidesInColourValuesByOneStepWithinRange) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(3), {});
  image::Image picture = image::Image::truecolour(80, 60);
  std::mt19937 rng(4);
  // Saturated noise: every value at 0 or 255 must move inward.
  for (auto& v : picture.truecolourPixels()) v = (rng() & 1) ? 255 : 0;
  // The copy must be taken before the hide: it is the reference for counting changes and the clean
  // picture that must read as nothing.
  const image::Image clean = picture;
  // The payload fills the picture's capacity exactly, the hardest case for the range limits.
  const auto payload = randomBytes(layoutCapacity(pixelElements(picture)), 8);
  carrier::SeededRandomBits coins(1);
  const std::uint64_t changes = hideInPixels(picture, keys, payload, coins);
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < clean.truecolourPixels().size(); ++i) {
    const int before = clean.truecolourPixels()[i], after = picture.truecolourPixels()[i];
    EXPECT_LE(std::abs(after - before), 1);
    counted += after != before;
  }
  EXPECT_EQ(counted, changes);
  EXPECT_EQ(readFromPixels(picture, keys), payload);
  EXPECT_FALSE(readFromPixels(clean, keys));
  // 400 pixels against the 4800 the payload was sized for.
  image::Image tooSmall = image::Image::truecolour(20, 20);
  EXPECT_THROW(hideInPixels(tooSmall, keys, payload, coins), std::length_error);
}

}  // namespace
}  // namespace velmoor::adaptive
