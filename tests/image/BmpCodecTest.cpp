// SPDX-License-Identifier: GPL-3.0-or-later
// BMP: grey pictures are saved with their palette; RLE runs past the row or picture are clipped;
// impossible headers are refused. Fixtures: FixtureFilesTest; saving: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

TEST(BmpCodec, SavesGreyPicturesAsGreyPalettes) {
  Image grey = Image::paletted(7, 2, codecs::greyRamp());
  grey.setIndex(3, 1, 200);
  const Image greyBack = codecs::kBmp.decode(codecs::kBmp.encode(grey));
  EXPECT_TRUE(greyBack.isGrayScale());
  EXPECT_EQ(greyBack.index(3, 1), 200);
}

TEST(BmpCodec, RleRunsPastTheRowOrPictureAreClipped) {
  // 2x2 RLE8: a run of 200 pixels, a delta far outside, an absolute run longer than the row.
  std::vector<std::uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
                                    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0};
  file.resize(54, 0);
  const std::vector<std::uint8_t> palette = {0, 0, 0, 0, 255, 255, 255, 0};
  file.insert(file.end(), palette.begin(), palette.end());
  const std::vector<std::uint8_t> rle = {200, 1, 0, 2, 250, 0, 0, 5, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1};
  file.insert(file.end(), rle.begin(), rle.end());
  const Image image = codecs::kBmp.decode(file);
  EXPECT_EQ(image.index(0, 0), 1);
  EXPECT_EQ(image.index(1, 0), 1);
  EXPECT_EQ(image.index(0, 1), 0);
}

TEST(BmpCodec, RefusesImpossibleHeaders) {
  auto withSize = [](std::int32_t w, std::int32_t h) {
    auto file = readBytes(fixturePath("bmp", "bmp24.bmp"));
    for (int i = 0; i < 4; ++i) {
      file[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i));
      file[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(h) >> (8 * i));
    }
    return file;
  };
  for (auto [w, h] : {std::pair{0, 30}, {40, 0}, {-40, 30}, {1 << 30, 1 << 30}, {40, 3000}})
    EXPECT_THROW(codecs::kBmp.decode(withSize(w, h)), CodecError) << w << "x" << h;
}

}  // namespace
}  // namespace velmoor::image
