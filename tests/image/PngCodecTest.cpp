// PNG: every variant decodes to the pixels ImageMagick sees, our files round-trip exactly and
// open elsewhere, damaged files are refused.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::compareWithReference;
using testing::fixturePath;
using testing::readBytes;
using testing::readReferencePpm;

enum class Kind { Palette, Grey, Truecolour };

struct PngFixture {
  const char* name;
  Kind kind;
  int bitsPerPixel;
  bool alpha;
  std::optional<Colour> transparent;
};

void PrintTo(const PngFixture& f, std::ostream* os) { *os << f.name; }

class PngFixtureTest : public ::testing::TestWithParam<PngFixture> {};

TEST_P(PngFixtureTest, DecodesLikeImageMagick) {
  const PngFixture& f = GetParam();
  const Image image =
      codecs::png().decode(readBytes(fixturePath("png", f.name + std::string(".png"))));
  EXPECT_EQ(compareWithReference(
                image, readReferencePpm(fixturePath("png", f.name + std::string(".ppm")))),
            "");
  EXPECT_EQ(image.hasPalette(), f.kind != Kind::Truecolour);
  EXPECT_EQ(image.isGrayScale(), f.kind == Kind::Grey);
  EXPECT_EQ(image.bitsPerPixel(), f.bitsPerPixel);
  EXPECT_EQ(!image.alpha().empty(), f.alpha);
  EXPECT_EQ(image.transparentColour(), f.transparent);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PngFixtureTest,
    ::testing::Values(PngFixture{"rgb8", Kind::Truecolour, 24, false, {}},
                      PngFixture{"rgb16", Kind::Truecolour, 24, false, {}},
                      PngFixture{"rgb8-interlaced", Kind::Truecolour, 24, false, {}},
                      PngFixture{"rgba8", Kind::Truecolour, 24, true, {}},
                      PngFixture{"rgba16", Kind::Truecolour, 24, true, {}},
                      PngFixture{"rgba16-interlaced", Kind::Truecolour, 24, true, {}},
                      PngFixture{"palette2", Kind::Palette, 1, false, {}},
                      PngFixture{"palette4", Kind::Palette, 4, false, {}},
                      PngFixture{"palette16", Kind::Palette, 4, false, {}},
                      PngFixture{"palette16-interlaced", Kind::Palette, 4, false, {}},
                      PngFixture{"palette256", Kind::Palette, 8, false, {}},
                      PngFixture{"grey1", Kind::Grey, 8, false, {}},
                      PngFixture{"grey2", Kind::Grey, 8, false, {}},
                      PngFixture{"grey4", Kind::Grey, 8, false, {}},
                      PngFixture{"grey8", Kind::Grey, 8, false, {}},
                      PngFixture{"grey16", Kind::Grey, 8, false, {}},
                      PngFixture{"grey-alpha8", Kind::Grey, 8, true, {}},
                      PngFixture{"grey-alpha16", Kind::Grey, 8, true, {}},
                      PngFixture{"palette-trns", Kind::Palette, 4, false, Colour{0xc0, 0x80, 0x00}},
                      PngFixture{"grey16-trns", Kind::Grey, 8, false, Colour{0x80, 0x80, 0x80}},
                      PngFixture{"rgb8-trns", Kind::Truecolour, 24, false,
                                 Colour{0x20, 0x40, 0x60}}),
    [](const auto& testCase) {
      std::string name = testCase.param.name;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

class PngRoundTripTest : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {
};

TEST_P(PngRoundTripTest, GivesBackEveryColour) {
  const auto [width, height] = GetParam();
  const Image picture = testing::randomPicture(width, height, width * 1000 + height);
  const Image back = codecs::png().decode(codecs::png().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_FALSE(back.hasPalette());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTripTest,
                         ::testing::Values(std::pair{1u, 1u}, std::pair{17u, 15u},
                                           std::pair{18u, 16u}, std::pair{97u, 61u}));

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

TEST(PngCodec, SavedFileDecodesIdenticallyInImageMagick) {
  if (!testing::haveImageMagick()) GTEST_SKIP() << "no /usr/bin/convert";
  const Image picture = testing::randomPicture(97, 61, 11);
  const auto reference = testing::decodeWithImageMagick(codecs::png().encode(picture), "png");
  ASSERT_TRUE(reference);
  EXPECT_EQ(compareWithReference(picture, *reference), "");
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
  try {
    codecs::png().decode(bytes);
    FAIL() << "decoded";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

TEST(PngCodec, SniffsTheSignatureOnly) {
  EXPECT_TRUE(codecs::png().sniff(readBytes(fixturePath("png", "grey1.png"))));
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_FALSE(codecs::png().sniff(gif));
}

}  // namespace
}  // namespace velmoor::image
