// SPDX-License-Identifier: GPL-3.0-or-later
// The seal key follows exactly what the key derivation reads of a key picture: nothing less, so
// that changing the picture changes the key, and nothing more, so that every key picture that
// yields the same key material yields the same seal key.
#include <gtest/gtest.h>

#include <set>

#include "keying/KeyMaterial.h"
#include "keying/SealKey.h"
#include "support/TestPictures.h"

namespace velmoor::keying {
namespace {

using image::Colour;
using image::Image;

TEST(SealKey, ChangesWithEveryChannelOfEveryPixelAndWithTheSize) {
  const Image picture = testing::randomPicture(5, 3, 7);
  std::set<std::array<std::uint8_t, kSealKeyLength>> keys = {deriveSealKey(picture).bytes};
  for (std::uint32_t y = 0; y < picture.height(); ++y)
    for (std::uint32_t x = 0; x < picture.width(); ++x)
      for (std::uint8_t Colour::*channel : {&Colour::red, &Colour::green, &Colour::blue}) {
        Image changed = picture;
        Colour c = changed.pixel(x, y);
        c.*channel ^= 1;
        changed.setPixel(x, y, c);
        EXPECT_TRUE(keys.insert(deriveSealKey(changed).bytes).second) << x << "," << y;
      }
  // The same bytes in rows of another length.
  for (const auto& [w, h] : {std::pair{3u, 5u}, {15u, 1u}}) {
    Image reshaped = Image::truecolour(w, h);
    std::ranges::copy(picture.truecolourPixels(), reshaped.truecolourPixels().begin());
    EXPECT_TRUE(keys.insert(deriveSealKey(reshaped).bytes).second) << w << "x" << h;
  }
}

// The digest reads the colour outside the picture only when width and height differ; the seal key
// must take it exactly then, or equal key material could come with unequal seal keys.
TEST(SealKey, TakesTheOutsideColourExactlyWhenTheDigestReadsIt) {
  for (const auto& [w, h] : {std::pair{6u, 6u}, {7u, 4u}, {4u, 7u}}) {
    Image a = testing::randomPicture(w, h, 11);
    Image b = a;
    a.setTransparentColour(Colour{1, 2, 3});
    b.setTransparentColour(Colour{1, 2, 4});
    KeyMaterial keyA, keyB;
    keyA.DeriveKeyMaterial(testing::shared(a));
    keyB.DeriveKeyMaterial(testing::shared(b));
    const bool sameDigest = keyA.digest.sumRGB == keyB.digest.sumRGB;
    EXPECT_EQ(sameDigest, w == h) << w << "x" << h;
    EXPECT_EQ(deriveSealKey(a).bytes == deriveSealKey(b).bytes, sameDigest) << w << "x" << h;
  }
}

TEST(SealKey, PalettePictureGivesTheKeyOfItsTruecolourForm) {
  std::vector<Colour> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(i),
                       static_cast<std::uint8_t>(255 - i)});
  Image paletted = Image::paletted(9, 5, palette, 4);
  for (std::uint32_t y = 0; y < 5; ++y)
    for (std::uint32_t x = 0; x < 9; ++x) paletted.setIndex(x, y, (x * 7 + y * 3) % 16);
  Image truecolour = paletted;
  truecolour.promoteToTruecolour();
  EXPECT_EQ(deriveSealKey(paletted).bytes, deriveSealKey(truecolour).bytes);
}

}  // namespace
}  // namespace velmoor::keying
