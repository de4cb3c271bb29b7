// GIF: palette files keep their palette, several images compose onto the screen, 24-bit
// pictures survive as tiles with local colour tables, damaged files are refused. Round trips and
// ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

using testing::Kind;
using testing::Variant;

class GifFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(GifFixture, DecodesLikeImageMagick) {
  testing::checkFixture(codecs::gif(), "gif", ".gif", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, GifFixture,
    ::testing::Values(Variant{"palette1", Kind::Palette, 1}, Variant{"palette4", Kind::Palette, 4},
                      Variant{"palette8", Kind::Palette, 8},
                      Variant{"palette8-interlaced", Kind::Palette, 8},
                      // ImageMagick writes black into the transparent entry.
                      Variant{"transparent", Kind::Palette, 4, Colour{0, 0, 0}},
                      // A second image with its own table, partly transparent, over the first.
                      Variant{"layered", Kind::Truecolour, 24},
                      // An image larger than the logical screen is cut to the screen.
                      Variant{"screen-smaller", Kind::Palette, 8}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

TEST(GifCodec, TilesHoldAllTheirColoursInLocalTables) {
  // 255 different colours in one full tile, and a second tile of one colour.
  Image picture = Image::truecolour(18, 15);
  for (std::uint32_t y = 0; y < 15; ++y)
    for (std::uint32_t x = 0; x < 18; ++x) {
      const auto n = static_cast<std::uint8_t>(y * 17 + x);
      picture.setPixel(
          x, y, x == 17 ? Colour{1, 2, 3} : Colour{n, static_cast<std::uint8_t>(255 - n), 7});
    }
  const Image back = codecs::gif().decode(codecs::gif().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_FALSE(back.hasPalette());
}

TEST(GifCodec, PalettePictureStaysOnePaletteImage) {
  const Image palette = codecs::gif().decode(readBytes(fixturePath("gif", "palette4.gif")));
  const Image back = codecs::gif().decode(codecs::gif().encode(palette));
  ASSERT_TRUE(back.hasPalette());
  EXPECT_EQ(testing::compareColours(back, palette), "");
}

TEST(GifCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::gif(), readBytes(fixturePath("gif", "layered.gif")));
}

TEST(GifCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.gif", "bad-lzw-size.gif"})
    EXPECT_THROW(codecs::gif().decode(readBytes(fixturePath("gif", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("gif", "layered.gif"));
  for (std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{13}, good.size() - 2})
    EXPECT_THROW(codecs::gif().decode(std::span(good).first(size)), CodecError) << size;
}

TEST(GifCodec, SniffsBothVersions) {
  const std::vector<std::uint8_t> v87 = {'G', 'I', 'F', '8', '7', 'a'},
                                  v89 = {'G', 'I', 'F', '8', '9', 'a'},
                                  other = {'G', 'I', 'F', '8', '8', 'a'};
  EXPECT_TRUE(codecs::gif().sniff(v87));
  EXPECT_TRUE(codecs::gif().sniff(v89));
  EXPECT_FALSE(codecs::gif().sniff(other));
}

}  // namespace
}  // namespace velmoor::image
