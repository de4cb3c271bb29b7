// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG 2000: either codec reads both forms and the sniff tells them apart; grey survives a save.
// Fixtures: FixtureFilesTest; round trips and alpha: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

// Either codec reads either form; the sniff tells them apart.
TEST(Jpeg2000Codec, SniffTellsFilesFromCodeStreams) {
  for (const char* name : {"jp2-rgb.jp2", "jp2-grey.jp2", "jp2-lossy.jp2", "jp2-alpha.jp2",
                           "j2k-rgb.j2k", "j2k-12bit.j2k"}) {
    const auto bytes = testing::readBytes(testing::fixturePath("jp2", name));
    const bool codeStream = std::string(name).ends_with(".j2k");
    EXPECT_EQ(codecs::kJp2.sniff(bytes), !codeStream) << name;
    EXPECT_EQ(codecs::kJpc.sniff(bytes), codeStream) << name;
    EXPECT_EQ(testing::compareColours(codecs::kJp2.decode(bytes), codecs::kJpc.decode(bytes)), "")
        << name;
  }
}

TEST(Jpeg2000Codec, KeepsGreyThroughASave) {
  const Image grey =
      codecs::kJp2.decode(testing::readBytes(testing::fixturePath("jp2", "jp2-grey.jp2")));
  EXPECT_EQ(testing::compareColours(codecs::kJp2.decode(codecs::kJp2.encode(grey)), grey), "");
  EXPECT_TRUE(codecs::kJp2.decode(codecs::kJp2.encode(grey)).isGrayScale());
}

// A flat picture codes to empty code-blocks, a file of a few hundred bytes whatever its size: it
// is no short file, and loads. Mid-grey leaves nothing at all to code, black only the low band.
TEST(Jpeg2000Codec, LoadsFlatPicturesThatCodeToAlmostNothing) {
  for (const std::uint8_t level : {std::uint8_t{128}, std::uint8_t{0}}) {
    Image flat = Image::truecolour(1024, 1024);
    for (std::uint32_t y = 0; y < flat.height(); ++y) std::ranges::fill(flat.row(y), level);
    for (const Codec* codec : {&codecs::kJpc, &codecs::kJp2}) {
      const std::vector<std::uint8_t> file = codec->encode(flat);
      EXPECT_LT(file.size(), 1024u) << codec->id;
      EXPECT_EQ(testing::compareColours(codec->decode(file), flat), "") << codec->id;
    }
  }
}

}  // namespace
}  // namespace velmoor::image
