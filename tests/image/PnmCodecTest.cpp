// SPDX-License-Identifier: GPL-3.0-or-later
// PNM: samples scale by rounding, grey pictures are saved as grey maps, bad headers are refused.
// Fixtures of every kind and maxval: FixtureFilesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

// Runs small hand-written files through the PNM codec and checks the samples that come out. The
// text is handed to the decoder byte for byte, so header and samples can stand in one readable
// string. Grey results are read as palette indexes, colour results as pixels, and refusals are
// expected as CodecError.
Image decodeText(const std::string& text) {
  return codecs::kPnm.decode(std::vector<std::uint8_t>(text.begin(), text.end()));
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
  // One marked sample in the last column of row 1 shows a row flip or column shift, since the
  // index set elsewhere differs from 77.
  grey.setIndex(2, 1, 77);
  const auto bytes = codecs::kPnm.encode(grey);
  EXPECT_EQ(bytes[1], '5');
  const Image back = codecs::kPnm.decode(bytes);
  EXPECT_TRUE(back.isGrayScale());
  EXPECT_EQ(back.index(2, 1), 77);
}

TEST(PnmCodec, RefusesBadHeadersAndShortData) {
  // Among the short ones, "P6 2 2 255 abc" brings 3 of 12 bytes and the P3 text 4 of 6 samples;
  // the P1 text has a 2 where only 0 or 1 is a bit.
  for (const char* text : {"P6 0 5 255 ", "P6 5 0 255 ", "P6 3 1 0 ", "P6 3 1 65536 ",
                           "P6 99999999 99999999 255 ", "P6 2 2 255 abc", "P3 2 1 255 1 2 3 4",
                           "P7\nWIDTH 2\nHEIGHT 1\n", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 9\nMAXVAL 255\nENDHDR\n",
                           "P1 2 2 0 1 2 0", "P6 1 1 255"})
    EXPECT_THROW(decodeText(text), CodecError) << text;
}

}  // namespace
}  // namespace velmoor::image
