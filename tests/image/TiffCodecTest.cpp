// TIFF: every variant decodes to the pixels ImageMagick sees, our files are uncompressed RGB,
// damaged files are refused. Round trips and ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include <algorithm>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

using testing::Kind;
using testing::Variant;

class TiffFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(TiffFixture, DecodesLikeImageMagick) {
  testing::checkFixture(codecs::tiff(), "tiff", ".tif", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TiffFixture,
    ::testing::Values(
        Variant{"rgb8-none", Kind::Truecolour, 24}, Variant{"rgb8-lzw", Kind::Truecolour, 24},
        Variant{"rgb8-zip", Kind::Truecolour, 24}, Variant{"rgb8-packbits", Kind::Truecolour, 24},
        Variant{"rgb8-jpeg", Kind::Truecolour, 24}, Variant{"rgb8-planar", Kind::Truecolour, 24},
        Variant{"rgb8-tiles-lzw", Kind::Truecolour, 24},
        Variant{"rgb8-tiles-planar", Kind::Truecolour, 24}, Variant{"rgb16", Kind::Truecolour, 24},
        Variant{"rgba8", Kind::Alpha, 24}, Variant{"rgba16", Kind::Alpha, 24},
        Variant{"cmyk8", Kind::Truecolour, 24}, Variant{"palette1", Kind::Palette, 1},
        Variant{"palette4", Kind::Palette, 4}, Variant{"palette8", Kind::Palette, 8},
        Variant{"grey1", Kind::Grey, 8}, Variant{"grey1-white", Kind::Grey, 8},
        Variant{"grey4", Kind::Grey, 8}, Variant{"grey8", Kind::Grey, 8},
        Variant{"grey8-white", Kind::Grey, 8}, Variant{"grey16", Kind::Grey, 8}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

TEST(TiffCodec, SavesUncompressedRgbWithAlphaAsExtraSample) {
  Image picture = testing::randomPicture(7, 5, 3);
  std::vector<std::uint8_t> alpha(35);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 7);
  picture.setAlpha(alpha);
  const auto bytes = codecs::tiff().encode(picture);
  const Image back = codecs::tiff().decode(bytes);
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_EQ(back.alpha(), alpha);

  // A palette picture is written as RGB too.
  const Image palette = codecs::tiff().decode(readBytes(fixturePath("tiff", "palette4.tif")));
  const Image promoted = codecs::tiff().decode(codecs::tiff().encode(palette));
  EXPECT_FALSE(promoted.hasPalette());
  EXPECT_EQ(testing::compareColours(promoted, palette), "");
}

TEST(TiffCodec, SavedFileIsUncompressed) {
  const Image picture = testing::randomPicture(97, 61, 11);
  const auto bytes = codecs::tiff().encode(picture);
  // Uncompressed 8-bit RGB: the pixel bytes appear verbatim, top row first.
  const auto top = picture.row(picture.height() - 1);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), top.begin(), top.end()), bytes.end());
}

TEST(TiffCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::tiff(),
                                 readBytes(fixturePath("tiff", "rgb8-tiles-lzw.tif")));
}

TEST(TiffCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.tif", "bad-truncated-lzw.tif", "bad-directory.tif"})
    EXPECT_THROW(codecs::tiff().decode(readBytes(fixturePath("tiff", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("tiff", "rgb8-tiles-lzw.tif"));
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{8}, good.size() / 2})
    EXPECT_THROW(codecs::tiff().decode(std::span(good).first(size)), CodecError) << size;
}

TEST(TiffCodec, RefusesAbsurdDimensions) {
  // Little-endian header, one directory of 1,000,000 x 1,000,000 RGB pixels.
  std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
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
  entry(256, 4, 1000000);  // width
  entry(257, 4, 1000000);  // height
  entry(262, 3, 2);        // RGB
  entry(273, 4, 8);        // strip offset
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  testing::expectRefusal(codecs::tiff(), bytes, "too large");
}

TEST(TiffCodec, SniffsBothByteOrders) {
  const std::vector<std::uint8_t> intel = {'I', 'I', 42, 0}, motorola = {'M', 'M', 0, 42},
                                  other = {'I', 'I', 0, 42};
  EXPECT_TRUE(codecs::tiff().sniff(intel));
  EXPECT_TRUE(codecs::tiff().sniff(motorola));
  EXPECT_FALSE(codecs::tiff().sniff(other));
}

}  // namespace
}  // namespace velmoor::image
