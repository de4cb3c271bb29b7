// JPEG: grey, colour, CMYK and progressive files decode to the pixels ImageMagick sees; JPEG is
// never written; damaged files are refused.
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

struct JpegFixture {
  const char* name;
  bool grey;
};

void PrintTo(const JpegFixture& f, std::ostream* os) { *os << f.name; }

class JpegFixtureTest : public ::testing::TestWithParam<JpegFixture> {};

TEST_P(JpegFixtureTest, DecodesLikeImageMagick) {
  const JpegFixture& f = GetParam();
  const std::string name = f.name;
  const Image image = codecs::jpeg().decode(readBytes(fixturePath("jpeg", name + ".jpg")));
  EXPECT_EQ(compareWithReference(image, readReferencePpm(fixturePath("jpeg", name + ".ppm"))), "");
  EXPECT_EQ(image.hasPalette(), f.grey);
  EXPECT_EQ(image.isGrayScale(), f.grey);
  EXPECT_TRUE(image.alpha().empty());
  EXPECT_FALSE(image.transparentColour());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, JpegFixtureTest,
    ::testing::Values(JpegFixture{"colour", false}, JpegFixture{"colour444", false},
                      JpegFixture{"progressive", false}, JpegFixture{"grey", true},
                      JpegFixture{"grey-progressive", true}, JpegFixture{"cmyk", false}),
    [](const auto& testCase) { return testing::testNameOf(testCase.param.name); });

TEST(JpegCodec, IsNeverWritten) {
  EXPECT_FALSE(codecs::jpeg().canEncode());
  EXPECT_THROW(codecs::jpeg().encode(testing::randomPicture(4, 4, 1)), CodecError);
}

TEST(JpegCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::jpeg(), readBytes(fixturePath("jpeg", "progressive.jpg")));
}

TEST(JpegCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.jpg", "bad-headers.jpg"})
    EXPECT_THROW(codecs::jpeg().decode(readBytes(fixturePath("jpeg", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("jpeg", "progressive.jpg"));
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{20}, good.size() / 2})
    EXPECT_THROW(codecs::jpeg().decode(std::span(good).first(size)), CodecError) << size;
}

TEST(JpegCodec, RefusesAbsurdDimensionsBeforeDecoding) {
  // Start of frame claiming 60000 x 60000 pixels, then the file ends.
  auto bytes = readBytes(fixturePath("jpeg", "grey.jpg"));
  const std::uint8_t marker[] = {0xff, 0xc0};
  const auto sof = std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(sof, bytes.end());
  const auto at = static_cast<std::size_t>(sof - bytes.begin());
  bytes[at + 5] = 0xea;  // height 0xea60
  bytes[at + 6] = 0x60;
  bytes[at + 7] = 0xea;  // width 0xea60
  bytes[at + 8] = 0x60;
  try {
    codecs::jpeg().decode(bytes);
    FAIL() << "decoded";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

TEST(JpegCodec, SniffsStartOfImage) {
  const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0}, other = {0xff, 0xd8, 0x00};
  EXPECT_TRUE(codecs::jpeg().sniff(jpeg));
  EXPECT_FALSE(codecs::jpeg().sniff(other));
}

}  // namespace
}  // namespace velmoor::image
