// SPDX-License-Identifier: GPL-3.0-or-later
// ±1 writing: the same lowest bits in the same places as replacement, reached by steps of one
// up or down, with clipped values spread so that they do not pair as replaced ones do.
#include <gtest/gtest.h>

#include <random>

#include "carrier/CarrierLayout.h"
#include "carrier/LowBitWriter.h"
#include "carrier/Seal.h"
#include "support/TestPictures.h"

namespace velmoor::carrier {
namespace {

using image::Image;

std::vector<std::uint8_t> randomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A random picture whose left quarter is black and right quarter white: clipped values in every
// row the record crosses.
Image pictureWithClippedAreas(std::uint32_t width, std::uint32_t height) {
  Image picture = testing::randomPicture(width, height, 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width / 4; ++x) {
      picture.setPixel(x, y, {0, 0, 0});
      picture.setPixel(width - 1 - x, y, {255, 255, 255});
    }
  return picture;
}

TEST(MatchingWriting, ReadsBackAsReplacementWouldAndMovesEachValueAtMostOneStepInward) {
  const Image clean = pictureWithClippedAreas(120, 80);
  const auto record = randomBytes(2000, 7);
  Image replaced = clean, matched = clean;
  EmbedRecord(replaced, record);
  SeededRandomBits random(11);
  LowBitWriter writer = LowBitWriter::matching(random);
  EmbedRecord(matched, record, writer);

  std::vector<std::uint8_t> readBack(record.size());
  ReadCarrierBytes(matched, 0, readBack);
  EXPECT_EQ(readBack, record);

  const std::span<const std::uint8_t> before = clean.truecolourPixels(),
                                      after = matched.truecolourPixels(),
                                      lowBits = replaced.truecolourPixels();
  int up = 0, down = 0, clippedMoves = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const int v = before[i], w = after[i];
    ASSERT_EQ(w & 1, lowBits[i] & 1) << i;
    if (v == 0 || v == 255) {
      // A fitting clipped value stays or moves two steps inward; a misfit moves one.
      ASSERT_TRUE(std::abs(w - v) <= 2 && (w - v) * (v == 0 ? 1 : -1) >= 0) << v << "->" << w;
      clippedMoves += std::abs(w - v) == 2;
    } else if ((v & 1) == (w & 1)) {
      ASSERT_EQ(w, v) << "a value whose bit fits is left alone, at " << i;
    } else {
      ASSERT_EQ(std::abs(w - v), 1) << i;
      (w > v ? up : down) += 1;
    }
  }
  // Both directions occur about equally, and clipped values do move inward.
  EXPECT_GT(up, 1000);
  EXPECT_NEAR(static_cast<double>(up) / (up + down), 0.5, 0.05);
  EXPECT_GT(clippedMoves, 100);
}

// At 0 a hide gives 0, 1 and 2 in shares 1/4, 1/2, 1/4, as a value of 1 spreads under ±1
// writing; 255 mirrors it. Replacement would give only 0 and 1.
TEST(MatchingWriting, SpreadsAClippedAreaAsItSpreadsAValueOfOne) {
  for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{255}}) {
    Image picture = testing::solidPicture(200, 60, {level, level, level});
    SeededRandomBits random(3);
    LowBitWriter writer = LowBitWriter::matching(random);
    EmbedRecord(picture, randomBytes(4000, 5), writer);
    std::array<double, 3> share{};
    const std::size_t written = 4000 * 8;
    for (std::size_t i = 0; i < written / 3 * 3; ++i) {
      const int steps = std::abs(picture.truecolourPixels()[i] - level);
      ASSERT_LE(steps, 2);
      share[steps] += 1.0 / (written / 3 * 3);
    }
    EXPECT_NEAR(share[0], 0.25, 0.02) << int{level};
    EXPECT_NEAR(share[1], 0.50, 0.02) << int{level};
    EXPECT_NEAR(share[2], 0.25, 0.02) << int{level};
  }
}

TEST(MatchingWriting, TheSameSeedGivesTheSamePictureAndTheSealVerifies) {
  const Image clean = pictureWithClippedAreas(100, 40);
  auto record = randomBytes(600, 2);
  record[14] = 65;
  const keying::SealKey key = keying::deriveSealKey(testing::randomPicture(40, 30, 5));
  const auto hide = [&](std::uint64_t seed) {
    Image picture = clean;
    SeededRandomBits random(seed);
    LowBitWriter writer = LowBitWriter::matching(random);
    EmbedRecord(picture, record, writer);
    EXPECT_TRUE(writeSeal(picture, key, StoredRecord::of(record), writer));
    return picture;
  };
  const Image first = hide(1);
  EXPECT_TRUE(std::ranges::equal(first.truecolourPixels(), hide(1).truecolourPixels()));
  EXPECT_FALSE(std::ranges::equal(first.truecolourPixels(), hide(2).truecolourPixels()));
  EXPECT_EQ(checkSeal(first, key, StoredRecord::of(record)), SealVerdict::Verified);

  // The system's random bytes: a different picture each time, the same record and seal.
  Image system = clean;
  SystemRandomBits random;
  LowBitWriter writer = LowBitWriter::matching(random);
  EmbedRecord(system, record, writer);
  ASSERT_TRUE(writeSeal(system, key, StoredRecord::of(record), writer));
  EXPECT_EQ(checkSeal(system, key, StoredRecord::of(record)), SealVerdict::Verified);
  std::vector<std::uint8_t> readBack(record.size());
  ReadCarrierBytes(system, 0, readBack);
  EXPECT_EQ(readBack, record);
}

}  // namespace
}  // namespace velmoor::carrier
