// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF: our files are uncompressed RGB, damaged files are refused. Fixtures: FixtureFilesTest;
// round trips, alpha and ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include <algorithm>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

TEST(TiffCodec, SavesPalettePicturesAsRgb) {
  const Image palette = codecs::kTiff.decode(readBytes(fixturePath("tiff", "palette4.tif")));
  const Image promoted = codecs::kTiff.decode(codecs::kTiff.encode(palette));
  EXPECT_FALSE(promoted.hasPalette());
  // Compared by colour, because the decoded copy has no palette indexes left to match.
  EXPECT_EQ(testing::compareColours(promoted, palette), "");
}

TEST(TiffCodec, SavedFileIsUncompressed) {
  const Image picture = testing::randomPicture(97, 61, 11);
  const auto bytes = codecs::kTiff.encode(picture);
  // Uncompressed 8-bit RGB: the pixel bytes appear verbatim, top row first.
  const auto top = picture.row(picture.height() - 1);
  // Rows count from the bottom, so height - 1 is the top one. Its 97 random pixels can hardly turn
  // up as one unbroken stretch in a compressed file.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), top.begin(), top.end()), bytes.end());
}

TEST(TiffCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::kTiff,
                                 readBytes(fixturePath("tiff", "rgb8-tiles-lzw.tif")));
}

TEST(TiffCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.tif", "bad-truncated-lzw.tif", "bad-directory.tif"})
    EXPECT_THROW(codecs::kTiff.decode(readBytes(fixturePath("tiff", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("tiff", "rgb8-tiles-lzw.tif"));
  // Four bytes hold the byte order and the 42 but no directory offset; eight hold the whole header
  // with nothing after it; half the file ends somewhere further in.
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{8}, good.size() / 2})
    EXPECT_THROW(codecs::kTiff.decode(std::span(good).first(size)), CodecError) << size;
}

// The file is only 62 bytes long yet claims 3,000,000,000,000 bytes of pixels. Expecting the words
// "too large" makes sure the size is what gets it refused, not the absent pixel data.
TEST(TiffCodec, RefusesAbsurdDimensions) {
  // Little-endian header, one directory of 1,000,000 x 1,000,000 RGB pixels.
  std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
  // Builds one 12-byte directory entry: tag, type, a count of 1, then the value, low byte first. A
  // 16-bit value (type 3) sits in the first two value bytes, so writing it as 32 bits gives the
  // same layout. The number of calls must match the 4 in the header above.
  const auto entry = [&bytes](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    const std::uint8_t e[12] = {static_cast<std::uint8_t>(tag),
                                static_cast<std::uint8_t>(tag >> 8),
                                static_cast<std::uint8_t>(type),
                                0,
                                1,
                                0,
                                0,
                                0,
                                static_cast<std::uint8_t>(value),
                                static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16),
                                static_cast<std::uint8_t>(value >> 24)};
    bytes.insert(bytes.end(), e, e + 12);
  };
  // TIFF wants entries in ascending tag order, so a new one has to go in its place.
  entry(256, 4, 1000000);  // width
  entry(257, 4, 1000000);  // height
  entry(262, 3, 2);        // RGB
  entry(273, 4, 8);        // strip offset
  // A next-directory offset of zero ends the chain.
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  testing::expectRefusal(codecs::kTiff, bytes, "too large");
}

TEST(TiffCodec, SniffsBothByteOrders) {
  const std::vector<std::uint8_t> intel = {'I', 'I', 42, 0}, motorola = {'M', 'M', 0, 42},
                                  other = {'I', 'I', 0, 42};
  EXPECT_TRUE(codecs::kTiff.sniff(intel));
  EXPECT_TRUE(codecs::kTiff.sniff(motorola));
  // "II" announces low byte first, so 0, 42 reads as 10752 instead of 42.
  EXPECT_FALSE(codecs::kTiff.sniff(other));
}

}  // namespace
}  // namespace velmoor::image
