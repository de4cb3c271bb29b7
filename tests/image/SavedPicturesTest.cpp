// SPDX-License-Identifier: GPL-3.0-or-later
// Every save format of the registry: a 24-bit picture comes back with every R, G, B value and
// without a palette, palette pictures keep their colours, alpha stays where the format holds it,
// and ImageMagick reads our file to the same pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include "CodecTestSupport.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

namespace velmoor::image {
namespace {

// Every format the program writes.
std::vector<const Codec*> savedFormats() {
  std::vector<const Codec*> formats;
  for (const Codec* codec : registeredCodecs())
    if (codec->canEncode) formats.push_back(codec);
  return formats;
}

// 24-bit pictures are saved as palette tiles: ImageMagick must flatten them, and a picture that
// fits in one tile reads back as a palette picture.
bool savesPaletteTiles(const Codec& codec) { return codec.code == FormatCode::Gif; }

// The formats whose files hold an alpha channel beside the colours.
bool keepsAlpha(const Codec& codec) {
  const FormatCode withAlpha[] = {FormatCode::Bmp, FormatCode::Png, FormatCode::Tiff,
                                  FormatCode::Tga, FormatCode::Jp2, FormatCode::Jpc};
  return std::find(std::begin(withAlpha), std::end(withAlpha), codec.code) != std::end(withAlpha);
}

class SavedPicture : public ::testing::TestWithParam<const Codec*> {};

TEST_P(SavedPicture, RoundTripKeepsEveryColourValue) {
  const Codec& codec = *GetParam();
  // 17x15 is one full GIF tile, 18x16 spills one column and one row into further tiles.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1},   {3, 2},   {2, 3},  {17, 15},
                                                           {18, 16}, {97, 61}, {64, 1}, {3000, 40}};
  for (auto [w, h] : sizes) {
    const Image picture = testing::randomPicture(w, h, w * 1000 + h);
    const Image back = codec.decode(codec.encode(picture));
    EXPECT_EQ(testing::compareColours(back, picture), "") << w << "x" << h;
    if (!savesPaletteTiles(codec)) {
      EXPECT_FALSE(back.hasPalette()) << w << "x" << h;
    }
    EXPECT_TRUE(codec.sniff(codec.encode(picture))) << w << "x" << h;
  }
}

TEST_P(SavedPicture, PalettePicturesKeepTheirColours) {
  const Codec& codec = *GetParam();
  Image picture = Image::paletted(9, 5, {{255, 0, 0}, {0, 128, 7}, {1, 2, 3}});
  for (std::uint32_t y = 0; y < 5; ++y)
    for (std::uint32_t x = 0; x < 9; ++x)
      picture.setIndex(x, y, static_cast<std::uint8_t>((x + y) % 3));
  EXPECT_EQ(testing::compareColours(codec.decode(codec.encode(picture)), picture), "");
}

// Alpha is kept by the formats whose files hold it, and dropped by the others; the colours stay.
TEST_P(SavedPicture, AlphaIsKeptWhereTheFormatHoldsIt) {
  const Codec& codec = *GetParam();
  Image picture = testing::randomPicture(7, 5, 3);
  std::vector<std::uint8_t> alpha(35);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 7);
  picture.setAlpha(alpha);
  const Image back = codec.decode(codec.encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_EQ(back.alpha(), keepsAlpha(codec) ? alpha : std::vector<std::uint8_t>());
}

// What the verified save relies on: a written file compares equal to its picture, and a single
// lowest bit or the size changed is found.
TEST_P(SavedPicture, AFileIsComparedWithThePictureItShows) {
  const Codec& codec = *GetParam();
  const testing::TempFolder folder;
  const auto file = folder / "saved";
  Image picture = testing::randomPicture(97, 61, 5);
  testing::writeBytes(file, codec.encode(picture));
  EXPECT_EQ(compareWithFile(picture, file, codec.code), std::nullopt);

  Colour changed = picture.pixel(50, 60);
  changed.blue ^= 1;
  picture.setPixel(50, 60, changed);
  EXPECT_NE(compareWithFile(picture, file, codec.code), std::nullopt);
  EXPECT_NE(compareWithFile(testing::randomPicture(97, 60, 5), file, codec.code), std::nullopt);
}

TEST_P(SavedPicture, ImageMagickReadsTheSamePixels) {
  if (!testing::haveImageMagick()) GTEST_SKIP() << "/usr/bin/convert missing";
  const Codec& codec = *GetParam();
  for (const Image& picture :
       {testing::randomPicture(37, 23, 99), testing::randomPicture(97, 61, 11)}) {
    const auto seen = testing::decodeWithImageMagick(
        codec.encode(picture), std::string(codec.extensions.front()), savesPaletteTiles(codec));
    ASSERT_TRUE(seen) << "ImageMagick refused our file";
    EXPECT_EQ(testing::compareWithReference(picture, *seen), "")
        << picture.width() << "x" << picture.height();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedPicture, ::testing::ValuesIn(savedFormats()),
                         [](const auto& p) { return std::string(p.param->id); });

}  // namespace
}  // namespace velmoor::image
