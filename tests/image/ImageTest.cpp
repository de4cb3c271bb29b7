// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory picture: fallback colour, grey-scale rule, promotion, nearest palette entry.
#include <gtest/gtest.h>

#include "image/Image.h"

namespace velmoor::image {
namespace {

// Entry i is the grey of level i itself, not stretched to white: 16 entries run from 0 to 15. Past
// 256 entries the cast would wrap back to 0.
std::vector<Colour> greyPalette(int entries) {
  std::vector<Colour> p;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.push_back({v, v, v});
  }
  return p;
}

TEST(Image, ReadsOutsideFallBackToPixelZeroOrTheTransparentColour) {
  Image image = Image::truecolour(3, 2);
  image.setPixel(0, 0, {10, 20, 30});
  image.setPixel(2, 1, {1, 2, 3});
  EXPECT_EQ(image.pixel(2, 1), (Colour{1, 2, 3}));
  // With a size of 3 x 2, x = 3 and y = 2 are the first positions outside. No transparent colour
  // is set yet, so pixel (0, 0) answers.
  EXPECT_EQ(image.pixel(3, 0), (Colour{10, 20, 30}));
  EXPECT_EQ(image.pixel(0, 2), (Colour{10, 20, 30}));
  EXPECT_EQ(image.pixel(-1, 0), (Colour{10, 20, 30}));
  // From here the transparent colour answers for outside reads, while pixels inside keep their
  // own.
  image.setTransparentColour(Colour{7, 8, 9});
  EXPECT_EQ(image.pixel(5, 5), (Colour{7, 8, 9}));
  EXPECT_EQ(image.pixel(0, 0), (Colour{10, 20, 30}));
}

TEST(Image, WritesOutsideChangeNothing) {
  Image image = Image::truecolour(2, 2);
  image.setPixel(2, 0, {255, 255, 255});
  image.setPixel(0, -1, {255, 255, 255});
  // All four pixels are checked, so a stray write landing in a neighbouring row would show too.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(image.pixel(x, y), (Colour{}));
}

TEST(Image, GreyScaleOnlyForAnIdentityGreyPalette) {
  EXPECT_TRUE(Image::paletted(2, 2, greyPalette(256)).isGrayScale());
  EXPECT_TRUE(Image::paletted(2, 2, greyPalette(16), 4).isGrayScale());
  EXPECT_FALSE(Image::truecolour(2, 2).isGrayScale());
  // Black and white as entries 0 and 255 of a two-entry palette is not the identity.
  EXPECT_FALSE(Image::paletted(2, 2, {{0, 0, 0}, {255, 255, 255}}, 1).isGrayScale());
  auto tinted = greyPalette(256);
  // One channel of one entry is enough to lose the grey scale, though no pixel was set to use that
  // entry: the palette decides, not the pixels.
  tinted[200].blue = 201;
  EXPECT_FALSE(Image::paletted(2, 2, tinted).isGrayScale());
}

TEST(Image, PalettePixelsReadTheirEntryAndWritesTakeTheNearest) {
  Image image = Image::paletted(2, 1, {{0, 0, 0}, {200, 10, 10}, {10, 10, 200}});
  image.setIndex(1, 0, 2);
  EXPECT_EQ(image.pixel(1, 0), (Colour{10, 10, 200}));
  // Entry 1 differs by 10, 20 and 10, a squared distance of 600, against 37000 for entry 0 and
  // 72800 for entry 2.
  image.setPixel(0, 0, {190, 30, 0});
  EXPECT_EQ(image.index(0, 0), 1);
  image.promoteToTruecolour();
  EXPECT_FALSE(image.hasPalette());
  EXPECT_EQ(image.bitsPerPixel(), 24);
  // Promotion yields the entry's colour, not the {190, 30, 0} once asked for: a write to a palette
  // picture keeps only the index.
  EXPECT_EQ(image.pixel(0, 0), (Colour{200, 10, 10}));
  EXPECT_EQ(image.pixel(1, 0), (Colour{10, 10, 200}));
}

}  // namespace
}  // namespace velmoor::image
