// Targa: every image type, depth and row order decodes to what ImageMagick sees.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::Kind;
using testing::Variant;

class TgaFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(TgaFixture, DecodesLikeImageMagick) {
  testing::checkFixture(codecs::tga(), "tga", ".tga", GetParam());
  EXPECT_TRUE(codecs::tga().sniff(testing::readBytes(
      testing::fixturePath("tga", std::string(GetParam().file) + ".tga"))));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TgaFixture,
    ::testing::Values(Variant{"tga8-map", Kind::Palette}, Variant{"tga8-map-rle", Kind::Palette},
                      Variant{"tga8-grey", Kind::Grey}, Variant{"tga8-grey-rle", Kind::Grey},
                      Variant{"tga16", Kind::Truecolour}, Variant{"tga24", Kind::Truecolour},
                      Variant{"tga24-rle", Kind::Truecolour},
                      Variant{"tga24-netpbm-rle", Kind::Truecolour},
                      Variant{"tga24-topdown-rle", Kind::Truecolour},
                      Variant{"tga24-righttoleft", Kind::Truecolour},
                      Variant{"tga32-alpha", Kind::Alpha}, Variant{"tga32-alpha-rle", Kind::Alpha}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

TEST(TgaCodec, KeepsAlphaThroughASave) {
  Image picture = testing::randomPicture(6, 4, 3);
  std::vector<std::uint8_t> alpha(24, 200);
  alpha[5] = 0;
  picture.setAlpha(alpha);
  const Image back = codecs::tga().decode(codecs::tga().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_EQ(back.alpha(), alpha);
}

TEST(TgaCodec, SniffOnlyAcceptsPlausibleHeaders) {
  std::vector<std::uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
  EXPECT_TRUE(codecs::tga().sniff(header));
  for (auto [at, value] : {std::pair{1, 2}, {2, 4}, {2, 0}, {16, 13}, {12, 0}}) {
    auto bad = header;
    bad[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    EXPECT_FALSE(codecs::tga().sniff(bad)) << at << "=" << value;
  }
  EXPECT_FALSE(codecs::tga().sniff(std::vector<std::uint8_t>(header.begin(), header.end() - 1)));
}

}  // namespace
}  // namespace velmoor::image
