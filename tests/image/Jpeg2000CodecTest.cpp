// JPEG 2000: either codec reads both forms and the sniff tells them apart; grey and alpha survive a
// save. Fixtures: FixtureFilesTest.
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

TEST(Jpeg2000Codec, KeepsGreyAndAlphaThroughASave) {
  Image picture = testing::randomPicture(5, 4, 8);
  std::vector<std::uint8_t> alpha(20);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 13);
  picture.setAlpha(alpha);
  for (const Codec* codec : {&codecs::kJp2, &codecs::kJpc}) {
    const Image back = codec->decode(codec->encode(picture));
    EXPECT_EQ(testing::compareColours(back, picture), "");
    EXPECT_EQ(back.alpha(), alpha);
  }
  const Image grey =
      codecs::kJp2.decode(testing::readBytes(testing::fixturePath("jp2", "jp2-grey.jp2")));
  EXPECT_EQ(testing::compareColours(codecs::kJp2.decode(codecs::kJp2.encode(grey)), grey), "");
  EXPECT_TRUE(codecs::kJp2.decode(codecs::kJp2.encode(grey)).isGrayScale());
}

}  // namespace
}  // namespace velmoor::image
