// SPDX-License-Identifier: GPL-3.0-or-later
// Digest, bias offset, key tables and the two derivation runs.
#include <gtest/gtest.h>

#include "keying/KeyMaterial.h"
#include "support/TestPictures.h"

namespace velmoor::keying {
namespace {

using image::Colour;
using image::Image;
using testing::randomPicture;
using testing::shared;
using testing::solidPicture;

TEST(KeyDigest, ReadsTheSwappedGridWithTheFallbackOutside) {
  // 3 wide, 2 high: the grid reads the 2x2 square once and pixel (0, 0) twice more.
  Image wide = Image::truecolour(3, 2);
  wide.setPixel(0, 0, {1, 2, 3});
  wide.setPixel(1, 0, {4, 5, 6});
  wide.setPixel(0, 1, {7, 8, 9});
  wide.setPixel(1, 1, {10, 11, 12});
  wide.setPixel(2, 0, {200, 200, 200});  // outside the square: never read
  wide.setPixel(2, 1, {200, 200, 200});
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(wide));
  EXPECT_EQ(key.digest.sumRG, 1u * 2 + 4 * 5 + 7 * 8 + 10 * 11 + 2 * (1 * 2));
  EXPECT_EQ(key.digest.sumBG, 3u * 2 + 6 * 5 + 9 * 8 + 12 * 11 + 2 * (3 * 2));
  EXPECT_EQ(key.digest.sumRGB, 6u + 15 + 24 + 33 + 2 * 6);

  // With a transparent colour the outside reads return it instead.
  wide.setTransparentColour(Colour{100, 0, 1});
  key.DeriveKeyMaterial(shared(wide));
  EXPECT_EQ(key.digest.sumRGB, 6u + 15 + 24 + 33 + 2 * 101);
  EXPECT_EQ(key.digest.sumRG, 1u * 2 + 4 * 5 + 7 * 8 + 10 * 11);
}

TEST(KeyDigest, SquarePictureSumsEveryPixelOnceAndWraps) {
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(solidPicture(200, 200, {255, 255, 255})));
  EXPECT_EQ(key.digest.sumRG, static_cast<std::uint32_t>(40000ULL * 65025));
  EXPECT_EQ(key.digest.sumRGB, 40000u * 765);
  // A sum of 2^31 or more seeds its stream with a negative value.
  EXPECT_LT(static_cast<std::int32_t>(key.digest.sumRG), 0);
}

struct BiasCase {
  const char* name;
  Image picture;
  std::int32_t bias;
};

Image halfBlackHalfWhite() {
  Image picture = solidPicture(10, 10, {0, 0, 0});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) picture.setPixel(x, y, {255, 255, 255});
  return picture;
}

Image everyValueOnce() {
  Image picture = Image::truecolour(256, 1);
  for (int x = 0; x < 256; ++x) {
    const auto v = static_cast<std::uint8_t>(x);
    picture.setPixel(x, 0, {v, v, v});
  }
  return picture;
}

// 127 and 255 differ only in the top bit, so after any offset the pair holds an odd number of
// one bits and never averages four: no offset comes within one point of 50 %.
Image hopelessForEveryOffset() {
  Image picture = solidPicture(2, 1, {127, 127, 127});
  picture.setPixel(1, 0, {255, 255, 255});
  return picture;
}

TEST(BiasOffset, MatchesTheWorkedCases) {
  const BiasCase cases[] = {
      {"black", solidPicture(4, 4, {0, 0, 0}), 15},
      {"white", solidPicture(4, 4, {255, 255, 255}), 16},
      {"mid grey", solidPicture(4, 4, {128, 128, 128}), 7},
      {"every value once", everyValueOnce(), 0},
      {"half black half white", halfBlackHalfWhite(), 0},
  };
  for (const auto& c : cases) {
    KeyMaterial key;
    key.DeriveKeyMaterial(shared(c.picture));
    EXPECT_EQ(key.BiasOffset, c.bias) << c.name;
  }
}

TEST(BiasOffset, RefusesWhenNoOffsetComesWithinOnePoint) {
  KeyMaterial key;
  const KeyVerdicts verdicts = key.DeriveKeyMaterial(shared(hopelessForEveryOffset()));
  EXPECT_EQ(key.BiasOffset, -1);
  EXPECT_FALSE(verdicts.randomnessOk);
}

TEST(KeyTables, VerdictNeedsFiftyValuesAboveOnePixelInTwoThousand) {
  // 100 x 100 pixels: 50 values five times each is exactly 0.05 % each and fails; six passes.
  auto picture = [](int occurrences) {
    Image p = solidPicture(100, 100, {255, 255, 255});
    int at = 0;
    for (int v = 0; v < 50; ++v)
      for (int i = 0; i < occurrences; ++i, ++at) {
        const auto b = static_cast<std::uint8_t>(v);
        p.setPixel(at % 100, at / 100, {b, b, b});
      }
    return p;
  };
  // White is frequent too, so 51 values are frequent with six occurrences, 1 with five.
  KeyMaterial key;
  EXPECT_FALSE(key.DeriveKeyMaterial(shared(picture(5))).tablesOk);
  EXPECT_TRUE(key.DeriveKeyMaterial(shared(picture(6))).tablesOk);
  EXPECT_FALSE(key.DeriveKeyMaterial(shared(randomPicture(7, 7))).tablesOk);  // < 50 pixels
  EXPECT_TRUE(key.DeriveKeyMaterial(shared(randomPicture(120, 80))).tablesOk);
  KeyVerdicts black = key.DeriveKeyMaterial(shared(solidPicture(30, 30, {0, 0, 0})));
  EXPECT_TRUE(black.randomnessOk);
  EXPECT_FALSE(black.tablesOk);
}

TEST(KeyTables, EntriesAreCountPlusPositionSumAndZerosDrawKeyBytes) {
  Image picture = solidPicture(200, 100, {9, 9, 9});
  picture.setPixel(155, 99, {7, 8, 6});  // x + y = 254, one occurrence: entry 255 -> 0xFF
  picture.setPixel(156, 99, {5, 5, 5});  // x + y = 255, one occurrence: entry 0 -> key byte
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(picture));
  key.RebuildKeyMaterial();
  EXPECT_EQ(key.KeyTable1[7], 255);
  EXPECT_EQ(key.KeyTable2[8], 255);
  EXPECT_EQ(key.KeyTable3[6], 255);

  // Every entry of an absent value was 0 and received a key byte, in value order, red, green,
  // blue. Replay the stream from a fresh rebuild to check the order.
  KeyMaterial replay;
  replay.DeriveKeyMaterial(shared(picture));
  replay.SeedGenerator(static_cast<std::int32_t>(replay.digest.sumRG),
                       static_cast<std::int32_t>(replay.digest.sumBG));
  replay.SeedRand(replay.digest.sumRGB);
  replay.FillSelectorTable();
  replay.RefillBitPool();
  EXPECT_EQ(key.KeyTable1[0], replay.NextKeyByte());
  EXPECT_EQ(key.KeyTable2[0], replay.NextKeyByte());
  EXPECT_EQ(key.KeyTable3[0], replay.NextKeyByte());
  EXPECT_EQ(key.KeyTable1[1], replay.NextKeyByte());
}

TEST(KeyRuns, RebuildIsRepeatableAndFollowsTheLatestKeyPicture) {
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(randomPicture(50, 70, 11)));
  key.RebuildKeyMaterial();
  const KeyMaterial first = key;
  for (int i = 0; i < 1000; ++i) key.NextKeyByte();
  key.RebuildKeyMaterial();
  EXPECT_EQ(key.KeyTable1, first.KeyTable1);
  EXPECT_EQ(key.KeyTable2, first.KeyTable2);
  EXPECT_EQ(key.KeyTable3, first.KeyTable3);
  EXPECT_EQ(key.BitPool, first.BitPool);
  EXPECT_EQ(key.SelectorTable, first.SelectorTable);
  EXPECT_EQ(key.streamPos, first.streamPos);
  EXPECT_EQ(key.randState, first.randState);

  key.DeriveKeyMaterial(shared(randomPicture(50, 70, 12)));
  key.RebuildKeyMaterial();
  EXPECT_NE(key.KeyTable1, first.KeyTable1);
  EXPECT_NE(key.digest.sumRGB, first.digest.sumRGB);
}

}  // namespace
}  // namespace velmoor::keying
