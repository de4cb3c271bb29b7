// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG trace against libjpeg-turbo's own decodes: the photographs compressed at two
// qualities with and without chroma subsampling, decoded with and without fancy upsampling.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "analysis/JpegTrace.h"
#include "analysis/ReportRendering.h"
#include "image/ImageFile.h"
#include "support/JpegFiles.h"
#include "support/Photos.h"
#include "support/TestPictures.h"

namespace velmoor::analysis {
namespace {

using testing::JpegRecipe;
using testing::makeJpeg;
using testing::photo;

struct Compression {
  int quality;
  bool subsampled;  // 4:2:0 rather than 4:4:4
};
// Every photograph in the first test goes through these four and, for each, through both
// upsampling modes, so it is decoded eight ways.
constexpr Compression kCompressions[] = {{75, true}, {75, false}, {90, true}, {90, false}};

std::vector<std::uint8_t> compressed(const image::Image& picture, Compression how) {
  JpegRecipe recipe;
  recipe.quality = how.quality;
  // Both factors move together: 2 by 2 keeps one chroma sample for each 2 x 2 block of pixels
  // (4:2:0), 1 by 1 keeps one for each pixel (4:4:4).
  recipe.horizontalSampling = recipe.verticalSampling = how.subsampled ? 2 : 1;
  return makeJpeg(picture, recipe);
}

// Three samples a pixel, top-down, in the colour space asked for.
std::vector<std::uint8_t> decompressed(const std::vector<std::uint8_t>& jpeg, J_COLOR_SPACE space,
                                       bool fancyUpsampling) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before the decompressor is created, because creation
  // already reports its errors through it. The standard one ends the process on a fatal error,
  // which is why no call below is checked.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  // The library reads from the caller's bytes without copying them, so the vector must outlive the
  // whole decode.
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // These two settings belong between header and start: reading the header fills in defaults that
  // would overwrite earlier values, and starting fixes them for the decode.
  info.out_color_space = space;
  info.do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  // The output size is read only after the start, which is what settles it. Three samples a pixel
  // holds for the two spaces the tests ask for, RGB and YCbCr; a greyscale or CMYK space would
  // need another factor.
  const std::size_t rowBytes = std::size_t{3} * info.output_width;
  std::vector<std::uint8_t> samples(rowBytes * info.output_height);
  // The library advances output_scanline itself with each row delivered, so it serves both as loop
  // counter and as row offset.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.data() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Finishing is allowed only once every row has been read, which the loop guarantees; destroying
  // then frees what the decompressor allocated.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return samples;
}

// Turns top-down rows into the bottom-up order the image stores: with 300 rows, stored row 0 is
// taken from decoded row 299. Rows are packed without padding, and topDown must hold 3 * width *
// height samples.
image::Image pictureOf(const std::vector<std::uint8_t>& topDown, std::uint32_t width,
                       std::uint32_t height) {
  image::Image picture = image::Image::truecolour(width, height);
  const std::size_t rowBytes = std::size_t{3} * width;
  auto pixels = picture.truecolourPixels();
  for (std::size_t y = 0; y < height; ++y)
    std::copy_n(topDown.begin() + (height - 1 - y) * rowBytes, rowBytes,
                pixels.begin() + y * rowBytes);
  return picture;
}

// The photograph as libjpeg-turbo decompresses it after compressing it this way.
image::Image decompressedPhoto(const std::string& name, Compression how, bool fancy = true) {
  const image::Image original = photo(name);
  return pictureOf(decompressed(compressed(original, how), JCS_RGB, fancy), original.width(),
                   original.height());
}

// Decoding one file to YCbCr and to RGB with the same upsampling leaves the colour conversion as
// the difference between the two, so jpegColourOf can be held against the library's result pixel
// by pixel.
TEST(JpegTrace, IsLibjpegTurbosOwnConversionAndEveryDecodeReadsDecompressed) {
  for (const std::string& name : testing::kAllPhotos)
    for (const Compression how : kCompressions)
      for (const bool fancy : {true, false}) {
        SCOPED_TRACE(name + " quality " + std::to_string(how.quality) +
                     (how.subsampled ? " 4:2:0" : " 4:4:4") + (fancy ? " fancy" : " plain"));
        const auto jpeg = compressed(photo(name), how);
        const auto rgb = decompressed(jpeg, JCS_RGB, fancy);
        const auto ycc = decompressed(jpeg, JCS_YCbCr, fancy);
        // Counted rather than expected pixel by pixel, so that a wrong conversion gives one
        // failure for a picture and not one for each of its pixels.
        std::size_t differing = 0, unreachable = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
          const RgbTriple decoded{rgb[i], rgb[i + 1], rgb[i + 2]};
          differing += jpegColourOf(ycc[i], ycc[i + 1], ycc[i + 2]) != decoded;
          unreachable += !reachableByJpegDecoding(rgb[i], rgb[i + 1], rgb[i + 2]);
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(unreachable, 0u);
        // The program's own decoder gives the same verdict on the file itself.
        const image::LoadResult loaded = image::decodeImage(jpeg, image::FormatCode::Jpeg);
        // An assertion, not an expectation: the next line dereferences the image and must not run
        // without one.
        ASSERT_TRUE(loaded.image) << loaded.error;
        const JpegTraceReading reading = readJpegTrace(*loaded.image);
        EXPECT_EQ(reading.origin, JpegOrigin::Decompressed);
        EXPECT_EQ(reading.unreachable, 0u);
      }
}

TEST(JpegTrace, AboutAQuarterOfAllColoursIsReachable) {
  // The loops below count in int because an 8-bit counter would wrap from 255 to 0 and never end.
  std::size_t reachable = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b)
        reachable +=
            reachableByJpegDecoding(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(b));
  // Of 16777216 colours about 4.26 million are reachable; the tolerance is some 16800 colours
  // either way.
  EXPECT_NEAR(static_cast<double>(reachable) / (1 << 24), 0.254, 0.001);
  // Neutral chroma turns any luma v into the grey (v, v, v), so no grey can be unreachable. The
  // all-grey picture further down relies on this.
  for (int v = 0; v < 256; ++v) {
    const auto grey = static_cast<std::uint8_t>(v);
    EXPECT_TRUE(reachableByJpegDecoding(grey, grey, grey)) << v;
  }
}

TEST(JpegTrace, EvenTheSmallestHideLeavesHundredsOfUnreachableColours) {
  // 77 bytes of payload, the demonstration's message, and a quarter of the capacity, in either
  // writing: the picture still reads as decompressed, changed in as many pixels as it counts.
  for (const std::string& name : testing::kAllPhotos)
    for (const carrier::Writing writing :
         {carrier::Writing::Matching, carrier::Writing::Replacement}) {
      const image::Image clean = decompressedPhoto(name, {90, true});
      for (const std::uint32_t payload : {77u, testing::shareOfCapacity(clean, 0.25)}) {
        SCOPED_TRACE(name + " " + std::to_string(payload));
        // A fresh copy for each payload, since the hide writes into the picture it is given.
        image::Image picture = clean;
        // The length passed is the whole record, 15 bytes longer than the payload: 77 bytes become
        // 92, or 736 bits.
        hideRandomRecord(picture, payload + 15, 1, writing);
        const JpegTraceReading reading = readJpegTrace(picture);
        EXPECT_GE(reading.unreachable, payload > 77 ? 10000u : 100u);
        EXPECT_EQ(reading.origin, JpegOrigin::Decompressed);
        EXPECT_NE(renderText(analysePicture(picture)).find("pixels changed"), std::string::npos);
      }
    }
}

TEST(JpegTrace, PicturesNeverDecompressedShowNoTraceAndGreysTellNothing) {
  // A random picture, and a photograph halved by averaging 2 x 2 blocks after decompression:
  // the averages are no decompression's colours any more.
  image::Image halved = image::Image::truecolour(160, 160);
  const image::Image full = decompressedPhoto("coffee", {90, false});
  for (std::uint32_t y = 0; y < 160; ++y)
    for (std::uint32_t x = 0; x < 160; ++x) {
      int sum[3] = {};
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const image::Colour c = full.pixel(2 * x + dx, 2 * y + dy);
        sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
      }
      // Four values sum to at most 1020, so a quarter always fits a byte. The division truncates:
      // 10, 10, 11 and 12 give 43 / 4 = 10.
      halved.setPixel(x, y,
                      {static_cast<std::uint8_t>(sum[0] / 4), static_cast<std::uint8_t>(sum[1] / 4),
                       static_cast<std::uint8_t>(sum[2] / 4)});
    }
  for (const image::Image* picture : {&halved}) {
    const JpegTraceReading reading = readJpegTrace(*picture);
    EXPECT_EQ(reading.origin, JpegOrigin::NoTrace);
    EXPECT_GT(reading.unreachableShare(), 0.3);
  }
  const JpegTraceReading random = readJpegTrace(testing::randomPicture(200, 100, 7));
  EXPECT_EQ(random.origin, JpegOrigin::NoTrace);
  // The complement of the 0.254 measured over all colours. Among 20000 pixels the tolerance is
  // 400, several times the scatter of a random draw.
  EXPECT_NEAR(random.unreachableShare(), 0.75, 0.02);
  image::Image grey = image::Image::truecolour(100, 100);
  for (auto& value : grey.truecolourPixels()) value = 77;
  // Every pixel is a reachable grey whether or not a JPEG was involved, so a count of zero
  // unreachable pixels is no evidence here.
  EXPECT_EQ(readJpegTrace(grey).origin, JpegOrigin::CannotTell);
}

TEST(JpegTrace, TheReportSaysSoFirstInTextAndJson) {
  const Report report = analysePicture(decompressedPhoto("astronaut", {75, true}));
  const std::string text = renderText(report);
  EXPECT_NE(text.find("Decompressed from a JPEG: any hide into its pixels is detectable"),
            std::string::npos)
      << text;
  // A missing headline would give npos, the largest position there is, and so fail this comparison
  // too.
  EXPECT_LT(text.find("Decompressed from a JPEG"), text.find("RS analysis"));
  EXPECT_NE(renderJson(report).find("\"jpeg_trace\": {\"origin\": \"decompressed\", "
                                    "\"unreachable_pixels\": 0"),
            std::string::npos);
  // The negative outcome is spelled out as well, so a reader need not infer it from a missing
  // line.
  EXPECT_NE(renderText(analysePicture(testing::randomPicture(200, 100, 3)))
                .find("No trace of a JPEG decompression"),
            std::string::npos);
}

}  // namespace
}  // namespace velmoor::analysis
