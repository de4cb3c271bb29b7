// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG coefficients read and written without pixels: a written file differs from its source only
// in the coefficients changed, keeps its tables, sampling, scan mode, restart interval and
// markers, and opens in other programs; damaged files are refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <tuple>

#include "CodecTestSupport.h"
#include "image/JpegCoefficients.h"
#include "image/codecs/Codecs.h"
#include "support/CommandOutput.h"
#include "support/JpegFiles.h"
#include "support/TempFolder.h"

namespace velmoor::image {
namespace {

using testing::JpegRecipe;

// Throws with the decoder's reason when a file is refused, so the test fails with that message
// instead of reading an empty result. A function that returns a value cannot use ASSERT for this.
JpegCoefficients decoded(const std::vector<std::uint8_t>& file) {
  CoefficientsResult result = decodeJpegCoefficients(file);
  if (!result.coefficients) throw std::runtime_error(result.error);
  // The move is spelled out because the value sits inside the result; a plain return would copy
  // the planes.
  return std::move(*result.coefficients);
}

// Failure is read from the error text rather than from empty bytes, and becomes an exception as in
// decoded().
std::vector<std::uint8_t> encoded(const JpegCoefficients& coefficients) {
  CoefficientsEncodeResult result = encodeJpegCoefficients(coefficients);
  if (!result.error.empty()) throw std::runtime_error(result.error);
  return result.bytes;
}

// Moves about one coefficient in fifty by +1 or -1, within the range, every component alike.
JpegCoefficients withSomeChanged(JpegCoefficients coefficients, std::uint32_t seed) {
  // A fixed seed gives the same sequence on each run, so a failing case can be repeated. The
  // argument is a copy, which leaves the caller's coefficients as the reference to compare with.
  std::mt19937 random(seed);
  for (CoefficientPlane& plane : coefficients.planes())
    for (std::int16_t& value : plane.coefficients) {
      if (random() % 50) continue;
      // At the least value the step must go up. At the greatest both halves are false, so it goes
      // down; in between a coin decides. A value picked here therefore differs from its source by
      // exactly one, which lets differences() count the picks.
      const bool up = value == kLeastCoefficient || (value != kGreatestCoefficient && random() % 2);
      value = static_cast<std::int16_t>(value + (up ? 1 : -1));
    }
  return coefficients;
}

// Everything but the coefficients and the file itself.
void expectSameHeaders(const JpegCoefficients& a, const JpegCoefficients& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  EXPECT_EQ(a.colourSpace(), b.colourSpace());
  EXPECT_EQ(a.isProgressive(), b.isProgressive());
  EXPECT_EQ(a.restartInterval(), b.restartInterval());
  EXPECT_EQ(a.markers(), b.markers());
  // ASSERT leaves this helper, not the calling test. It has to come before the loop, which indexes
  // b's planes by a's count.
  ASSERT_EQ(a.planes().size(), b.planes().size());
  for (std::size_t c = 0; c < a.planes().size(); ++c) {
    const CoefficientPlane &p = a.planes()[c], &q = b.planes()[c];
    EXPECT_EQ(p.widthInBlocks, q.widthInBlocks) << c;
    EXPECT_EQ(p.heightInBlocks, q.heightInBlocks) << c;
    EXPECT_EQ(p.horizontalSampling, q.horizontalSampling) << c;
    EXPECT_EQ(p.verticalSampling, q.verticalSampling) << c;
    EXPECT_EQ(p.quantization, q.quantization) << c;
  }
}

// How many coefficients differ, component by component summed.
std::size_t differences(const JpegCoefficients& a, const JpegCoefficients& b) {
  // The loops are bounded by a's sizes alone, so b needs at least as many planes and coefficients
  // as a; a surplus in b is not counted. Each comparison adds 0 or 1.
  std::size_t count = 0;
  for (std::size_t c = 0; c < a.planes().size(); ++c)
    for (std::size_t i = 0; i < a.planes()[c].coefficients.size(); ++i)
      count += a.planes()[c].coefficients[i] != b.planes()[c].coefficients[i];
  return count;
}

using RoundTripCase = std::tuple<int, std::string, bool>;  // quality, sampling, progressive

class JpegCoefficientsRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Takes a file through decoding, a small change, encoding and decoding again. The headers must
// come back equal and the coefficients must carry exactly the change made in between.
TEST_P(JpegCoefficientsRoundTrip, OnlyTheChangedCoefficientsDiffer) {
  const auto& [quality, sampling, progressive] = GetParam();
  JpegRecipe recipe = testing::withSampling({}, sampling);
  recipe.quality = quality;
  recipe.progressive = progressive;
  const auto source = testing::makeJpeg(testing::fixturePhoto("chelsea"), recipe);
  const JpegCoefficients original = decoded(source);
  EXPECT_EQ(original.isProgressive(), progressive);
  ASSERT_EQ(original.planes().size(), sampling == "grey" ? 1u : 3u);
  // Luma sampling relative to chroma: 1 for 444, and 2 for 420 and 422, where grey is unset. With
  // recipe.grey set the sum is 2 - 1 = 1, as a lone plane has nothing to be sampled against.
  EXPECT_EQ(original.planes()[0].horizontalSampling, sampling == "444" ? 1 : 2 - recipe.grey);

  const JpegCoefficients changed = withSomeChanged(original, 7);
  const std::size_t moved = differences(original, changed);
  // Without enough moved coefficients the comparisons below could pass on a writer that ignores
  // changes.
  ASSERT_GT(moved, 100u);
  const JpegCoefficients reread = decoded(encoded(changed));
  expectSameHeaders(original, reread);
  // The two counts complement each other: zero against the changed set shows that nothing was lost
  // or added, and the same count as before against the original shows that the edits really
  // reached the file.
  EXPECT_EQ(differences(changed, reread), 0u);
  EXPECT_EQ(differences(original, reread), moved);
}

// Four qualities, four samplings and two scan modes make 32 cases. Quality 100 has the finest
// quantization, and so the largest coefficients.
INSTANTIATE_TEST_SUITE_P(QualitiesSamplingsAndScans, JpegCoefficientsRoundTrip,
                         ::testing::Combine(::testing::Values(50, 75, 95, 100),
                                            ::testing::Values("420", "422", "444", "grey"),
                                            ::testing::Bool()),
                         [](const auto& test) {
                           // Builds names such as q75_420_progressive. GoogleTest wants them
                           // unique and made of letters, digits and underscores.
                           return "q" + std::to_string(std::get<0>(test.param)) + "_" +
                                  std::get<1>(test.param) +
                                  (std::get<2>(test.param) ? "_progressive" : "_baseline");
                         });

// Payload of text, one zero byte, then padding that counts up by 7 modulo 256, so that a shifted
// or shortened copy compares unequal. "Exif" with 3000 bytes of padding gives 4 + 1 + 3000 = 3005
// bytes.
JpegMarker marker(std::uint8_t code, const std::string& text, std::size_t padding = 0) {
  JpegMarker m{code, {text.begin(), text.end()}};
  m.data.push_back(0);
  for (std::size_t i = 0; i < padding; ++i) m.data.push_back(static_cast<std::uint8_t>(i * 7));
  return m;
}

TEST(JpegCoefficients, KeepsMarkersAndRestartInterval) {
  JpegRecipe recipe;
  recipe.restartInterval = 5;
  // Two markers share the code 0xE1 with another between them, so merging by code or sorting would
  // show in the comparison of the lists.
  recipe.markers = {marker(0xE1, "Exif", 3000), marker(0xE2, "ICC_PROFILE", 600),
                    marker(0xE1, "http://ns.adobe.com/xap/1.0/", 40), marker(0xFE, "a comment")};
  const auto source = testing::makeJpeg(testing::fixturePhoto("coffee"), recipe);
  const JpegCoefficients original = decoded(source);
  // Four markers come from the recipe and one from the JPEG writer itself.
  ASSERT_EQ(original.markers().size(), 5u);  // JFIF first
  EXPECT_EQ(original.markers()[0].code, 0xE0);
  EXPECT_EQ(original.restartInterval(), 5u);
  const JpegCoefficients reread = decoded(encoded(withSomeChanged(original, 3)));
  expectSameHeaders(original, reread);
}

// libjpeg's own files: with the standard's Huffman tables, rewritten byte for byte; arithmetic
// coding stays arithmetic.
TEST(JpegCoefficients, RewritesFilesOfTheStandardTablesAsTheyWere) {
  JpegRecipe recipe;
  recipe.markers = {marker(0xE1, "Exif", 100)};
  const auto source = testing::makeJpeg(testing::fixturePhoto("astronaut"), recipe);
  EXPECT_EQ(encoded(decoded(source)), source);
  recipe.arithmetic = true;
  const auto arithmetic = testing::makeJpeg(testing::fixturePhoto("astronaut"), recipe);
  const JpegCoefficients original = decoded(arithmetic);
  const JpegCoefficients changed = withSomeChanged(original, 9);
  const auto written = encoded(changed);
  EXPECT_EQ(differences(decoded(written), changed), 0u);
  // FF C9 starts a sequential frame with arithmetic coding. The pair cannot come from scan data,
  // where an FF byte is followed by a stuffed 00 or belongs to a restart marker, so finding it
  // shows that the writer did not fall back to Huffman coding.
  const std::uint8_t arithmeticFrame[] = {0xff, 0xc9};
  EXPECT_NE(std::search(written.begin(), written.end(), std::begin(arithmeticFrame),
                        std::end(arithmeticFrame)),
            written.end());
}

// Files made by ImageMagick: an Adobe marker (CMYK), its own Huffman tables and progression.
TEST(JpegCoefficients, UnchangedFilesShowTheSamePixels) {
  // These files need not come back byte for byte, so equality is checked twice: on the
  // coefficients, and on the pixels the ordinary JPEG codec makes of both files.
  for (const char* name : {"colour.jpg", "colour444.jpg", "progressive.jpg", "grey.jpg",
                           "grey-progressive.jpg", "cmyk.jpg"}) {
    const auto source = testing::readBytes(testing::fixturePath("jpeg", name));
    const JpegCoefficients original = decoded(source);
    const auto written = encoded(original);
    const JpegCoefficients reread = decoded(written);
    expectSameHeaders(original, reread);
    EXPECT_EQ(differences(original, reread), 0u) << name;
    EXPECT_EQ(testing::compareColours(codecs::kJpeg.decode(source), codecs::kJpeg.decode(written)),
              "")
        << name;
  }
}

TEST(JpegCoefficients, WrittenFilesOpenInImageMagickAndPillow) {
  if (!testing::haveImageMagick() || ::access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick or Python missing";
  const testing::TempFolder folder;
  for (const std::string sampling : {"420", "grey"}) {
    JpegRecipe recipe = testing::withSampling({}, sampling);
    // Two runs cover both scan modes: 420 as progressive, grey as baseline.
    recipe.progressive = sampling == "420";
    const JpegCoefficients changed =
        withSomeChanged(decoded(testing::makeJpeg(testing::fixturePhoto("rocket"), recipe)), 5);
    const auto written = encoded(changed);
    // ImageMagick sees what our own decoder sees.
    const auto magick = testing::decodeWithImageMagick(written, "jpg");
    ASSERT_TRUE(magick) << sampling;
    EXPECT_EQ(testing::compareWithReference(codecs::kJpeg.decode(written), *magick), "");
    const auto path = folder / ("written-" + sampling + ".jpg");
    testing::writeBytes(path, written);
    // Image.open reads little more than the header; load() forces the scans to be decoded, so a
    // broken scan fails the command.
    const auto pillow = testing::outputOf(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "im.load(); print(im.size[0], im.size[1], im.mode)' '" +
        path.string() + "'");
    ASSERT_TRUE(pillow) << sampling;
    // The expected text ends in a newline because print adds one. Mode L is Pillow's single grey
    // channel.
    EXPECT_EQ(*pillow, std::to_string(changed.width()) + " " + std::to_string(changed.height()) +
                           (sampling == "grey" ? " L\n" : " RGB\n"));
  }
}

// What docs/jpeg_coefficients.py prints for `file`, component by component as it prints them,
// against what we read: empty when they agree.
std::string comparedWithPythonReader(const std::filesystem::path& file) {
  // The script's output is read as plain numbers: for each component its width and height in
  // blocks, its quantization steps, then its coefficients.
  const auto printed = testing::outputOf(
      "/usr/bin/python3 " VELMOOR_SOURCE_DIR "/docs/jpeg_coefficients.py '" + file.string() + "'");
  if (!printed) return "the Python reader failed";
  const JpegCoefficients ours = decoded(testing::readBytes(file));
  std::istringstream in(*printed);
  for (const CoefficientPlane& plane : ours.planes()) {
    std::uint32_t width = 0, height = 0;
    in >> width >> height;
    // A failed read leaves 0 here, so output that ends early is reported as a difference in size.
    if (width != plane.widthInBlocks || height != plane.heightInBlocks) return "sizes differ";
    for (const auto step : plane.quantization)
      if (int value = -1; !(in >> value) || value != step) return "quantization differs";
    for (std::size_t n = 0; n < plane.coefficients.size(); ++n)
      if (int value = 0; !(in >> value) || value != plane.coefficients[n])
        return "coefficient " + std::to_string(n) + " differs";
  }
  // Skipping white space must reach the end of the output; a leftover number stops it earlier and
  // counts as surplus.
  return in >> std::ws && in.eof() ? "" : "the Python reader found more";
}

// Small photographs of every kind the layout takes, odd sizes so that blocks pass the edges.
TEST(JpegCoefficients, ThePythonReaderReadsTheSameCoefficients) {
  if (!testing::outputOf("/usr/bin/python3 -c 'import numpy' 2>/dev/null"))
    GTEST_SKIP() << "Debian's Python with numpy is missing";
  const Image photo = testing::fixturePhoto("chelsea");
  // 101 pixels need 13 blocks, the last one holding 5 columns, since 12 * 8 = 96. With 420
  // sampling the units are 16 pixels wide, so 7 of them carry 14 luma blocks, one more than the
  // picture needs. A reader that confuses the two counts goes wrong here.
  Image small = Image::truecolour(101, 69);
  for (std::uint32_t y = 0; y < small.height(); ++y)
    for (std::uint32_t x = 0; x < small.width(); ++x)
      small.setPixel(x, y, photo.pixel(x + 150, y + 100));
  const testing::TempFolder folder;
  for (const std::string sampling : {"420", "422", "444", "grey"})
    for (const bool progressive : {false, true}) {
      JpegRecipe recipe = testing::withSampling({}, sampling);
      recipe.progressive = progressive;
      recipe.quality = progressive ? 95 : 60;
      // Restart markers interrupt the scan after three units in the 422 files, baseline and
      // progressive; an interval of 0 means none.
      recipe.restartInterval = sampling == "422" ? 3 : 0;
      const auto path = folder / "small.jpg";
      testing::writeBytes(path,
                          encoded(withSomeChanged(decoded(testing::makeJpeg(small, recipe)), 1)));
      EXPECT_EQ(comparedWithPythonReader(path), "")
          << sampling << (progressive ? " progressive" : "");
    }
  for (const char* name : {"colour.jpg", "progressive.jpg", "grey-progressive.jpg", "cmyk.jpg"})
    EXPECT_EQ(comparedWithPythonReader(testing::fixturePath("jpeg", name)), "") << name;
}

TEST(JpegCoefficients, RefusesDamagedAndAbsurdFiles) {
  const auto good = testing::readBytes(testing::fixturePath("jpeg", "progressive.jpg"));
  EXPECT_EQ(decodeJpegCoefficients(std::span(good).first(2)).kind, CodecErrorKind::NotThisFormat);
  // The cuts run from the first headers to the last two bytes, where the end marker normally
  // stands. Even that small loss must be refused, although libjpeg by itself merely warns and goes
  // on.
  for (std::size_t size : {std::size_t{20}, std::size_t{150}, good.size() / 2, good.size() - 2}) {
    const CoefficientsResult result = decodeJpegCoefficients(std::span(good).first(size));
    EXPECT_FALSE(result.coefficients) << size;
    EXPECT_NE(result.error.find("JPEG"), std::string::npos) << result.error;
  }
  // A start of frame claiming 60000 x 60000 pixels.
  auto bytes = testing::readBytes(testing::fixturePath("jpeg", "grey.jpg"));
  const std::uint8_t sof[] = {0xff, 0xc0};
  const auto at = static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), std::begin(sof), std::end(sof)) - bytes.begin());
  ASSERT_LT(at, bytes.size());
  // The frame header holds marker (2 bytes), length (2) and precision (1), then height and width
  // of 2 bytes each, hence offset 5 and 4 bytes. 0xEAEA is 60138.
  std::fill_n(bytes.begin() + static_cast<long>(at) + 5, 4, std::uint8_t{0xea});
  const CoefficientsResult absurd = decodeJpegCoefficients(bytes);
  EXPECT_EQ(absurd.kind, CodecErrorKind::TooLarge) << absurd.error;
  // Scribbled over: refused or read, never a crash.
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> damaged = good;
    // About half the rounds hit the first 200 bytes, where headers are dense; the others range
    // over up to 100000 bytes. The minimum keeps the index inside the file.
    damaged[random() % std::min<std::size_t>(damaged.size(), random() % 2 ? 200 : 100000)] =
        static_cast<std::uint8_t>(random());
    const CoefficientsResult result = decodeJpegCoefficients(damaged);
    // What the decoder accepts must also pass through the encoder without a crash; whether
    // encoding succeeds is left open.
    if (result.coefficients) (void)encodeJpegCoefficients(*result.coefficients);
  }
}

// An 8 x 8 grey baseline file made by hand whose Huffman table codes an AC value of 15 bits:
// libjpeg decodes it to 32767, far past what an 8-bit JPEG holds, and every reader of the
// coefficients (histograms indexed by value, the costs) would go past its tables.
TEST(JpegCoefficients, RefusesCoefficientsBeyondAnEightBitJpeg) {
  // The table segment's length 0x43 is 67: 2 for the length itself, 1 for the table's number and
  // 64 for the steps inserted next.
  std::vector<std::uint8_t> file = {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00};
  file.insert(file.end(), 64, 1);  // every quantization step 1
  // The scan bytes 3F FF DF, without the stuffed 00, read 0, 0, fifteen 1s, 10 and five 1s of
  // filling. Symbol 0x0F announces 15 bits, and fifteen 1s stand for 2^15 - 1 = 32767.
  const std::vector<std::uint8_t> rest = {
      0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,  // 8 x 8 grey
      // DC table: one code, "0", for a difference of category 0.
      0xff, 0xc4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
      // AC table: "0" for run 0 and 15 bits, "10" for the end of the block.
      0xff, 0xc4, 0x00, 0x15, 0x10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0f, 0x00,
      0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00,
      // 0 (DC 0), 0 + fifteen 1s (AC 32767), 10 (end of block), 1s to the byte; 0xff stuffed.
      0x3f, 0xff, 0x00, 0xdf, 0xff, 0xd9};
  file.insert(file.end(), rest.begin(), rest.end());
  const CoefficientsResult result = decodeJpegCoefficients(file);
  EXPECT_FALSE(result.coefficients);
  EXPECT_EQ(result.kind, CodecErrorKind::Corrupt) << result.error;
  // The wording is checked too, so that a slip in the handmade bytes, refused for another reason,
  // cannot pass for the range check.
  EXPECT_NE(result.error.find("coefficient"), std::string::npos) << result.error;
}

TEST(JpegCoefficients, RefusesPlanesThatNoLongerFitTheirFile) {
  JpegCoefficients coefficients =
      decoded(testing::readBytes(testing::fixturePath("jpeg", "colour.jpg")));
  // Leaves a single block of 64 coefficients while the plane's size in blocks still claims more.
  coefficients.planes()[1].coefficients.resize(64);
  EXPECT_NE(encodeJpegCoefficients(coefficients).error, "");
  coefficients.planes().pop_back();
  EXPECT_NE(encodeJpegCoefficients(coefficients).error, "");
}

TEST(JpegCoefficients, SavesCrashSafelyAndLeavesNothingOnFailure) {
  const testing::TempFolder folder;
  const auto source = testing::readBytes(testing::fixturePath("jpeg", "grey.jpg"));
  const JpegCoefficients coefficients = decoded(source);
  // An existing file with other content must be replaced whole, not appended to or partly
  // overwritten.
  testing::writeBytes(folder / "out.jpg", {1, 2, 3});
  EXPECT_EQ(saveJpegCoefficients(coefficients, folder / "out.jpg"), std::nullopt);
  EXPECT_EQ(testing::readBytes(folder / "out.jpg"), encoded(coefficients));
  EXPECT_NE(saveJpegCoefficients(coefficients, folder / "missing" / "out.jpg"), std::nullopt);
  // One entry left means that neither save leaves a temporary file behind and that the failed one
  // does not create the missing folder.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.jpg"});
  const CoefficientsResult loaded = loadJpegCoefficients(folder / "out.jpg");
  ASSERT_TRUE(loaded.coefficients) << loaded.error;
  EXPECT_EQ(differences(*loaded.coefficients, coefficients), 0u);
}

}  // namespace
}  // namespace velmoor::image
