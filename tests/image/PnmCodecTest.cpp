// PNM: every kind and maxval decodes to what netpbm sees; grey and bitmap pictures keep their form.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::compareWithReference;
using testing::fixturePath;
using testing::readBytes;
using testing::readReferencePpm;

using testing::Kind;
using testing::Variant;

class PnmFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(PnmFixture, DecodesLikeNetpbm) {
  testing::checkFixture(codecs::pnm(), "pnm", ".pnm", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PnmFixture,
    ::testing::Values(Variant{"p1", Kind::Bilevel}, Variant{"p1-packed", Kind::Bilevel},
                      Variant{"p4", Kind::Bilevel}, Variant{"p2-maxval1000", Kind::Grey},
                      Variant{"p5", Kind::Grey}, Variant{"p5-maxval65535", Kind::Grey},
                      Variant{"p3-maxval15", Kind::Truecolour}, Variant{"p6", Kind::Truecolour},
                      Variant{"p6-comments", Kind::Truecolour},
                      Variant{"p6-maxval100", Kind::Truecolour},
                      Variant{"p6-maxval4095", Kind::Truecolour},
                      Variant{"p6-maxval65535", Kind::Truecolour},
                      Variant{"p7-rgb", Kind::Truecolour}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

Image decodeText(const std::string& text) {
  return codecs::pnm().decode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(PnmCodec, SamplesAreScaledByRoundingAndClampedAtMaxval) {
  // maxval 3: 0, 1, 2, 3 -> 0, 85, 170, 255; maxval 2: 1 -> 127.5 -> 128; 9 > maxval -> 255.
  const Image a = decodeText("P2 4 1 3 0 1 2 3");
  EXPECT_EQ(a.index(0, 0), 0);
  EXPECT_EQ(a.index(1, 0), 85);
  EXPECT_EQ(a.index(2, 0), 170);
  EXPECT_EQ(a.index(3, 0), 255);
  const Image b = decodeText("P3 2 1 2 1 1 1 9 0 2");
  EXPECT_EQ(b.pixel(0, 0), (Colour{128, 128, 128}));
  EXPECT_EQ(b.pixel(1, 0), (Colour{255, 0, 255}));
}

TEST(PnmCodec, GreyPicturesAreSavedAsGreyMaps) {
  Image grey = Image::paletted(3, 2, codecs::greyRamp());
  grey.setIndex(2, 1, 77);
  const auto bytes = codecs::pnm().encode(grey);
  EXPECT_EQ(bytes[1], '5');
  const Image back = codecs::pnm().decode(bytes);
  EXPECT_TRUE(back.isGrayScale());
  EXPECT_EQ(back.index(2, 1), 77);
}

TEST(PnmCodec, RefusesBadHeadersAndShortData) {
  for (const char* text : {"P6 0 5 255 ", "P6 5 0 255 ", "P6 3 1 0 ", "P6 3 1 65536 ",
                           "P6 99999999 99999999 255 ", "P6 2 2 255 abc", "P3 2 1 255 1 2 3 4",
                           "P7\nWIDTH 2\nHEIGHT 1\n", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 9\nMAXVAL 255\nENDHDR\n",
                           "P1 2 2 0 1 2 0", "P6 1 1 255"})
    EXPECT_THROW(decodeText(text), CodecError) << text;
}

}  // namespace
}  // namespace velmoor::image
