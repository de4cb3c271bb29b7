// TIFF: every variant decodes to the pixels ImageMagick sees, our files are uncompressed RGB
// that round-trip exactly and open elsewhere, damaged files are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::compareWithReference;
using testing::fixturePath;
using testing::readBytes;
using testing::readReferencePpm;

enum class Kind { Palette, Grey, Truecolour };

struct TiffFixture {
  const char* name;
  Kind kind;
  int bitsPerPixel;
  bool alpha;
};

void PrintTo(const TiffFixture& f, std::ostream* os) { *os << f.name; }

class TiffFixtureTest : public ::testing::TestWithParam<TiffFixture> {};

TEST_P(TiffFixtureTest, DecodesLikeImageMagick) {
  const TiffFixture& f = GetParam();
  const std::string name = f.name;
  const Image image = codecs::tiff().decode(readBytes(fixturePath("tiff", name + ".tif")));
  EXPECT_EQ(compareWithReference(image, readReferencePpm(fixturePath("tiff", name + ".ppm"))), "");
  EXPECT_EQ(image.hasPalette(), f.kind != Kind::Truecolour);
  EXPECT_EQ(image.isGrayScale(), f.kind == Kind::Grey);
  EXPECT_EQ(image.bitsPerPixel(), f.bitsPerPixel);
  EXPECT_EQ(!image.alpha().empty(), f.alpha);
  EXPECT_FALSE(image.transparentColour());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TiffFixtureTest,
    ::testing::Values(TiffFixture{"rgb8-none", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-lzw", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-zip", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-packbits", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-jpeg", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-planar", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-tiles-lzw", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb8-tiles-planar", Kind::Truecolour, 24, false},
                      TiffFixture{"rgb16", Kind::Truecolour, 24, false},
                      TiffFixture{"rgba8", Kind::Truecolour, 24, true},
                      TiffFixture{"rgba16", Kind::Truecolour, 24, true},
                      TiffFixture{"cmyk8", Kind::Truecolour, 24, false},
                      TiffFixture{"palette1", Kind::Palette, 1, false},
                      TiffFixture{"palette4", Kind::Palette, 4, false},
                      TiffFixture{"palette8", Kind::Palette, 8, false},
                      TiffFixture{"grey1", Kind::Grey, 8, false},
                      TiffFixture{"grey1-white", Kind::Grey, 8, false},
                      TiffFixture{"grey4", Kind::Grey, 8, false},
                      TiffFixture{"grey8", Kind::Grey, 8, false},
                      TiffFixture{"grey8-white", Kind::Grey, 8, false},
                      TiffFixture{"grey16", Kind::Grey, 8, false}),
    [](const auto& testCase) {
      std::string name = testCase.param.name;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

class TiffRoundTripTest : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {
};

TEST_P(TiffRoundTripTest, GivesBackEveryColour) {
  const auto [width, height] = GetParam();
  const Image picture = testing::randomPicture(width, height, width * 1000 + height);
  const Image back = codecs::tiff().decode(codecs::tiff().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TiffRoundTripTest,
                         ::testing::Values(std::pair{1u, 1u}, std::pair{17u, 15u},
                                           std::pair{18u, 16u}, std::pair{97u, 61u},
                                           std::pair{3000u, 40u}));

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

TEST(TiffCodec, SavedFileIsUncompressedAndDecodesIdenticallyInImageMagick) {
  if (!testing::haveImageMagick()) GTEST_SKIP() << "no /usr/bin/convert";
  const Image picture = testing::randomPicture(97, 61, 11);
  const auto bytes = codecs::tiff().encode(picture);
  const auto reference = testing::decodeWithImageMagick(bytes, "tif");
  ASSERT_TRUE(reference);
  EXPECT_EQ(compareWithReference(picture, *reference), "");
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
  try {
    codecs::tiff().decode(bytes);
    FAIL() << "decoded";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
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
