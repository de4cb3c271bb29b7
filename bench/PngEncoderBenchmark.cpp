// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG encoder: ours with each of its compressors and with its own choice, against the libpng
// writer it replaced, and the compressors it could use on the same filtered rows (what chose our
// runs for photographs and libdeflate for drawings).
//   png_encoder_benchmark [benchmark flags] [PICTURE...]
// Without pictures it makes a photograph-like one (gradients and noise) and a drawing, 2048x1536;
// compare.sh passes its photograph carrier. Counters: `bytes` is the size of the result.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "image/ImageFile.h"
#include "image/codecs/png/PngRowFilter.h"
#include "image/codecs/png/PngWriter.h"
#include "image/deflate/RunDeflater.h"

namespace {

using namespace velmoor;
using Bytes = std::vector<std::uint8_t>;

// The generator has a fixed seed, so each run encodes the same picture and sizes can be compared
// between runs.
image::Image gradientsWithNoise(std::uint32_t width, std::uint32_t height) {
  image::Image picture = image::Image::truecolour(width, height);
  std::mt19937 random(1);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.row(y);
    // One noise value, 0 to 7, goes into all three channels of a pixel. The casts keep the low
    // eight bits: at x = 2047 of 2048 the red gradient is 254, and with noise 7 the sum 261 is
    // stored as 5.
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned noise = random() & 7;
      row[3 * x] = static_cast<std::uint8_t>(x * 255 / width + noise);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height + noise);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 16 + noise);
    }
  }
  return picture;
}

// Flat colour cells 37 pixels wide and 23 high, crossed by stripes 5 pixels wide every 15, which
// flip the lowest bit of the colour index. At (40, 50) the index is 1 ^ 2 ^ 0 = 3, the blue; at
// (45, 50) a stripe makes it 1 ^ 2 ^ 1 = 2, the red.
image::Image drawing(std::uint32_t width, std::uint32_t height) {
  image::Image picture = image::Image::truecolour(width, height);
  const image::Colour colours[] = {{250, 250, 250}, {20, 30, 40}, {200, 0, 0}, {0, 90, 200}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.setPixel(x, y, colours[((x / 37) ^ (y / 23) ^ (x / 5 % 3 == 0)) % 4]);
  return picture;
}

// --- the libpng writer the encoder replaced: zlib level 6, libpng's own filter choice ---------

struct LibpngOut {
  Bytes bytes;
};

// libpng's write callback. The io pointer is the LibpngOut given to png_set_write_fn, and libpng
// calls this many times for one file, so it must append.
void appendBytes(png_structp png, png_bytep from, png_size_t count) {
  auto* out = static_cast<LibpngOut*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), from, from + count);
}

// Has to exist although it does nothing: given a null flush callback, libpng falls back to its
// own, which treats the io pointer as a FILE.
void noFlush(png_structp) {}

// Holds the libpng calls that can jump out on an error. The vectors belong to the caller, so a
// jump back into this frame leaves them intact to be destroyed normally.
bool writeWithLibpng(png_structp png, png_infop info, LibpngOut& out, const image::Image& image,
                     png_bytepp rows) {
  // Must come before the other calls here: libpng reports an error by jumping to this point, where
  // setjmp then returns nonzero.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

Bytes libpngEncode(const image::Image& image) {
  const std::size_t rowBytes = std::size_t{image.width()} * 3;
  Bytes pixels(rowBytes * image.height());
  std::vector<png_bytep> rows(image.height());
  for (std::uint32_t top = 0; top < image.height(); ++top) {
    // Image rows count from the bottom and PNG rows from the top: with 1536 rows, PNG row 0 is
    // image row 1535.
    const auto from = image.row(image.height() - 1 - top);
    // These pointers lead into `pixels`, which must not be resized until the file is written.
    rows[top] = pixels.data() + top * rowBytes;
    std::copy(from.begin(), from.end(), rows[top]);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  LibpngOut out;
  // After an error the partial file is dropped, so the benchmark shows 0 bytes instead of a
  // plausible size.
  if (!writeWithLibpng(png, info, out, image, rows.data())) out.bytes.clear();
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

// --- compressors on the same filtered rows --------------------------------------------------

std::uint32_t bigEndian(const std::uint8_t* p) {
  // PNG stores chunk lengths with the high byte first: 0, 0, 1, 2 is 258. The bytes are widened
  // before shifting so that the top one cannot overflow a signed int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The rows exactly as our encoder filters them, read back from its file: its IDAT data inflated.
Bytes rowsAsEncoded(const image::Image& image) {
  const Bytes file = image::codecs::writePng(image, image::codecs::PngCompressor::Runs);
  Bytes stream;
  // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and a
  // 4-byte checksum, hence the 12; the closing IEND has no data and fits the bound exactly.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = bigEndian(&file[at]);
    // The compressed stream may be split over several IDAT chunks at arbitrary points, so their
    // data is joined before inflating.
    if (std::equal(&file[at + 4], &file[at + 8], "IDAT"))
      stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + std::size_t{length};
  }
  // Each row has a filter type byte ahead of its pixels: 2048x1536 gives 6145 * 1536 = 9,438,720
  // bytes.
  Bytes rows((std::size_t{image.width()} * 3 + 1) * image.height());
  uLongf size = rows.size();
  // `size` goes in as the room available and comes out as the bytes written. Anything but an exact
  // fit returns no rows.
  if (uncompress(rows.data(), &size, stream.data(), stream.size()) != Z_OK || size != rows.size())
    rows.clear();
  return rows;
}

// The row filter alone, as the encoder runs it on one thread.
Bytes filteredRows(const image::Image& image) {
  const std::size_t rowBytes = std::size_t{image.width()} * 3;
  image::codecs::PngRowFilter filter(rowBytes, 3, true);
  Bytes filtered((rowBytes + 1) * image.height());
  // PNG defines the row above the first as all zeros.
  Bytes zeros(rowBytes);
  std::span<const std::uint8_t> above = zeros;
  for (std::uint32_t top = 0; top < image.height(); ++top) {
    const auto row = image.row(image.height() - 1 - top);
    filter.filter(row, above, {filtered.data() + top * (rowBytes + 1), rowBytes + 1});
    // The filters predict from the unfiltered row above, so this keeps a view of the picture's own
    // row, not of the output just written.
    above = row;
  }
  return filtered;
}

std::size_t libdeflateBytes(const Bytes& input, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  // The bound covers the worst case for this compressor, so the output always fits.
  Bytes out(libdeflate_zlib_compress_bound(compressor, input.size()));
  const std::size_t size =
      libdeflate_zlib_compress(compressor, input.data(), input.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  return size;
}

std::size_t zlibBytes(const Bytes& input, int level, int memoryLevel, int strategy) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 15, memoryLevel, strategy);
  // The bound is asked for after deflateInit2 because it depends on the parameters set there. With
  // that much room, a single Z_FINISH call completes the stream.
  Bytes out(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<std::uint8_t*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

// Our literals-and-runs coder, in blocks of 256 KiB as the encoder gives it.
std::size_t runDeflaterBytes(const Bytes& input) {
  constexpr std::size_t kBlock = std::size_t{256} << 10;
  image::deflate::RunDeflater deflater(input.size());
  // The last block takes what remains: 9,438,720 bytes make 36 full blocks and one of 1536.
  for (std::size_t at = 0; at < input.size(); at += kBlock)
    deflater.addBlock(std::span(input).subspan(at, std::min(kBlock, input.size() - at)));
  return deflater.finish(true).size + 6;  // with a zlib header and checksum, as the others
}

struct Compressor {
  const char* name;
  std::function<std::size_t(const Bytes&)> run;
};

// The benchmarks keep references to these entries until they run, which static storage allows; the
// same holds for kChoices.
const Compressor kCompressors[] = {
    {"libdeflate1", [](const Bytes& b) { return libdeflateBytes(b, 1); }},
    {"libdeflate4", [](const Bytes& b) { return libdeflateBytes(b, 4); }},
    {"libdeflate6", [](const Bytes& b) { return libdeflateBytes(b, 6); }},
    {"libdeflate9", [](const Bytes& b) { return libdeflateBytes(b, 9); }},
    {"runs_velmoor", runDeflaterBytes},
    {"zlib_runs", [](const Bytes& b) { return zlibBytes(b, 1, 9, Z_RLE); }},
    {"zlib_huffman", [](const Bytes& b) { return zlibBytes(b, 1, 9, Z_HUFFMAN_ONLY); }},
    {"zlib6_filtered_libpng", [](const Bytes& b) { return zlibBytes(b, 6, 8, Z_FILTERED); }},
    {"zlib7_filtered_imagemagick", [](const Bytes& b) { return zlibBytes(b, 7, 9, Z_FILTERED); }},
};

// --- the benchmarks ---------------------------------------------------------------------------

void setSizes(benchmark::State& state, const image::Image& image, std::size_t bytes) {
  // Counts raw pixel bytes, without the filter bytes, in every group, so the Encode, Filter and
  // Deflate speeds share one scale. Widening first keeps the product out of 32 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image.width() *
                          image.height() * 3);
  state.counters["bytes"] = static_cast<double>(bytes);
}

struct Choice {
  const char* name;
  image::codecs::PngCompressor compressor;
};

const Choice kChoices[] = {
    {"velmoor", image::codecs::PngCompressor::Auto},
    {"velmoor_runs", image::codecs::PngCompressor::Runs},
    {"velmoor_libdeflate", image::codecs::PngCompressor::Libdeflate},
};

// Only registers: the lambdas run later and hold `picture` by reference, so the caller must keep
// it alive and in place until the benchmarks have run.
void registerFor(const std::string& name, const image::Image& picture) {
  for (const Choice& choice : kChoices) {
    benchmark::RegisterBenchmark(("Encode/" + name + "/" + choice.name).c_str(),
                                 [&picture, &choice](benchmark::State& state) {
                                   std::size_t size = 0;
                                   for (auto _ : state)
                                     size =
                                         image::codecs::writePng(picture, choice.compressor).size();
                                   setSizes(state, picture, size);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();  // ours runs on two threads: compare wall time
  }
  benchmark::RegisterBenchmark(("Encode/" + name + "/libpng").c_str(),
                               [&picture](benchmark::State& state) {
                                 std::size_t size = 0;
                                 for (auto _ : state) size = libpngEncode(picture).size();
                                 setSizes(state, picture, size);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("Filter/" + name).c_str(), [&picture](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(filteredRows(picture));
    setSizes(state, picture, 0);
  })->Unit(benchmark::kMillisecond);
  for (const Compressor& compressor : kCompressors) {
    benchmark::RegisterBenchmark(("Deflate/" + name + "/" + compressor.name).c_str(),
                                 [&picture, &compressor](benchmark::State& state) {
                                   // Prepared before the timed loop, so that only the compression
                                   // is measured.
                                   const Bytes filtered = rowsAsEncoded(picture);
                                   std::size_t size = 0;
                                   for (auto _ : state) size = compressor.run(filtered);
                                   setSizes(state, picture, size);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv and lowers argc, so what is left for the loop below is
  // pictures.
  benchmark::Initialize(&argc, argv);
  std::vector<std::pair<std::string, image::Image>> pictures;
  for (int i = 1; i < argc; ++i) {
    image::LoadResult loaded = image::loadImage(argv[i], image::FormatCode::Unknown);
    if (!loaded.image) {
      std::fprintf(stderr, "%s: %s\n", argv[i], loaded.error.c_str());
      return 1;
    }
    loaded.image->promoteToTruecolour();
    // The code above counts three bytes a pixel; an alpha channel in the encoded file would make
    // the inflated rows the wrong size.
    loaded.image->setAlpha({});
    const std::string path = argv[i];
    // A path without a slash works too, as npos + 1 is 0. "a/photo.v2.png" is named "photo", cut
    // at the first dot.
    const std::string stem = path.substr(path.find_last_of('/') + 1);
    pictures.emplace_back(stem.substr(0, stem.find('.')), std::move(*loaded.image));
  }
  if (pictures.empty()) {
    pictures.emplace_back("gradients_noise", gradientsWithNoise(2048, 1536));
    pictures.emplace_back("drawing", drawing(2048, 1536));
  }
  // Starts only once the vector is complete: adding a picture later could move the others and
  // break the references held by the benchmarks.
  for (const auto& [name, picture] : pictures) registerFor(name, picture);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
