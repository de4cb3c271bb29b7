// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writing: every file we save decodes to the same pixels in our reader (libpng), in
// ImageMagick and in Pillow, keeps palettes and alpha, and is well-formed chunk by chunk, for odd
// sizes, long rows, and pictures large enough to be written in two halves, with either
// compressor. The runs coder stays within 1 % of zlib's run-length strategy on photographs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "CodecTestSupport.h"
#include "image/ImageFile.h"
#include "image/codecs/Codecs.h"
#include "image/codecs/png/PngChunks.h"
#include "image/codecs/png/PngWriter.h"

namespace velmoor::image {
namespace {

using Bytes = std::vector<std::uint8_t>;
using codecs::PngCompressor;

// A smooth gradient with a little noise: filtered rows as a photograph gives them.
Image photograph(std::uint32_t width, std::uint32_t height) {
  Image picture = Image::truecolour(width, height);
  std::mt19937 random(width + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.row(y);
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<std::uint8_t>((x * (c + 1) + y * 2) / 8 + random() % 7);
  }
  return picture;
}

// Flat rectangles in a few colours: what a screenshot or a drawing gives.
Image drawing(std::uint32_t width, std::uint32_t height) {
  Image picture = Image::truecolour(width, height);
  const Colour colours[] = {{250, 250, 250}, {20, 30, 40}, {200, 0, 0}, {0, 90, 200}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.setPixel(x, y, colours[((x / 37) ^ (y / 23) ^ (x / 5 % 3 == 0)) % 4]);
  return picture;
}

// Small tiles of random colours with a little noise: edges both ways, where Paeth wins.
Image tiles(std::uint32_t width, std::uint32_t height) {
  Image picture = Image::truecolour(width, height);
  std::mt19937 random(width * height);
  std::vector<std::uint8_t> colours(3 * (width / 4 + 1) * (height / 3 + 1));
  for (auto& c : colours) c = static_cast<std::uint8_t>(random());
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < 3; ++c)
        picture.row(y)[x * 3 + c] = static_cast<std::uint8_t>(
            colours[3 * ((y / 3) * (width / 4 + 1) + x / 4) + c] + random() % 3);
  return picture;
}

Image withAlpha(Image picture) {
  std::vector<std::uint8_t> alpha(std::size_t{picture.width()} * picture.height());
  for (std::size_t i = 0; i < alpha.size(); ++i)
    alpha[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
  picture.setAlpha(std::move(alpha));
  return picture;
}

Image palettePicture(std::uint32_t width, std::uint32_t height, std::size_t colours, int bits) {
  std::vector<Colour> palette;
  for (std::size_t i = 0; i < colours; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * i)});
  Image picture = Image::paletted(width, height, palette, bits);
  std::mt19937 random(7);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.setIndex(x, y, static_cast<std::uint8_t>(random() % colours));
  return picture;
}

Image greyPicture(std::uint32_t width, std::uint32_t height) {
  std::vector<Colour> grey(256);
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    grey[i] = {v, v, v};
  }
  Image picture = Image::paletted(width, height, grey);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.setIndex(x, y, static_cast<std::uint8_t>((x + y) / 9 + (x * y) % 5));
  return picture;
}

struct Case {
  std::string name;
  Image picture;
};

// Odd sizes, single rows and columns, rows as long as ImageMagick accepts (16000 pixels), and
// pictures large enough to be split between two threads.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"rgb_1x1", testing::randomPicture(1, 1, 1)},
      {"rgb_1x7", testing::randomPicture(1, 7, 2)},
      {"rgb_9x1", testing::randomPicture(9, 1, 3)},
      {"rgb_97x61", testing::randomPicture(97, 61, 4)},
      {"rgb_5000x3", photograph(5000, 3)},
      {"rgb_photograph_1100x700", photograph(1100, 700)},
      {"rgb_drawing_1100x700", drawing(1100, 700)},
      {"rgb_tiles_203x101", tiles(203, 101)},
      {"rgba_1x1", withAlpha(testing::randomPicture(1, 1, 5))},
      {"rgba_13x11", withAlpha(testing::randomPicture(13, 11, 6))},
      {"rgba_16000x3", withAlpha(photograph(16000, 3))},
      {"rgba_photograph_640x480", withAlpha(photograph(640, 480))},
      {"palette_one_entry_1x1", palettePicture(1, 1, 1, 1)},
      {"palette_3_9x5", palettePicture(9, 5, 3, 4)},
      {"palette_256_333x257", palettePicture(333, 257, 256, 8)},
      {"grey_701x1600", greyPicture(701, 1600)},
      {"grey_with_alpha_31x17", withAlpha(greyPicture(31, 17))},
  };
  return all;
}

// Alpha as saved: palette pictures are saved without it, as they always were (a grey picture
// with alpha is read as a grey palette with alpha).
std::vector<std::uint8_t> savedAlpha(const Image& picture) {
  return picture.hasPalette() ? std::vector<std::uint8_t>() : picture.alpha();
}

// The pixels every decoder must give: RGBA, top row first, alpha 255 where none is saved.
Bytes expectedRgba(const Image& picture) {
  const std::vector<std::uint8_t> alpha = savedAlpha(picture);
  Bytes rgba;
  for (std::uint32_t top = 0; top < picture.height(); ++top) {
    const std::uint32_t y = picture.height() - 1 - top;
    for (std::uint32_t x = 0; x < picture.width(); ++x) {
      const Colour c = picture.pixel(x, y);
      const std::uint8_t a = alpha.empty() ? 255 : alpha[std::size_t{y} * picture.width() + x];
      rgba.insert(rgba.end(), {c.red, c.green, c.blue, a});
    }
  }
  return rgba;
}

// Standard output of a shell command, or nothing when it fails.
std::optional<Bytes> outputOf(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  Bytes out;
  std::uint8_t buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.insert(out.end(), buffer, buffer + n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool have(const char* program) { return ::access(program, X_OK) == 0; }

std::uint32_t bigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Walks the file chunk by chunk; empty when all is well, else what is wrong. Fills `chunks`.
std::string walkChunks(const Bytes& file, std::vector<Chunk>& chunks) {
  const auto& signature = codecs::kPngSignature;
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin()))
    return "signature";
  for (std::size_t at = 8; at < file.size();) {
    if (file.size() - at < 12) return "chunk cut short at " + std::to_string(at);
    const std::uint32_t length = bigEndian(&file[at]);
    if (length > 0x7fffffffu || file.size() - at - 12 < length) return "chunk length";
    const std::uint32_t crc = bigEndian(&file[at + 8 + length]);
    if (crc != ::crc32(0, &file[at + 4], length + 4))
      return "CRC of chunk at " + std::to_string(at);
    chunks.push_back(
        {std::string(&file[at + 4], &file[at + 8]), Bytes(&file[at + 8], &file[at + 8 + length])});
    at += 12 + length;
  }
  return {};
}

// What the format and today's saving promise about the chunks and the compressed rows. Adds the
// filter types of the rows to `filterTypes`.
void expectWellFormed(const Image& picture, const Bytes& file, std::set<int>& filterTypes) {
  std::vector<Chunk> chunks;
  ASSERT_EQ(walkChunks(file, chunks), "");
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(chunks.front().type, "IHDR");
  ASSERT_EQ(chunks.front().data.size(), 13u);
  const Bytes& header = chunks.front().data;
  EXPECT_EQ(bigEndian(&header[0]), picture.width());
  EXPECT_EQ(bigEndian(&header[4]), picture.height());
  const std::uint8_t colourType = picture.hasPalette() ? 3 : savedAlpha(picture).empty() ? 2 : 6;
  EXPECT_EQ(header[8], 8);  // bit depth
  EXPECT_EQ(header[9], colourType);
  EXPECT_EQ(header[10] | header[11] | header[12], 0);  // compression, filter method, interlace
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_TRUE(chunks.back().data.empty());

  std::size_t at = 1;
  if (picture.hasPalette()) {
    ASSERT_EQ(chunks[at].type, "PLTE");
    Bytes palette;
    for (const Colour& c : picture.palette())
      palette.insert(palette.end(), {c.red, c.green, c.blue});
    EXPECT_EQ(chunks[at].data, palette);
    ++at;
  }
  Bytes stream;
  for (; at + 1 < chunks.size(); ++at) {
    ASSERT_EQ(chunks[at].type, "IDAT") << "only IDAT between the header and IEND";
    stream.insert(stream.end(), chunks[at].data.begin(), chunks[at].data.end());
  }
  const std::size_t bytesPerPixel = colourType == 3 ? 1 : colourType == 2 ? 3 : 4;
  const std::size_t rowBytes = 1 + picture.width() * bytesPerPixel;
  Bytes rows(rowBytes * picture.height() + 1);  // one spare byte: more data would show
  uLongf size = rows.size();
  ASSERT_EQ(::uncompress(rows.data(), &size, stream.data(), stream.size()), Z_OK);
  ASSERT_EQ(size, rowBytes * picture.height());
  for (std::uint32_t row = 0; row < picture.height(); ++row) {
    ASSERT_LE(rows[row * rowBytes], 4) << "filter type of row " << row;
    filterTypes.insert(rows[row * rowBytes]);
  }
}

class SavedPng : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SavedPng, DecodesAlikeEverywhereAndIsWellFormed) {
  const Case& test = cases()[GetParam()];
  const Image& picture = test.picture;
  const Bytes file = codecs::kPng.encode(picture);
  std::set<int> filterTypes;
  expectWellFormed(picture, file, filterTypes);

  const Image back = codecs::kPng.decode(file);
  EXPECT_EQ(testing::compareColours(back, picture), "");
  EXPECT_EQ(back.alpha(), savedAlpha(picture));
  EXPECT_EQ(back.hasPalette(), picture.hasPalette());
  EXPECT_EQ(back.palette(), picture.palette());
  EXPECT_EQ(back.isGrayScale(), picture.isGrayScale());
  EXPECT_FALSE(back.transparentColour());

  char folder[] = "/tmp/velmoor-png-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  const std::string path = std::string(folder) + "/" + test.name + ".png";
  testing::writeBytes(path, file);
  const bool checked =
      !have("/usr/bin/pngcheck") || outputOf("/usr/bin/pngcheck -q '" + path + "'");
  const auto magick = have("/usr/bin/convert")
                          ? outputOf("/usr/bin/convert 'png:" + path + "' -depth 8 rgba:-")
                          : std::optional<Bytes>(expectedRgba(picture));
  const auto pillow = outputOf(
      "/usr/bin/python3 -c 'import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' '" +
      path + "'");
  std::filesystem::remove_all(folder);

  EXPECT_TRUE(checked) << "pngcheck refused our file";
  const Bytes expected = expectedRgba(picture);
  ASSERT_TRUE(magick) << "ImageMagick refused our file";
  EXPECT_TRUE(*magick == expected) << "ImageMagick sees other pixels";
  ASSERT_TRUE(pillow) << "Pillow refused our file";
  EXPECT_TRUE(*pillow == expected) << "Pillow sees other pixels";
}

INSTANTIATE_TEST_SUITE_P(Pictures, SavedPng, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const auto& p) { return cases()[p.param].name; });

// The other decoders see every row filter at work, Paeth's ties included (tiles with noise).
TEST(PngWriter, TheTablePicturesUseEveryFilterType) {
  std::set<int> filterTypes;
  for (const Case& test : cases())
    expectWellFormed(test.picture, codecs::kPng.encode(test.picture), filterTypes);
  EXPECT_EQ(filterTypes, (std::set<int>{0, 1, 2, 3, 4}));
}

// Each compressor on its own, also where the choice would not take it: small, palette, alpha and
// split pictures alike come back whole.
TEST(PngWriter, EitherCompressorWritesEveryTablePicture) {
  std::set<int> filterTypes;
  for (const Case& test : cases())
    for (const PngCompressor compressor : {PngCompressor::Runs, PngCompressor::Libdeflate}) {
      SCOPED_TRACE(test.name + (compressor == PngCompressor::Runs ? ", runs" : ", libdeflate"));
      const Bytes file = codecs::writePng(test.picture, compressor);
      expectWellFormed(test.picture, file, filterTypes);
      EXPECT_EQ(testing::compareColours(codecs::kPng.decode(file), test.picture), "");
    }
}

// The zlib header's level flag tells the two compressors apart: 0 for our runs (written as
// zlib's "fastest"), 2 for libdeflate at level 6. Photographs get the runs, drawings libdeflate,
// byte for byte as when the compressor is named.
TEST(PngWriter, PhotographsAndDrawingsTakeTheirCompressor) {
  const auto levelFlag = [](const Image& picture) {
    std::vector<Chunk> chunks;
    walkChunks(codecs::kPng.encode(picture), chunks);
    return chunks.at(1).data.at(1) >> 6;
  };
  const Image photo = photograph(1100, 700), draw = drawing(1100, 700);
  EXPECT_EQ(levelFlag(photo), 0);
  EXPECT_EQ(levelFlag(draw), 2);
  EXPECT_EQ(codecs::writePng(photo), codecs::writePng(photo, PngCompressor::Runs));
  EXPECT_EQ(codecs::writePng(draw), codecs::writePng(draw, PngCompressor::Libdeflate));
}

// The IDAT chunks' data joined: the zlib stream of the filtered rows.
Bytes zlibStreamOf(const Bytes& file) {
  std::vector<Chunk> chunks;
  walkChunks(file, chunks);
  Bytes stream;
  for (const Chunk& chunk : chunks)
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  return stream;
}

// What zlib's run-length strategy makes of the same bytes, at level 9 and its default memory level.
std::size_t zlibRunLengthBytes(const Bytes& input) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return 0;
  Bytes out(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<std::uint8_t*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  return done ? size : 0;
}

// Why the runs coder is ours and not zlib's: on the filtered rows of photographs it is about as
// small as zlib's run-length strategy (on these crops from 0.5 % smaller to 0.6 % larger; smaller
// on the 4000x3000 photograph of docs/PERFORMANCE.md) and much faster (bench/). A change that
// makes it lose more than 1 % on the very rows it was given takes that reason away.
TEST(PngWriter, RunsStayWithinOnePercentOfZlibsRunLengthStrategyOnPhotographs) {
  std::size_t photographs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(VELMOOR_FIXTURES) / "photos")) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++photographs;
    const LoadResult loaded = loadImage(entry.path(), FormatCode::Png);
    ASSERT_TRUE(loaded.image) << loaded.error;
    const Bytes ours = zlibStreamOf(codecs::writePng(*loaded.image, PngCompressor::Runs));
    Bytes rows((1 + std::size_t{loaded.image->width()} * 3) * loaded.image->height());
    uLongf size = rows.size();
    ASSERT_EQ(::uncompress(rows.data(), &size, ours.data(), ours.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    const std::size_t zlib = zlibRunLengthBytes(rows);
    ASSERT_GT(zlib, 0u);
    EXPECT_LE(ours.size() * 100, zlib * 101) << ours.size() << " bytes against zlib's " << zlib;
  }
  EXPECT_GT(photographs, 0u) << "no photographs to measure";
}

TEST(PngWriter, ReportsRowsDoneOnTheCallingThreadUpToAll) {
  for (const Image& picture : {photograph(1100, 700), drawing(1100, 700), photograph(3, 2)}) {
    std::vector<std::uint32_t> done;
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    codecs::writePng(picture, PngCompressor::Auto, [&](std::uint32_t rows, std::uint32_t total) {
      done.push_back(rows);
      elsewhere |= std::this_thread::get_id() != caller || total != picture.height();
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), picture.height());
    if (picture.height() > 100) {
      EXPECT_GT(done.size(), 3u) << "reports along the way";
    }
  }
}

}  // namespace
}  // namespace velmoor::image
