// SPDX-License-Identifier: GPL-3.0-or-later
// Bit pool and key stream: bit selection, bias, and the rhythm of refills.
#include <gtest/gtest.h>

#include "keying/KeyMaterial.h"
#include "support/TestPictures.h"

namespace velmoor::keying {
namespace {

using testing::randomPicture;
using testing::shared;

TEST(KeyStream, AssemblesEachByteFromEightSelectedPoolBits) {
  KeyMaterial key;
  key.BitPool.fill(0);
  key.BitPool[0] = 0x96;
  const std::int16_t selectors[] = {1, 2, 4, 7, 0, 3, 5, 6};
  std::copy(std::begin(selectors), std::end(selectors), key.SelectorTable.begin());
  key.streamPos = 0;
  EXPECT_EQ(key.NextKeyByte(), 15);
  EXPECT_EQ(key.streamPos, 8u);

  // Entry 255 is bit 7 of pool byte 31; pool byte 32 is never reached.
  key.BitPool[31] = 0x80;
  key.BitPool[32] = 0xFF;
  for (int k = 0; k < 8; ++k) key.SelectorTable[8 + k] = 255;
  EXPECT_EQ(key.NextKeyByte(), 255);
  key.BitPool[31] = 0x7F;
  key.streamPos = 8;
  EXPECT_EQ(key.NextKeyByte(), 0);
}

TEST(KeyStream, PoolBytesAreColourPlusBiasModulo256) {
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(testing::solidPicture(1, 1, {100, 7, 255})));
  key.BiasOffset = 200;
  key.RefillBitPool();
  for (int p = 0; p < kPoolPixels; ++p) {
    EXPECT_EQ(key.BitPool[3 * p], 44);
    EXPECT_EQ(key.BitPool[3 * p + 1], 207);
    EXPECT_EQ(key.BitPool[3 * p + 2], 199);
  }
  key.BiasOffset = -1;  // a refused key picture's offset acts as 255
  key.RefillBitPool();
  EXPECT_EQ(key.BitPool[0], 99);
}

TEST(KeyStream, RefillsEveryHundredBytesAndRenewsSelectorsEveryEightHundred) {
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(randomPicture(64, 64, 3)));
  key.RebuildKeyMaterial();
  // Start the count right after a refill, whatever the tables drew.
  key.RefillBitPool();
  key.FillSelectorTable();
  key.RefillBitPool();
  ASSERT_EQ(key.poolFills, 1);
  const auto selectors = key.SelectorTable;
  for (int i = 0; i < 100; ++i) key.NextKeyByte();
  EXPECT_EQ(key.poolFills, 1);
  EXPECT_EQ(key.streamPos, 800u);
  key.NextKeyByte();  // the 101st
  EXPECT_EQ(key.poolFills, 2);
  EXPECT_EQ(key.streamPos, 8u);
  for (int i = 101; i < 800; ++i) key.NextKeyByte();
  EXPECT_EQ(key.poolFills, 8);
  EXPECT_EQ(key.SelectorTable, selectors);
  key.NextKeyByte();  // the 801st finds eight pools used: new selectors first
  EXPECT_EQ(key.poolFills, 1);
  EXPECT_NE(key.SelectorTable, selectors);
}

TEST(KeyStream, OneByOneKeyFillsThePoolWithOnePixel) {
  KeyMaterial key;
  key.DeriveKeyMaterial(shared(testing::solidPicture(1, 1, {1, 2, 3})));
  key.RebuildKeyMaterial();
  for (int p = 0; p < kPoolPixels; ++p) {
    EXPECT_EQ(key.BitPool[3 * p], key.BitPool[0]);
    EXPECT_EQ(key.BitPool[3 * p + 1], key.BitPool[1]);
    EXPECT_EQ(key.BitPool[3 * p + 2], key.BitPool[2]);
  }
}

}  // namespace
}  // namespace velmoor::keying
