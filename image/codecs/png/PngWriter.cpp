// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files are written here, not through libpng: the encoder is where a hide spends its time,
// and libpng's pipeline (zlib level 6, one core) is slow. What was measured on this machine
// (bench/PngEncoderBenchmark.cpp, figures in docs/PERFORMANCE.md) and chosen:
// - Rows are filtered as usual: per row, the filter whose bytes have the least sum of magnitudes
//   (the least entropy per row was tried too: no smaller). Palette pictures stay unfiltered, as
//   libpng leaves them, except grey ones, whose indices are levels: 15 to 40 % smaller filtered.
// - Photographs: their filtered rows are noise with few repeats worth a back-reference. Literals
//   and runs (RunDeflater) are then the fastest coding we tried and among the smallest;
//   libdeflate at its fast levels is 0.7 to 5 % larger, zlib's run-length strategy within 1 % of
//   the size either way and half as fast or slower.
// - Drawings, text and smooth gradients: libdeflate at level 6 is far smaller than runs.
// - A sample of rows, compressed both ways, decides which of the two the picture gets
//   (PngCompressor::Auto; a caller may name one instead); the runs, being faster, keep it unless
//   libdeflate saves more than 1 %.
// - The second core: with runs, the picture is split in two halves, each filtered and deflated on
//   its own thread; the first half ends on an empty stored block (byte-aligned, not final), so
//   the halves join into one zlib stream, and their Adler-32 checksums are combined. libdeflate
//   compresses a whole buffer in one call, which cannot be split like that: there only the
//   filtering is shared.
#include "image/codecs/png/PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

#include "image/Codec.h"
#include "image/codecs/png/PngChunks.h"
#include "image/codecs/png/PngRowFilter.h"
#include "image/deflate/RunDeflater.h"

namespace velmoor::image::codecs {
namespace {

using deflate::Deflated;
using deflate::RunDeflater;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRgb = 2, kPalette = 3, kRgba = 6;
constexpr int kLibdeflateLevel = 6;
// Smaller pictures are written on one thread: a few milliseconds of work, not worth a second.
constexpr std::size_t kSplitBytes = std::size_t{1} << 20;
// Filtered rows deflated as one block, and the unit of progress reports.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t colourType = kRgb;
  unsigned bytesPerPixel = 3;
  bool adaptive = true;  // filters chosen row by row

  std::size_t rowBytes() const { return std::size_t{width} * bytesPerPixel; }
  std::size_t filteredRowBytes() const { return 1 + rowBytes(); }
  std::size_t filteredBytes() const { return filteredRowBytes() * height; }
};

PngLayout layoutOf(const Image& image) {
  PngLayout layout{image.width(), image.height()};
  if (image.hasPalette()) {
    layout.colourType = kPalette;
    layout.bytesPerPixel = 1;
    layout.adaptive = image.isGrayScale();
  } else if (!image.alpha().empty()) {
    layout.colourType = kRgba;
    layout.bytesPerPixel = 4;
  }
  return layout;
}

// Filters rows in file order (top row first) from a picture stored bottom-up.
class RowFilterer {
 public:
  RowFilterer(const Image& image, const PngLayout& layout, std::uint32_t firstRow)
      : image_(image),
        layout_(layout),
        next_(firstRow),
        filter_(layout.rowBytes(), layout.bytesPerPixel, layout.adaptive),
        interleaved_(layout.colourType == kRgba ? layout.rowBytes() : 0),
        interleavedAbove_(interleaved_.size()) {
    if (firstRow == 0) {
      zeros_.assign(layout.rowBytes(), 0);
      above_ = zeros_;
    } else {
      above_ = rawRow(firstRow - 1, interleavedAbove_);
    }
  }

  // Filters the next `count` rows into `out`, filteredRowBytes() each.
  void filterRows(std::uint32_t count, std::uint8_t* out) {
    const std::size_t stride = layout_.filteredRowBytes();
    for (std::uint32_t i = 0; i < count; ++i, ++next_, out += stride) {
      const auto row = rawRow(next_, interleaved_);
      filter_.filter(row, above_, {out, stride});
      above_ = row;
      interleaved_.swap(interleavedAbove_);  // buffers keep their addresses: above_ stays valid
    }
  }

 private:
  // The unfiltered bytes of file row `top`: the picture's own row, or RGBA put together in `into`.
  std::span<const std::uint8_t> rawRow(std::uint32_t top, Bytes& into) const {
    const std::uint32_t y = layout_.height - 1 - top;
    const auto row = image_.row(y);
    if (layout_.colourType != kRgba) return row;
    const std::uint8_t* alpha = image_.alpha().data() + std::size_t{y} * layout_.width;
    for (std::uint32_t x = 0; x < layout_.width; ++x) {
      std::copy_n(row.data() + std::size_t{x} * 3, 3, into.data() + std::size_t{x} * 4);
      into[std::size_t{x} * 4 + 3] = alpha[x];
    }
    return into;
  }

  const Image& image_;
  const PngLayout& layout_;
  std::uint32_t next_;
  PngRowFilter filter_;
  Bytes interleaved_, interleavedAbove_, zeros_;
  std::span<const std::uint8_t> above_;
};

// Rows done on every thread; reported only on the thread that asked for the picture.
class Progress {
 public:
  Progress(const PngRowsDone& callback, std::uint32_t total) : callback_(callback), total_(total) {}
  void add(std::uint32_t rows) { done_ += rows; }
  void report() const {
    if (callback_) callback_(done_.load(), total_);
  }

 private:
  const PngRowsDone& callback_;
  std::uint32_t total_;
  std::atomic<std::uint32_t> done_ = 0;
};

// A band of rows of the picture, filtered and deflated by one thread.
struct Part {
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  Deflated deflated;
  std::uint32_t adler = 1;  // Adler-32 of the part's filtered rows
};

std::vector<Part> partsOf(const PngLayout& layout) {
  const bool split = layout.height >= 2 && layout.filteredBytes() >= kSplitBytes &&
                     std::thread::hardware_concurrency() >= 2;
  std::vector<Part> parts(split ? 2 : 1);
  parts[0].rows = split ? layout.height / 2 : layout.height;
  if (split) {
    parts[1].firstRow = parts[0].rows;
    parts[1].rows = layout.height - parts[0].rows;
  }
  return parts;
}

// Runs `work(part, onCallingThread)` for every part: the first on this thread, the others on
// threads of their own (or after it, where no thread can be started). Rethrows what a part threw
// once all are done.
template <typename Work>
void runParts(std::vector<Part>& parts, Work work) {
  std::vector<std::exception_ptr> errors(parts.size());
  std::vector<std::thread> threads;
  std::vector<std::size_t> withoutThread;
  const auto guarded = [&](std::size_t i) {
    try {
      work(parts[i], i == 0);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  for (std::size_t i = 1; i < parts.size(); ++i) {
    try {
      threads.emplace_back(guarded, i);
    } catch (const std::system_error&) {
      withoutThread.push_back(i);
    }
  }
  guarded(0);
  for (std::size_t i : withoutThread) guarded(i);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

std::uint32_t bandRows(const PngLayout& layout) {
  return static_cast<std::uint32_t>(
      std::max<std::size_t>(1, kBandBytes / layout.filteredRowBytes()));
}

// Filters the rows of `part` a band at a time into `room`, which holds either the whole part
// (each band at its place) or one band (each band at its start), and passes each band to `use`.
template <typename Use>
void filterBands(const Image& image, const PngLayout& layout, const Part& part,
                 std::span<std::uint8_t> room, Progress& progress, bool reports, Use use) {
  RowFilterer rows(image, layout, part.firstRow);
  const std::size_t stride = layout.filteredRowBytes();
  const std::uint32_t band = bandRows(layout);
  const bool wholePart = room.size() >= stride * part.rows;
  for (std::uint32_t done = 0; done < part.rows;) {
    const std::uint32_t count = std::min(band, part.rows - done);
    const auto bytes = room.subspan(wholePart ? done * stride : 0, count * stride);
    rows.filterRows(count, bytes.data());
    use(bytes);
    done += count;
    progress.add(count);
    if (reports) progress.report();
  }
}

void deflateRunsOfPart(const Image& image, const PngLayout& layout, Part& part,
                       RunDeflater& deflater, bool last, Progress& progress, bool reports) {
  Bytes band(layout.filteredRowBytes() * std::min(bandRows(layout), part.rows));
  filterBands(image, layout, part, band, progress, reports, [&](std::span<std::uint8_t> bytes) {
    part.adler = libdeflate_adler32(part.adler, bytes.data(), bytes.size());
    deflater.addBlock(bytes);
  });
  part.deflated = deflater.finish(last);
}

// The zlib stream as the parts' raw deflate data between a header and the combined checksum.
struct ZlibPieces {
  std::array<std::uint8_t, 2> header{};
  std::vector<Part> parts;
  std::array<std::uint8_t, 4> checksum{};
};

ZlibPieces deflateRuns(const Image& image, const PngLayout& layout, Progress& progress) {
  ZlibPieces pieces;
  pieces.header = {0x78, 0x01};  // deflate with a 32 KiB window, "fastest" level flag
  pieces.parts = partsOf(layout);
  const std::size_t count = pieces.parts.size();
  // The output buffers are made here, on the calling thread: memory a thread frees goes back to
  // that thread's own malloc arena, where later work on the calling thread (such as reading the
  // file back) cannot use it.
  std::vector<RunDeflater> deflaters;
  for (const Part& part : pieces.parts)
    deflaters.emplace_back(layout.filteredRowBytes() * part.rows);
  runParts(pieces.parts, [&](Part& part, bool calling) {
    const auto index = static_cast<std::size_t>(&part - pieces.parts.data());
    deflateRunsOfPart(image, layout, part, deflaters[index], index == count - 1, progress, calling);
  });
  std::uint32_t adler = pieces.parts[0].adler;
  for (std::size_t i = 1; i < count; ++i) {
    const z_off_t length =
        static_cast<z_off_t>(std::size_t{pieces.parts[i].rows} * layout.filteredRowBytes());
    adler = static_cast<std::uint32_t>(adler32_combine(adler, pieces.parts[i].adler, length));
  }
  for (int i = 0; i < 4; ++i) pieces.checksum[i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
  return pieces;
}

// A whole zlib stream from libdeflate.
Deflated libdeflateZlib(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(kLibdeflateLevel), libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  Deflated deflated;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), bytes.size());
  deflated.bytes.reset(new std::uint8_t[bound]);
  deflated.size = libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(),
                                           deflated.bytes.get(), bound);
  if (deflated.size == 0) throw CodecError("PNG: the compressor failed", CodecErrorKind::Failed);
  return deflated;
}

// Every row filtered into one buffer (the halves in parallel), then one libdeflate call.
Deflated deflateWhole(const Image& image, const PngLayout& layout, Progress& progress) {
  Bytes filtered(layout.filteredBytes());
  std::vector<Part> parts = partsOf(layout);
  const std::size_t stride = layout.filteredRowBytes();
  runParts(parts, [&](Part& part, bool calling) {
    const auto room = std::span(filtered).subspan(part.firstRow * stride, part.rows * stride);
    filterBands(image, layout, part, room, progress, calling, [](std::span<std::uint8_t>) {});
  });
  return libdeflateZlib(filtered);
}

// ---------------------------------------------------------------------------------------------

// Rows spread over the picture, filtered as they will be: what the choice of compressor sees.
// Small pictures are taken whole; others as 8 bands of about 64 KiB each.
Bytes sampleRows(const Image& image, const PngLayout& layout) {
  constexpr std::size_t kWholeBelow = std::size_t{1} << 20;
  constexpr std::uint32_t kBands = 8;
  constexpr std::size_t kBandSample = std::size_t{64} << 10;
  const std::size_t stride = layout.filteredRowBytes();
  const bool whole = layout.filteredBytes() <= kWholeBelow;
  const std::uint32_t bands = whole ? 1 : std::min(kBands, layout.height);
  const auto rowsPerBand = whole ? layout.height
                                 : static_cast<std::uint32_t>(std::clamp<std::size_t>(
                                       kBandSample / stride, 1, layout.height / bands));
  Bytes sample(std::size_t{bands} * rowsPerBand * stride);
  for (std::uint32_t band = 0; band < bands; ++band) {
    const auto first = bands == 1
                           ? 0
                           : static_cast<std::uint32_t>(std::uint64_t{layout.height - rowsPerBand} *
                                                        band / (bands - 1));
    RowFilterer(image, layout, first)
        .filterRows(rowsPerBand, sample.data() + std::size_t{band} * rowsPerBand * stride);
  }
  return sample;
}

std::size_t runsSize(std::span<const std::uint8_t> bytes) {
  RunDeflater deflater(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kBandBytes)
    deflater.addBlock(bytes.subspan(at, std::min(kBandBytes, bytes.size() - at)));
  return deflater.finish(true).size;
}

// Runs unless libdeflate saves more than 1 %: the runs are the faster of the two.
bool runsSuit(const Image& image, const PngLayout& layout) {
  Bytes sample = sampleRows(image, layout);
  return libdeflateZlib(sample).size * 101 >= runsSize(sample) * 100;
}

}  // namespace

std::vector<std::uint8_t> writePng(const Image& image, PngCompressor compressor,
                                   const PngRowsDone& rowsDone) {
  if (!image.isValid()) throw CodecError("PNG: empty picture", CodecErrorKind::Unsupported);
  const PngLayout layout = layoutOf(image);
  const PngHeader header{layout.width, layout.height, layout.colourType};
  Progress progress(rowsDone, layout.height);
  Bytes file;
  const bool runs = compressor == PngCompressor::Runs ||
                    (compressor == PngCompressor::Auto && runsSuit(image, layout));
  if (runs) {
    const ZlibPieces pieces = deflateRuns(image, layout, progress);
    std::vector<std::span<const std::uint8_t>> stream = {pieces.header};
    for (const Part& part : pieces.parts) stream.push_back(part.deflated.view());
    stream.push_back(pieces.checksum);
    file = pngFile(header, image.palette(), stream);
  } else {
    const Deflated deflated = deflateWhole(image, layout, progress);
    const std::span<const std::uint8_t> stream[] = {deflated.view()};
    file = pngFile(header, image.palette(), stream);
  }
  progress.report();
  return file;
}

}  // namespace velmoor::image::codecs
