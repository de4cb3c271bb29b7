// JPEG 2000: JP2 files and bare code streams decode to what opj_decompress sees.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::Kind;
using testing::Variant;

struct Jpeg2000Variant {
  Variant variant;
  const char* extension;
};

class Jpeg2000Fixture : public ::testing::TestWithParam<Jpeg2000Variant> {};

TEST_P(Jpeg2000Fixture, DecodesLikeOpenJpegsTools) {
  // Either codec reads either form; the sniff tells them apart.
  const auto& p = GetParam();
  const bool codeStream = std::string(p.extension) == ".j2k";
  testing::checkFixture(codeStream ? codecs::jpc() : codecs::jp2(), "jp2", p.extension, p.variant);
  const auto bytes =
      testing::readBytes(testing::fixturePath("jp2", std::string(p.variant.file) + p.extension));
  EXPECT_EQ(codecs::jp2().sniff(bytes), !codeStream);
  EXPECT_EQ(codecs::jpc().sniff(bytes), codeStream);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Jpeg2000Fixture,
    ::testing::Values(Jpeg2000Variant{{"jp2-rgb", Kind::Truecolour}, ".jp2"},
                      Jpeg2000Variant{{"j2k-rgb", Kind::Truecolour}, ".j2k"},
                      Jpeg2000Variant{{"jp2-grey", Kind::Grey}, ".jp2"},
                      Jpeg2000Variant{{"jp2-lossy", Kind::Truecolour}, ".jp2"},
                      Jpeg2000Variant{{"j2k-12bit", Kind::Truecolour}, ".j2k"},
                      Jpeg2000Variant{{"jp2-alpha", Kind::Alpha}, ".jp2"}),
    [](const auto& p) { return testing::testNameOf(p.param.variant.file); });

TEST(Jpeg2000Codec, KeepsGreyAndAlphaThroughASave) {
  Image picture = testing::randomPicture(5, 4, 8);
  std::vector<std::uint8_t> alpha(20);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 13);
  picture.setAlpha(alpha);
  for (const Codec* codec : {&codecs::jp2(), &codecs::jpc()}) {
    const Image back = codec->decode(codec->encode(picture));
    EXPECT_EQ(testing::compareColours(back, picture), "");
    EXPECT_EQ(back.alpha(), alpha);
  }
  const Image grey = codecs::jp2().decode(
      testing::readBytes(testing::fixturePath("jp2", "jp2-grey.jp2")));
  EXPECT_EQ(testing::compareColours(codecs::jp2().decode(codecs::jp2().encode(grey)), grey), "");
  EXPECT_TRUE(codecs::jp2().decode(codecs::jp2().encode(grey)).isGrayScale());
}

}  // namespace
}  // namespace velmoor::image
