// SPDX-License-Identifier: GPL-3.0-or-later
// GIF: palette files keep their palette, 24-bit pictures survive as tiles with local colour
// tables, damaged files are refused. Fixtures (several images composed onto the screen among
// them): FixtureFilesTest; round trips and ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

TEST(GifCodec, TilesHoldAllTheirColoursInLocalTables) {
  // 255 different colours in one full tile, and a second tile of one colour.
  Image picture = Image::truecolour(18, 15);
  for (std::uint32_t y = 0; y < 15; ++y)
    for (std::uint32_t x = 0; x < 18; ++x) {
      const auto n = static_cast<std::uint8_t>(y * 17 + x);
      picture.setPixel(
          x, y, x == 17 ? Colour{1, 2, 3} : Colour{n, static_cast<std::uint8_t>(255 - n), 7});
    }
  const Image back = codecs::kGif.decode(codecs::kGif.encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_FALSE(back.hasPalette());
}

TEST(GifCodec, PalettePictureStaysOnePaletteImage) {
  const Image palette = codecs::kGif.decode(readBytes(fixturePath("gif", "palette4.gif")));
  const Image back = codecs::kGif.decode(codecs::kGif.encode(palette));
  ASSERT_TRUE(back.hasPalette());
  EXPECT_EQ(testing::compareColours(back, palette), "");
}

TEST(GifCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::kGif, readBytes(fixturePath("gif", "layered.gif")));
}

TEST(GifCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.gif", "bad-lzw-size.gif"})
    EXPECT_THROW(codecs::kGif.decode(readBytes(fixturePath("gif", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("gif", "layered.gif"));
  for (std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{13}, good.size() - 2})
    EXPECT_THROW(codecs::kGif.decode(std::span(good).first(size)), CodecError) << size;
}

TEST(GifCodec, SniffsBothVersions) {
  const std::vector<std::uint8_t> v87 = {'G', 'I', 'F', '8', '7', 'a'},
                                  v89 = {'G', 'I', 'F', '8', '9', 'a'},
                                  other = {'G', 'I', 'F', '8', '8', 'a'};
  EXPECT_TRUE(codecs::kGif.sniff(v87));
  EXPECT_TRUE(codecs::kGif.sniff(v89));
  EXPECT_FALSE(codecs::kGif.sniff(other));
}

}  // namespace
}  // namespace velmoor::image
