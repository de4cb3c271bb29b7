// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG: never written; damaged files and absurd sizes are refused. Fixtures (grey, colour, CMYK,
// progressive): FixtureFilesTest.
#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"
#include "support/JpegFiles.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

TEST(JpegCodec, IsNeverWritten) {
  EXPECT_FALSE(codecs::kJpeg.canEncode);
  EXPECT_THROW(codecs::kJpeg.encode(testing::randomPicture(4, 4, 1)), CodecError);
}

TEST(JpegCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::kJpeg, readBytes(fixturePath("jpeg", "progressive.jpg")));
}

TEST(JpegCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.jpg", "bad-headers.jpg"})
    EXPECT_THROW(codecs::kJpeg.decode(readBytes(fixturePath("jpeg", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("jpeg", "progressive.jpg"));
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{20}, good.size() / 2})
    EXPECT_THROW(codecs::kJpeg.decode(std::span(good).first(size)), CodecError) << size;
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
  testing::expectRefusal(codecs::kJpeg, bytes, "too large");
}

// A grey JPEG, every row one level: row y of `height`, counted from the top, at y * 255 / height.
std::vector<std::uint8_t> greyRamp(JDIMENSION width, JDIMENSION height) {
  Image ramp = Image::truecolour(width, height);
  for (JDIMENSION top = 0; top < height; ++top)
    std::ranges::fill(ramp.row(height - 1 - top), static_cast<std::uint8_t>(top * 255 / height));
  testing::JpegRecipe recipe;
  recipe.grey = true;
  recipe.quality = 100;
  return testing::makeJpeg(ramp, recipe);
}

// Rows are decoded a band at a time (2 MiB here, in two bands): each lands in its place, and a
// file that ends within the second band is refused rather than padded.
TEST(JpegCodec, PlacesEveryBandsRowsAndRefusesAFileEndingInOne) {
  const JDIMENSION width = 2048, height = 1024;
  const auto file = greyRamp(width, height);
  const Image picture = codecs::kJpeg.decode(file);
  ASSERT_EQ(picture.height(), height);
  for (JDIMENSION top = 0; top < height; top += 7) {
    const int expected = static_cast<int>(top * 255 / height);
    for (JDIMENSION x : {JDIMENSION{0}, width / 2, width - 1})
      EXPECT_NEAR(picture.pixel(x, height - 1 - top).red, expected, 2) << "row " << top;
  }
  EXPECT_THROW(codecs::kJpeg.decode(std::span(file).first(file.size() * 3 / 4)), CodecError);
}

TEST(JpegCodec, SniffsStartOfImage) {
  const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0}, other = {0xff, 0xd8, 0x00};
  EXPECT_TRUE(codecs::kJpeg.sniff(jpeg));
  EXPECT_FALSE(codecs::kJpeg.sniff(other));
}

}  // namespace
}  // namespace velmoor::image
