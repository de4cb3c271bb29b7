// SPDX-License-Identifier: GPL-3.0-or-later
// Capacity, bit placement across row ends, and reading back what was embedded.
#include <gtest/gtest.h>

#include <random>

#include "carrier/CarrierLayout.h"
#include "support/TestPictures.h"

namespace velmoor::carrier {
namespace {

using image::Image;

// Checks that a picture's capacity and the place of each stored byte stay as record writing and
// reading need them. Byte i lies in group i / 3, eight pixels in raster order, and in the red,
// green or blue channel by i % 3; pixel k of the group carries bit k as that channel's lowest bit.
// The tests write to pictures, then look at the pixels directly or read the bytes back. The
// expected capacities are three bytes per eight pixels less 21, so 100x100 gives 3750 - 21 = 3729.
TEST(Capacity, MatchesTheKnownFiguresAndNeverOverflows) {
  const struct {
    std::int64_t w, h;
    std::int32_t bytes;
  } cases[] = {{90, 1, 12},        {100, 100, 3729},    {640, 480, 115179},
               {800, 600, 179979}, {1024, 768, 294891}, {2048, 1536, 1179627}};
  for (const auto& c : cases) EXPECT_EQ(ComputeCapacity(c.w, c.h), c.bytes) << c.w << "x" << c.h;
  EXPECT_EQ(ComputeCapacity(100000, 100000), INT32_MAX);
  // 2^32 pixels: a 32-bit product would wrap to 0.
  EXPECT_EQ(ComputeCapacity(65536, 65536), 1610612715);
}

TEST(Bits, SpreadAndGatherAreInverseAndTouchOnlyBitZero) {
  // Both ends of the range and odd and even neighbours are here, so a change that carried into bit
  // 1 or wrapped past 0 or 255 would show.
  const std::array<std::uint8_t, 8> values = {0, 1, 2, 3, 254, 255, 128, 77};
  for (const int b : {0, 1, 0x96, 0xFF}) {
    const auto spread = SpreadBits(static_cast<std::uint8_t>(b), values);
    EXPECT_EQ(GatherBits(spread), b);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(spread[k] & 0xFE, values[k] & 0xFE);
  }
}

// Which pixels and channels differ between two pictures, as (x, y) of changed pixels.
std::vector<std::pair<int, int>> changedPixels(const Image& a, const Image& b) {
  std::vector<std::pair<int, int>> changed;
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x) {
      const auto p = a.pixel(x, y), q = b.pixel(x, y);
      // Checked at every pixel, listed or not, so a calling test also fails when a write disturbs
      // the upper seven bits.
      EXPECT_EQ(p.red & 0xFE, q.red & 0xFE);
      EXPECT_EQ(p.green & 0xFE, q.green & 0xFE);
      EXPECT_EQ(p.blue & 0xFE, q.blue & 0xFE);
      // A written pixel whose bits already matched is not listed, so callers can bound where
      // changes lie but cannot count the pixels written.
      if (!(p == q)) changed.emplace_back(x, y);
    }
  return changed;
}

TEST(EmbedRecord, EmptyMessageTouchesOnlyTheFirstFortyPixelsAndLeavesTheMarkerBits) {
  const Image before = testing::randomPicture(100, 10, 3);
  Image after = before;
  std::vector<std::uint8_t> cipher(15);
  for (std::size_t i = 0; i < cipher.size(); ++i) cipher[i] = static_cast<std::uint8_t>(~i);
  cipher[14] = 65;
  EmbedRecord(after, cipher);
  for (const auto& [x, y] : changedPixels(before, after)) {
    EXPECT_EQ(y, 0);
    EXPECT_LT(x, 40);
  }
  // 65 is 0x41: bits 0 and 6 are set, lowest bit first. Byte 14 is the blue byte of group 4, which
  // starts at pixel 4 * 8 = 32.
  const int marker[] = {1, 0, 0, 0, 0, 0, 1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(after.pixel(32 + k, 0).blue & 1, marker[k]);
  std::vector<std::uint8_t> back(15);
  ReadCarrierBytes(after, 0, back);
  EXPECT_EQ(back, cipher);
}

TEST(EmbedRecord, APartialLastGroupKeepsItsOtherChannels) {
  const Image before = testing::randomPicture(90, 3, 9);
  // Byte 15 is red and byte 16 green in group 5, pixels 40 to 47, so neither length reaches the
  // blue channel there.
  for (const std::size_t length : {16u, 17u}) {
    Image after = before;
    std::vector<std::uint8_t> cipher(length, 0xFF);
    EmbedRecord(after, cipher);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(after.pixel(40 + k, 0).red & 1, 1);
      EXPECT_EQ(after.pixel(40 + k, 0).green,
                length == 17 ? (before.pixel(40 + k, 0).green | 1) : before.pixel(40 + k, 0).green);
      EXPECT_EQ(after.pixel(40 + k, 0).blue, before.pixel(40 + k, 0).blue);
    }
    EXPECT_EQ(after.pixel(48, 0), before.pixel(48, 0));
  }
}

TEST(EmbedRecord, GroupsRunAcrossRowEnds) {
  // Width 100: group 12 is x = 96..99 of row 0, then x = 0..3 of row 1.
  Image picture = testing::solidPicture(100, 3, {0, 0, 0});
  std::vector<std::uint8_t> cipher(39, 0);
  cipher[36] = 0xFF;  // group 12, red
  EmbedRecord(picture, cipher);
  for (int x = 96; x < 100; ++x) EXPECT_EQ(picture.pixel(x, 0).red, 1) << x;
  for (int x = 0; x < 4; ++x) EXPECT_EQ(picture.pixel(x, 1).red, 1) << x;
  EXPECT_EQ(picture.pixel(4, 1).red, 0);

  // Width 96 holds exactly 12 groups a row: byte 36 goes to x = 0..7 of row 1.
  Image exact = testing::solidPicture(96, 3, {0, 0, 0});
  std::vector<std::uint8_t> tail(37, 0);
  tail[36] = 0xFF;
  EmbedRecord(exact, tail);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(exact.pixel(x, 1).red, 1);
  EXPECT_EQ(exact.pixel(8, 1).red, 0);
  std::vector<std::uint8_t> back(1);
  ReadCarrierBytes(exact, 36, back);
  EXPECT_EQ(back[0], 0xFF);
}

TEST(EmbedRecord, TheLargestAcceptedRecordFitsTheSmallestCarrier) {
  // 90 x 1: capacity 12, so 11 message bytes, a record of 26 bytes in 9 of 11 usable groups.
  const Image before = testing::randomPicture(90, 1, 2);
  Image after = before;
  std::mt19937 random(5);
  std::vector<std::uint8_t> cipher(ComputeCapacity(90, 1) - 1 + 15);
  for (auto& b : cipher) b = static_cast<std::uint8_t>(random());
  EmbedRecord(after, cipher);
  std::vector<std::uint8_t> back(cipher.size());
  ReadCarrierBytes(after, 0, back);
  EXPECT_EQ(back, cipher);
  // 26 bytes need nine groups, the last holding only two bytes, and 9 * 8 = 72 pixels.
  for (const auto& [x, y] : changedPixels(before, after)) EXPECT_LT(x, 72);
}

// Bytes written from any position, across row ends, read back; a palette holding every
// lowest-bit variant of its colours takes them exactly as its truecolour form does.
TEST(WriteCarrierBytes, WritesFromAnyPositionInPaletteAndTruecolourPictures) {
  // The three bits of v choose the lowest bits of red, green and blue: v = 5 gives (101, 50, 201).
  // With an entry missing, some written pixel could have no exact colour.
  std::vector<image::Colour> palette;
  for (int v = 0; v < 8; ++v)
    palette.push_back({static_cast<std::uint8_t>(100 + (v & 1)),
                       static_cast<std::uint8_t>(50 + (v >> 1 & 1)),
                       static_cast<std::uint8_t>(200 + (v >> 2 & 1))});
  Image paletted = Image::paletted(91, 3, palette);
  Image truecolour = paletted;
  truecolour.promoteToTruecolour();
  std::mt19937 random(12);
  std::vector<std::uint8_t> bytes(95);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // Byte 5 is the blue byte of group 1, so writing starts inside a group and must keep the red and
  // green bits there.
  writeCarrierBytes(paletted, 5, bytes);
  writeCarrierBytes(truecolour, 5, bytes);
  for (const Image* picture : {&paletted, &truecolour}) {
    std::vector<std::uint8_t> around(bytes.size() + 2);
    ReadCarrierBytes(*picture, 4, around);
    EXPECT_EQ(around.front(), 0);  // byte 4 keeps the bits it had
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), around.begin() + 1));
    EXPECT_EQ(around.back(), 0);
  }
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 91; ++x) EXPECT_EQ(paletted.pixel(x, y), truecolour.pixel(x, y));
}

TEST(ReadCarrierBytes, PalettePicturesReadLikeTheirTruecolourForm) {
  // Entries 1 and 3 share the lowest bits 1, 0, 1 in different colours, so the bits must come from
  // the colour and not from the index.
  Image palette = Image::paletted(91, 3, {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {255, 254, 3}});
  std::mt19937 random(8);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 91; ++x)
      palette.setIndex(x, y, static_cast<std::uint8_t>(random() % 4));
  Image truecolour = palette;
  truecolour.promoteToTruecolour();
  // 100 bytes from byte 5 run to byte 104, past the 102 bytes that 273 pixels offer, so both forms
  // must also agree beyond the end.
  std::vector<std::uint8_t> fromPalette(100), fromTruecolour(100);
  ReadCarrierBytes(palette, 5, fromPalette);
  ReadCarrierBytes(truecolour, 5, fromTruecolour);
  EXPECT_EQ(fromPalette, fromTruecolour);
}

TEST(ReadCarrierBytes, GroupsPastTheLastUsableOneReadAsZero) {
  // In white every lowest bit is 1, so a zero cannot come from a pixel. Taking in the spare pixels
  // 88 and 89 would make byte 33 read as 3.
  const Image picture = testing::solidPicture(90, 1, {255, 255, 255});
  std::vector<std::uint8_t> bytes(40);
  ReadCarrierBytes(picture, 0, bytes);
  // 90 pixels: groups 0..10 usable (33 bytes), the rest reads as 0.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(bytes[i], 0xFF) << i;
  for (int i = 33; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

}  // namespace
}  // namespace velmoor::carrier
