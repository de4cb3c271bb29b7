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

}  // namespace
}  // namespace velmoor::image
