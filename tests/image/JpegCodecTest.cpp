// JPEG: grey, colour, CMYK and progressive files decode to the pixels ImageMagick sees; JPEG is
// never written; damaged files are refused.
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

class JpegFixture : public ::testing::TestWithParam<Variant> {};

TEST_P(JpegFixture, DecodesLikeImageMagick) {
  testing::checkFixture(codecs::jpeg(), "jpeg", ".jpg", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, JpegFixture,
    ::testing::Values(Variant{"colour", Kind::Truecolour}, Variant{"colour444", Kind::Truecolour},
                      Variant{"progressive", Kind::Truecolour}, Variant{"grey", Kind::Grey},
                      Variant{"grey-progressive", Kind::Grey}, Variant{"cmyk", Kind::Truecolour}),
    [](const auto& p) { return testing::testNameOf(p.param.file); });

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
  testing::expectRefusal(codecs::jpeg(), bytes, "too large");
}

TEST(JpegCodec, SniffsStartOfImage) {
  const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0}, other = {0xff, 0xd8, 0x00};
  EXPECT_TRUE(codecs::jpeg().sniff(jpeg));
  EXPECT_FALSE(codecs::jpeg().sniff(other));
}

}  // namespace
}  // namespace velmoor::image
