// GIF: palette files keep their palette, several images compose onto the screen, 24-bit
// pictures survive as tiles with local colour tables, damaged files are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::compareWithReference;
using testing::fixturePath;
using testing::readBytes;
using testing::readReferencePpm;

// ImageMagick reads every tile of our GIFs as an image of its own; flattened onto the screen
// they give the picture it sees.
std::optional<testing::ReferencePicture> flattenWithImageMagick(
    const std::vector<std::uint8_t>& bytes) {
  char folderTemplate[] = "/tmp/velmoor-gif-XXXXXX";
  if (!::mkdtemp(folderTemplate)) return std::nullopt;
  const std::filesystem::path folder(folderTemplate);
  testing::writeBytes(folder / "tiles.gif", bytes);
  const std::string command =
      "/usr/bin/convert '" + (folder / "tiles.gif").string() +
      "' -flatten -alpha off -depth 8 'ppm:" + (folder / "flat.ppm").string() + "' 2>/dev/null";
  std::optional<testing::ReferencePicture> result;
  if (std::system(command.c_str()) == 0) result = readReferencePpm(folder / "flat.ppm");
  std::filesystem::remove_all(folder);
  return result;
}

struct GifFixture {
  const char* name;
  bool palette;
  int bitsPerPixel;
  std::optional<Colour> transparent;
};

void PrintTo(const GifFixture& f, std::ostream* os) { *os << f.name; }

class GifFixtureTest : public ::testing::TestWithParam<GifFixture> {};

TEST_P(GifFixtureTest, DecodesLikeImageMagick) {
  const GifFixture& f = GetParam();
  const std::string name = f.name;
  const Image image = codecs::gif().decode(readBytes(fixturePath("gif", name + ".gif")));
  EXPECT_EQ(compareWithReference(image, readReferencePpm(fixturePath("gif", name + ".ppm"))), "");
  EXPECT_EQ(image.hasPalette(), f.palette);
  EXPECT_EQ(image.bitsPerPixel(), f.bitsPerPixel);
  EXPECT_EQ(image.transparentColour(), f.transparent);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, GifFixtureTest,
    ::testing::Values(GifFixture{"palette1", true, 1, {}}, GifFixture{"palette4", true, 4, {}},
                      GifFixture{"palette8", true, 8, {}},
                      GifFixture{"palette8-interlaced", true, 8, {}},
                      // ImageMagick writes black into the transparent entry.
                      GifFixture{"transparent", true, 4, Colour{0, 0, 0}},
                      // A second image with its own table, partly transparent, over the first.
                      GifFixture{"layered", false, 24, {}},
                      // An image larger than the logical screen is cut to the screen.
                      GifFixture{"screen-smaller", true, 8, {}}),
    [](const auto& testCase) {
      std::string name = testCase.param.name;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

class GifRoundTripTest : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {
};

TEST_P(GifRoundTripTest, GivesBackEveryColourOfA24BitPicture) {
  const auto [width, height] = GetParam();
  const Image picture = testing::randomPicture(width, height, width * 1000 + height);
  const Image back = codecs::gif().decode(codecs::gif().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifRoundTripTest,
                         ::testing::Values(std::pair{1u, 1u}, std::pair{17u, 15u},
                                           std::pair{18u, 16u}, std::pair{97u, 61u}));

TEST(GifCodec, TilesHoldAllTheirColoursInLocalTables) {
  // 255 different colours in one full tile, and a second tile of one colour.
  Image picture = Image::truecolour(18, 15);
  for (std::uint32_t y = 0; y < 15; ++y)
    for (std::uint32_t x = 0; x < 18; ++x) {
      const auto n = static_cast<std::uint8_t>(y * 17 + x);
      picture.setPixel(
          x, y, x == 17 ? Colour{1, 2, 3} : Colour{n, static_cast<std::uint8_t>(255 - n), 7});
    }
  const Image back = codecs::gif().decode(codecs::gif().encode(picture));
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_FALSE(back.hasPalette());
}

TEST(GifCodec, PalettePictureStaysOnePaletteImage) {
  const Image palette = codecs::gif().decode(readBytes(fixturePath("gif", "palette4.gif")));
  const Image back = codecs::gif().decode(codecs::gif().encode(palette));
  ASSERT_TRUE(back.hasPalette());
  EXPECT_EQ(testing::compareColours(back, palette), "");
}

TEST(GifCodec, SavedFileDecodesIdenticallyInImageMagick) {
  if (!testing::haveImageMagick()) GTEST_SKIP() << "no /usr/bin/convert";
  const Image picture = testing::randomPicture(97, 61, 11);
  const auto reference = flattenWithImageMagick(codecs::gif().encode(picture));
  ASSERT_TRUE(reference);
  EXPECT_EQ(compareWithReference(picture, *reference), "");
}

TEST(GifCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::gif(), readBytes(fixturePath("gif", "layered.gif")));
}

TEST(GifCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.gif", "bad-lzw-size.gif"})
    EXPECT_THROW(codecs::gif().decode(readBytes(fixturePath("gif", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("gif", "layered.gif"));
  for (std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{13}, good.size() - 2})
    EXPECT_THROW(codecs::gif().decode(std::span(good).first(size)), CodecError) << size;
}

TEST(GifCodec, SniffsBothVersions) {
  const std::vector<std::uint8_t> v87 = {'G', 'I', 'F', '8', '7', 'a'},
                                  v89 = {'G', 'I', 'F', '8', '9', 'a'},
                                  other = {'G', 'I', 'F', '8', '8', 'a'};
  EXPECT_TRUE(codecs::gif().sniff(v87));
  EXPECT_TRUE(codecs::gif().sniff(v89));
  EXPECT_FALSE(codecs::gif().sniff(other));
}

}  // namespace
}  // namespace velmoor::image
