// SPDX-License-Identifier: GPL-3.0-or-later
// Every fixture of every format, written by other tools (tests/fixtures/make-*-fixtures.sh): it
// decodes to the pixels of its reference (NAME.ppm beside it) in the form listed here, recognition
// by content finds its format, and cut-off and scribbled-over copies of it give an error or a
// picture, never a crash. A registered format without fixtures fails here.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

namespace velmoor::image {
namespace {

// What a fixture must load as, beyond its colours. GreyAlpha is a grey-scale palette with alpha.
enum class Kind { Truecolour, Palette, Grey, Bilevel, Alpha, GreyAlpha };

struct Variant {
  const char* file;  // without extension
  Kind kind;
  std::optional<int> bitsPerPixel = std::nullopt;    // checked only when given
  std::optional<Colour> transparent = std::nullopt;  // the colour that must be transparent
};

// The fixtures of one format: where they lie and what each must load as.
struct FormatFixtures {
  FormatCode code;
  const char* folder;
  const char* extension;
  std::vector<Variant> variants;
};

const FormatFixtures kFixtures[] = {
    // References by ImageMagick.
    {FormatCode::Bmp,
     "bmp",
     ".bmp",
     {{"bmp1", Kind::Bilevel},
      {"bmp4", Kind::Palette},
      {"bmp4-rle", Kind::Palette},
      {"bmp8", Kind::Palette},
      {"bmp8-rle", Kind::Palette},
      {"bmp8-grey", Kind::Grey},
      {"bmp8-os2", Kind::Palette},
      {"bmp16-555", Kind::Truecolour},
      {"bmp16-565", Kind::Truecolour},
      {"bmp16-bitfields", Kind::Truecolour},
      {"bmp24", Kind::Truecolour},
      {"bmp24-v5", Kind::Truecolour},
      {"bmp24-os2", Kind::Truecolour},
      {"bmp24-topdown", Kind::Truecolour},
      {"bmp32-rgb", Kind::Truecolour},
      {"bmp32-alpha", Kind::Alpha}}},
    // References by ImageMagick.
    {FormatCode::Gif,
     "gif",
     ".gif",
     {{"palette1", Kind::Palette, 1},
      {"palette4", Kind::Palette, 4},
      {"palette8", Kind::Palette, 8},
      {"palette8-interlaced", Kind::Palette, 8},
      // ImageMagick writes black into the transparent entry.
      {"transparent", Kind::Palette, 4, Colour{0, 0, 0}},
      // A second image with its own table, partly transparent, over the first.
      {"layered", Kind::Truecolour, 24},
      // An image larger than the logical screen is cut to the screen.
      {"screen-smaller", Kind::Palette, 8}}},
    // References by ImageMagick.
    {FormatCode::Jpeg,
     "jpeg",
     ".jpg",
     {{"colour", Kind::Truecolour},
      {"colour444", Kind::Truecolour},
      {"progressive", Kind::Truecolour},
      {"grey", Kind::Grey},
      {"grey-progressive", Kind::Grey},
      {"cmyk", Kind::Truecolour}}},
    // References by ImageMagick.
    {FormatCode::Png,
     "png",
     ".png",
     {{"rgb8", Kind::Truecolour, 24},
      {"rgb16", Kind::Truecolour, 24},
      {"rgb8-interlaced", Kind::Truecolour, 24},
      {"rgba8", Kind::Alpha, 24},
      {"rgba16", Kind::Alpha, 24},
      {"rgba16-interlaced", Kind::Alpha, 24},
      {"palette2", Kind::Palette, 1},
      {"palette4", Kind::Palette, 4},
      {"palette16", Kind::Palette, 4},
      {"palette16-interlaced", Kind::Palette, 4},
      {"palette256", Kind::Palette, 8},
      {"grey1", Kind::Grey, 8},
      {"grey2", Kind::Grey, 8},
      {"grey4", Kind::Grey, 8},
      {"grey8", Kind::Grey, 8},
      {"grey16", Kind::Grey, 8},
      {"grey-alpha8", Kind::GreyAlpha, 8},
      {"grey-alpha16", Kind::GreyAlpha, 8},
      {"palette-trns", Kind::Palette, 4, Colour{0xc0, 0x80, 0x00}},
      {"grey16-trns", Kind::Grey, 8, Colour{0x80, 0x80, 0x80}},
      {"rgb8-trns", Kind::Truecolour, 24, Colour{0x20, 0x40, 0x60}}}},
    // References by ImageMagick.
    {FormatCode::Tiff,
     "tiff",
     ".tif",
     {{"rgb8-none", Kind::Truecolour, 24},
      {"rgb8-lzw", Kind::Truecolour, 24},
      {"rgb8-zip", Kind::Truecolour, 24},
      {"rgb8-packbits", Kind::Truecolour, 24},
      {"rgb8-jpeg", Kind::Truecolour, 24},
      {"rgb8-planar", Kind::Truecolour, 24},
      {"rgb8-tiles-lzw", Kind::Truecolour, 24},
      {"rgb8-tiles-planar", Kind::Truecolour, 24},
      {"rgb16", Kind::Truecolour, 24},
      {"rgba8", Kind::Alpha, 24},
      {"rgba16", Kind::Alpha, 24},
      {"cmyk8", Kind::Truecolour, 24},
      {"palette1", Kind::Palette, 1},
      {"palette4", Kind::Palette, 4},
      {"palette8", Kind::Palette, 8},
      {"grey1", Kind::Grey, 8},
      {"grey1-white", Kind::Grey, 8},
      {"grey4", Kind::Grey, 8},
      {"grey8", Kind::Grey, 8},
      {"grey8-white", Kind::Grey, 8},
      {"grey16", Kind::Grey, 8}}},
    // References by ImageMagick.
    {FormatCode::Tga,
     "tga",
     ".tga",
     {{"tga8-map", Kind::Palette},
      {"tga8-map-rle", Kind::Palette},
      {"tga8-grey", Kind::Grey},
      {"tga8-grey-rle", Kind::Grey},
      {"tga16", Kind::Truecolour},
      {"tga24", Kind::Truecolour},
      {"tga24-rle", Kind::Truecolour},
      {"tga24-netpbm-rle", Kind::Truecolour},
      {"tga24-topdown-rle", Kind::Truecolour},
      {"tga24-righttoleft", Kind::Truecolour},
      {"tga32-alpha", Kind::Alpha},
      {"tga32-alpha-rle", Kind::Alpha}}},
    // References by ImageMagick, by netpbm for 1 bit.
    {FormatCode::Pcx,
     "pcx",
     ".pcx",
     {{"pcx1", Kind::Bilevel},
      {"pcx4-packed", Kind::Palette},
      {"pcx4-planes", Kind::Palette},
      {"pcx8", Kind::Palette},
      {"pcx8-netpbm", Kind::Palette},
      {"pcx8-grey", Kind::Grey},
      {"pcx24", Kind::Truecolour},
      {"pcx24-netpbm", Kind::Truecolour},
      {"pcx24-raw", Kind::Truecolour}}},
    // References by opj_decompress; JP2 files and bare code streams share one folder.
    {FormatCode::Jp2,
     "jp2",
     ".jp2",
     {{"jp2-rgb", Kind::Truecolour},
      {"jp2-grey", Kind::Grey},
      {"jp2-lossy", Kind::Truecolour},
      {"jp2-alpha", Kind::Alpha}}},
    {FormatCode::Jpc,
     "jp2",
     ".j2k",
     {{"j2k-rgb", Kind::Truecolour},
      {"j2k-12bit", Kind::Truecolour},
      {"j2k-tiles", Kind::Truecolour}}},
    // References by netpbm.
    {FormatCode::Pnm,
     "pnm",
     ".pnm",
     {{"p1", Kind::Bilevel},
      {"p1-packed", Kind::Bilevel},
      {"p4", Kind::Bilevel},
      {"p2-maxval1000", Kind::Grey},
      {"p5", Kind::Grey},
      {"p5-maxval65535", Kind::Grey},
      {"p3-maxval15", Kind::Truecolour},
      {"p6", Kind::Truecolour},
      {"p6-comments", Kind::Truecolour},
      {"p6-maxval100", Kind::Truecolour},
      {"p6-maxval4095", Kind::Truecolour},
      {"p6-maxval65535", Kind::Truecolour},
      {"p7-rgb", Kind::Truecolour}}},
    // References by netpbm.
    {FormatCode::Ras,
     "ras",
     ".ras",
     {{"ras1", Kind::Bilevel},
      {"ras8-grey", Kind::Grey},
      {"ras8-map", Kind::Palette},
      {"ras8-map-rle", Kind::Palette},
      {"ras24", Kind::Truecolour},
      {"ras24-rle", Kind::Truecolour},
      {"ras24-rgb", Kind::Truecolour},
      {"ras32-rle", Kind::Truecolour}}},
};

const FormatFixtures* fixturesOf(FormatCode code) {
  for (const FormatFixtures& fixtures : kFixtures)
    if (fixtures.code == code) return &fixtures;
  return nullptr;
}

struct Fixture {
  const FormatFixtures* format;
  Variant variant;

  std::filesystem::path path(const std::string& extension) const {
    return testing::fixturePath(format->folder, variant.file + extension);
  }
};

void PrintTo(const Fixture& fixture, std::ostream* os) {
  *os << fixture.format->folder << '/' << fixture.variant.file << fixture.format->extension;
}

std::vector<Fixture> everyFixture() {
  std::vector<Fixture> fixtures;
  for (const FormatFixtures& format : kFixtures)
    for (const Variant& variant : format.variants) fixtures.push_back({&format, variant});
  return fixtures;
}

class FixtureFile : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureFile, MatchesItsReferenceAndIsRecognised) {
  const Fixture& fixture = GetParam();
  const Codec& codec = *findCodec(fixture.format->code);
  const auto bytes = testing::readBytes(fixture.path(fixture.format->extension));
  const Image image = codec.decode(bytes);
  EXPECT_EQ(testing::compareWithReference(image, testing::readReferencePpm(fixture.path(".ppm"))),
            "");
  const Kind kind = fixture.variant.kind;
  const bool grey = kind == Kind::Grey || kind == Kind::GreyAlpha;
  const bool paletted = grey || kind == Kind::Palette || kind == Kind::Bilevel;
  EXPECT_EQ(image.hasPalette(), paletted);
  EXPECT_EQ(image.isGrayScale(), grey);
  EXPECT_EQ(image.alpha().empty(), kind != Kind::Alpha && kind != Kind::GreyAlpha);
  EXPECT_EQ(image.transparentColour(), fixture.variant.transparent);
  if (fixture.variant.bitsPerPixel) {
    EXPECT_EQ(image.bitsPerPixel(), *fixture.variant.bitsPerPixel);
  }
  if (kind == Kind::Bilevel) {
    EXPECT_EQ(image.palette(), (std::vector<Colour>{{0, 0, 0}, {255, 255, 255}}));
  }

  // Files written by other programs, in every variant, compare equal to what they decode to.
  EXPECT_EQ(compareWithFile(image, fixture.path(fixture.format->extension), codec.code),
            std::nullopt);

  EXPECT_TRUE(codec.sniff(bytes));
  const LoadResult recognised = decodeImage(bytes, FormatCode::Unknown);
  ASSERT_TRUE(recognised.image) << recognised.error;
  EXPECT_EQ(recognised.image->sourceFormat(), codec.code);
}

INSTANTIATE_TEST_SUITE_P(Formats, FixtureFile, ::testing::ValuesIn(everyFixture()),
                         [](const auto& p) {
                           return testing::testNameOf(std::string(p.param.format->folder) + "_" +
                                                      p.param.variant.file);
                         });

class DamagedFiles : public ::testing::TestWithParam<const Codec*> {};

TEST_P(DamagedFiles, GiveAnErrorOrAPictureNeverACrash) {
  const FormatFixtures* fixtures = fixturesOf(GetParam()->code);
  ASSERT_NE(fixtures, nullptr) << "every format has fixtures";
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::fixturePath(fixtures->folder, ""))) {
    if (entry.path().extension() != fixtures->extension) continue;
    SCOPED_TRACE(entry.path().filename().string());
    testing::expectDamageIsHandled(*GetParam(), testing::readBytes(entry.path()));
    ++files;
  }
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFiles, ::testing::ValuesIn(registeredCodecs()),
                         [](const auto& p) { return std::string(p.param->id); });

}  // namespace
}  // namespace velmoor::image
