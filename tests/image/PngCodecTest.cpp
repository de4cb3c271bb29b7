// PNG: every variant decodes to the pixels ImageMagick sees, saving keeps alpha and palettes,
// damaged files are refused. Round trips and ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

using testing::Kind;
using testing::Variant;

class PngFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(PngFixture, DecodesLikeImageMagick) {
  testing::checkFixture(codecs::png(), "png", ".png", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PngFixture,
    ::testing::Values(
        Variant{"rgb8", Kind::Truecolour, 24}, Variant{"rgb16", Kind::Truecolour, 24},
        Variant{"rgb8-interlaced", Kind::Truecolour, 24}, Variant{"rgba8", Kind::Alpha, 24},
        Variant{"rgba16", Kind::Alpha, 24}, Variant{"rgba16-interlaced", Kind::Alpha, 24},
        Variant{"palette2", Kind::Palette, 1}, Variant{"palette4", Kind::Palette, 4},
        Variant{"palette16", Kind::Palette, 4}, Variant{"palette16-interlaced", Kind::Palette, 4},
        Variant{"palette256", Kind::Palette, 8}, Variant{"grey1", Kind::Grey, 8},
        Variant{"grey2", Kind::Grey, 8}, Variant{"grey4", Kind::Grey, 8},
        Variant{"grey8", Kind::Grey, 8}, Variant{"grey16", Kind::Grey, 8},
        Variant{"grey-alpha8", Kind::GreyAlpha, 8}, Variant{"grey-alpha16", Kind::GreyAlpha, 8},
        Variant{"palette-trns", Kind::Palette, 4, Colour{0xc0, 0x80, 0x00}},
        Variant{"grey16-trns", Kind::Grey, 8, Colour{0x80, 0x80, 0x80}},
        Variant{"rgb8-trns", Kind::Truecolour, 24, Colour{0x20, 0x40, 0x60}}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

TEST(PngCodec, KeepsAlphaAndPaletteOnSave) {
  Image picture = testing::randomPicture(5, 4, 3);
  std::vector<std::uint8_t> alpha(20);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 13);
  picture.setAlpha(alpha);
  EXPECT_EQ(codecs::png().decode(codecs::png().encode(picture)).alpha(), alpha);

  const Image palette = codecs::png().decode(readBytes(fixturePath("png", "palette16.png")));
  const Image back = codecs::png().decode(codecs::png().encode(palette));
  EXPECT_TRUE(back.hasPalette());
  EXPECT_EQ(back.palette(), palette.palette());
  EXPECT_EQ(testing::compareColours(back, palette), "");
}

TEST(PngCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::png(),
                                 readBytes(fixturePath("png", "rgba16-interlaced.png")));
}

TEST(PngCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.png", "bad-crc.png"})
    EXPECT_THROW(codecs::png().decode(readBytes(fixturePath("png", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("png", "rgb8.png"));
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{33}, good.size() - 13})
    EXPECT_THROW(codecs::png().decode(std::span(good).first(size)), CodecError) << size;
}

TEST(PngCodec, RefusesAbsurdDimensionsBeforeAllocating) {
  // A header claiming 100000 x 100000 pixels, then the file ends.
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                     0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                     0,    1,   0x86, 0xa0, 8,    2,    0,    0,    0};
  const auto crc = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  const std::uint32_t sum = crc(bytes.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(sum >> shift));
  testing::expectRefusal(codecs::png(), bytes, "too large");
}

TEST(PngCodec, SniffsTheSignatureOnly) {
  EXPECT_TRUE(codecs::png().sniff(readBytes(fixturePath("png", "grey1.png"))));
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_FALSE(codecs::png().sniff(gif));
}

}  // namespace
}  // namespace velmoor::image
