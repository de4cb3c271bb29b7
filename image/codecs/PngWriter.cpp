// PNG files are written here rather than through libpng because the encoder is where a hide
// spends its time, and libpng's fixed pipeline (zlib's lazy matcher, one row at a time, one core)
// is slow. What was measured on this machine, on filtered rows of photographs and drawings
// (bench/PngEncoderBenchmark.cpp, docs/PERFORMANCE.md):
// - Rows are filtered the usual way: per row, the filter with the least sum of magnitudes. Palette
//   pictures stay unfiltered, as libpng leaves them, except grey ones, whose indices are levels.
// - Photographs: their filtered rows are mostly noise with few matches worth a back-reference.
//   zlib's run-length strategy (matches at distance 1 only, the rest Huffman-coded) is then both
//   the fastest and the smallest of all we tried, smaller than libdeflate at any fast level.
// - Drawings, text and smooth gradients: libdeflate (level 6) is much smaller than the runs.
// - A sample of rows, compressed both ways, decides which of the two the picture gets.
// - The second core: with runs, the picture is split in two halves, each filtered and deflated on
//   its own thread into raw deflate data; the first half ends on a sync flush (an empty stored
//   block, so byte-aligned and not final), so both halves join into one zlib stream, and the
//   Adler-32 checksums of the halves are combined. libdeflate compresses a whole buffer in one
//   call, which cannot be split like that; there the halves are only filtered in parallel.
#include "image/codecs/PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <thread>

#include "image/Codec.h"
#include "image/codecs/PngRowFilter.h"

namespace velmoor::image::codecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kRgb = 2, kPalette = 3, kRgba = 6;
constexpr int kLibdeflateLevel = 6;
// Largest IDAT chunk written; small enough for any reader, large enough to cost nothing.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// Below this much filtered data a second thread costs more than it saves.
constexpr std::size_t kSplitBytes = std::size_t{1} << 20;
// Filtered rows handed to zlib at a time, and the unit of progress reports.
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

// Deflated bytes in a buffer sized for the worst case; pages never written take no memory.
struct Deflated {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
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
// threads of their own. Rethrows what a thread threw once all are done.
template <typename Work>
void runParts(std::vector<Part>& parts, Work work) {
  std::vector<std::exception_ptr> errors(parts.size());
  std::vector<std::thread> threads;
  const auto guarded = [&](std::size_t i) {
    try {
      work(parts[i], i == 0);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  for (std::size_t i = 1; i < parts.size(); ++i) threads.emplace_back(guarded, i);
  guarded(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

std::uint32_t bandRows(const PngLayout& layout) {
  return static_cast<std::uint32_t>(
      std::max<std::size_t>(1, kBandBytes / layout.filteredRowBytes()));
}

// zlib's run-length strategy, raw deflate data without header or checksum.
class RunsDeflater {
 public:
  explicit RunsDeflater(std::size_t inputBytes) {
    // Compression level plays no part in the run-length strategy; memory level 9 gives the
    // Huffman codes longer blocks to adapt to, which measured smaller on photographs.
    if (deflateInit2(&stream_, 1, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK)
      throw CodecError("cannot start the PNG encoder");
    // The bound holds for Z_FINISH; a sync flush adds its empty stored block.
    capacity_ = deflateBound(&stream_, inputBytes) + 16;
    out_.bytes.reset(new std::uint8_t[capacity_]);
  }
  ~RunsDeflater() { deflateEnd(&stream_); }
  RunsDeflater(const RunsDeflater&) = delete;
  RunsDeflater& operator=(const RunsDeflater&) = delete;

  void add(std::span<std::uint8_t> bytes) { run(bytes, Z_NO_FLUSH); }
  // Ends the data: as the final block, or (for data others follow) on a byte boundary.
  Deflated finish(bool final) {
    run({}, final ? Z_FINISH : Z_SYNC_FLUSH);
    out_.size = used_;
    return std::move(out_);
  }

 private:
  void run(std::span<std::uint8_t> bytes, int flush) {
    stream_.next_in = bytes.data();
    stream_.avail_in = static_cast<uInt>(bytes.size());
    stream_.next_out = out_.bytes.get() + used_;
    stream_.avail_out = static_cast<uInt>(capacity_ - used_);
    const int result = deflate(&stream_, flush);
    const bool done = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK;
    if (!done || stream_.avail_in != 0 || stream_.avail_out == 0)
      throw CodecError("PNG: the compressor failed");
    used_ = capacity_ - stream_.avail_out;
  }

  z_stream stream_{};
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  Deflated out_;
};

void deflateRunsOfPart(const Image& image, const PngLayout& layout, Part& part, bool last,
                       Progress& progress, bool reports) {
  RowFilterer rows(image, layout, part.firstRow);
  RunsDeflater deflater(layout.filteredRowBytes() * part.rows);
  const std::uint32_t band = bandRows(layout);
  Bytes filtered(layout.filteredRowBytes() * std::min(band, part.rows));
  for (std::uint32_t done = 0; done < part.rows;) {
    const std::uint32_t count = std::min(band, part.rows - done);
    const std::span<std::uint8_t> bytes(filtered.data(), layout.filteredRowBytes() * count);
    rows.filterRows(count, bytes.data());
    part.adler = libdeflate_adler32(part.adler, bytes.data(), bytes.size());
    deflater.add(bytes);
    done += count;
    progress.add(count);
    if (reports) progress.report();
  }
  part.deflated = deflater.finish(last);
}

// The zlib stream as the parts' raw deflate data between a header and the combined checksum.
struct ZlibPieces {
  std::array<std::uint8_t, 2> header{};
  std::vector<Part> parts;
  std::array<std::uint8_t, 4> checksum{};
};

void putBigEndian(std::uint32_t value, std::uint8_t* to) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

ZlibPieces deflateRuns(const Image& image, const PngLayout& layout, Progress& progress) {
  ZlibPieces pieces;
  pieces.header = {0x78, 0x01};  // deflate with a 32 KiB window, "fastest" level flag
  pieces.parts = partsOf(layout);
  const std::size_t count = pieces.parts.size();
  runParts(pieces.parts, [&](Part& part, bool calling) {
    deflateRunsOfPart(image, layout, part, &part == &pieces.parts[count - 1], progress, calling);
  });
  std::uint32_t adler = pieces.parts[0].adler;
  for (std::size_t i = 1; i < count; ++i) {
    const z_off_t length =
        static_cast<z_off_t>(std::size_t{pieces.parts[i].rows} * layout.filteredRowBytes());
    adler = static_cast<std::uint32_t>(adler32_combine(adler, pieces.parts[i].adler, length));
  }
  putBigEndian(adler, pieces.checksum.data());
  return pieces;
}

// Every row filtered into one buffer (the halves in parallel), then one libdeflate call.
Deflated deflateWhole(const Image& image, const PngLayout& layout, Progress& progress) {
  Bytes filtered(layout.filteredBytes());
  std::vector<Part> parts = partsOf(layout);
  runParts(parts, [&](Part& part, bool calling) {
    RowFilterer rows(image, layout, part.firstRow);
    const std::uint32_t band = bandRows(layout);
    for (std::uint32_t done = 0; done < part.rows;) {
      const std::uint32_t count = std::min(band, part.rows - done);
      rows.filterRows(
          count, filtered.data() + (std::size_t{part.firstRow} + done) * layout.filteredRowBytes());
      done += count;
      progress.add(count);
      if (calling) progress.report();
    }
  });
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLibdeflateLevel);
  if (!compressor) throw std::bad_alloc();
  Deflated deflated;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
  deflated.bytes.reset(new (std::nothrow) std::uint8_t[bound]);
  if (deflated.bytes)
    deflated.size = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(),
                                             deflated.bytes.get(), bound);
  libdeflate_free_compressor(compressor);
  if (!deflated.bytes) throw std::bad_alloc();
  if (deflated.size == 0) throw CodecError("PNG: the compressor failed");
  return deflated;
}

// ---------------------------------------------------------------------------------------------

// Rows spread over the picture, filtered as they will be: what the choice of compressor sees.
Bytes sampleRows(const Image& image, const PngLayout& layout) {
  constexpr std::size_t kWholeBelow = std::size_t{1} << 20;
  constexpr std::uint32_t kBands = 8;
  constexpr std::size_t kBandSample = std::size_t{64} << 10;
  if (layout.filteredBytes() <= kWholeBelow || layout.height < 2 * kBands) {
    Bytes all(layout.filteredBytes());
    RowFilterer(image, layout, 0).filterRows(layout.height, all.data());
    return all;
  }
  const auto rowsPerBand = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kBandSample / layout.filteredRowBytes(), 2, layout.height / kBands));
  Bytes sample(std::size_t{kBands} * rowsPerBand * layout.filteredRowBytes());
  for (std::uint32_t band = 0; band < kBands; ++band) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{layout.height - rowsPerBand} *
                                                  band / (kBands - 1));
    RowFilterer(image, layout, first)
        .filterRows(rowsPerBand,
                    sample.data() + std::size_t{band} * rowsPerBand * layout.filteredRowBytes());
  }
  return sample;
}

std::size_t runsSize(std::span<std::uint8_t> bytes) {
  RunsDeflater deflater(bytes.size());
  deflater.add(bytes);
  return deflater.finish(true).size;
}

std::size_t libdeflateSize(std::span<const std::uint8_t> bytes) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLibdeflateLevel);
  if (!compressor) throw std::bad_alloc();
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor, bytes.size());
  std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[bound]);
  const std::size_t size =
      out ? libdeflate_deflate_compress(compressor, bytes.data(), bytes.size(), out.get(), bound)
          : 0;
  libdeflate_free_compressor(compressor);
  if (!out) throw std::bad_alloc();
  return size;
}

// Runs unless libdeflate saves more than 1 %: the runs are the faster of the two.
bool runsSuit(const Image& image, const PngLayout& layout) {
  Bytes sample = sampleRows(image, layout);
  return libdeflateSize(sample) * 101 >= runsSize(sample) * 100;
}

// ---------------------------------------------------------------------------------------------

class ChunkWriter {
 public:
  explicit ChunkWriter(Bytes& out) : out_(out) {}

  void begin(const char (&type)[5]) {
    start_ = out_.size();
    out_.insert(out_.end(), 4, 0);
    out_.insert(out_.end(), type, type + 4);
  }
  void append(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  std::size_t length() const { return out_.size() - start_ - 8; }
  void end() {
    putBigEndian(static_cast<std::uint32_t>(length()), out_.data() + start_);
    const std::uint32_t crc = libdeflate_crc32(0, out_.data() + start_ + 4, length() + 4);
    out_.insert(out_.end(), 4, 0);
    putBigEndian(crc, out_.data() + out_.size() - 4);
  }

 private:
  Bytes& out_;
  std::size_t start_ = 0;
};

// The zlib stream cut into IDAT chunks of at most kIdatBytes.
class IdatWriter {
 public:
  explicit IdatWriter(ChunkWriter& chunks) : chunks_(chunks) {}
  void append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      if (!open_) chunks_.begin("IDAT");
      open_ = true;
      const std::size_t take = std::min(bytes.size(), kIdatBytes - chunks_.length());
      chunks_.append(bytes.first(take));
      bytes = bytes.subspan(take);
      if (chunks_.length() == kIdatBytes) close();
    }
  }
  void close() {
    if (open_) chunks_.end();
    open_ = false;
  }

 private:
  ChunkWriter& chunks_;
  bool open_ = false;
};

std::size_t fileBytes(const Image& image, std::size_t zlibBytes) {
  const std::size_t idatChunks = zlibBytes / kIdatBytes + 1;
  return kSignature.size() + 25 + 12 + 3 * image.palette().size() + 12 * idatChunks + zlibBytes +
         12;
}

// Signature, IHDR and PLTE, then IDAT chunks filled by `writeData`, then IEND.
template <typename WriteData>
Bytes assemble(const Image& image, const PngLayout& layout, std::size_t zlibBytes,
               WriteData writeData) {
  Bytes out;
  out.reserve(fileBytes(image, zlibBytes));
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  ChunkWriter chunks(out);
  chunks.begin("IHDR");
  std::array<std::uint8_t, 13> header{};
  putBigEndian(layout.width, header.data());
  putBigEndian(layout.height, header.data() + 4);
  header[8] = 8;  // bits per sample; compression, filter method and interlace stay 0
  header[9] = layout.colourType;
  chunks.append(header);
  chunks.end();
  if (image.hasPalette()) {
    chunks.begin("PLTE");
    for (const Colour& c : image.palette()) chunks.append(std::array{c.red, c.green, c.blue});
    chunks.end();
  }
  IdatWriter idat(chunks);
  writeData(idat);
  idat.close();
  chunks.begin("IEND");
  chunks.end();
  return out;
}

}  // namespace

std::vector<std::uint8_t> writePng(const Image& image, const PngRowsDone& rowsDone) {
  if (!image.isValid()) throw CodecError("PNG: empty picture");
  const PngLayout layout = layoutOf(image);
  Progress progress(rowsDone, layout.height);
  Bytes out;
  if (runsSuit(image, layout)) {
    const ZlibPieces pieces = deflateRuns(image, layout, progress);
    std::size_t zlibBytes = pieces.header.size() + pieces.checksum.size();
    for (const Part& part : pieces.parts) zlibBytes += part.deflated.size;
    out = assemble(image, layout, zlibBytes, [&](IdatWriter& idat) {
      idat.append(pieces.header);
      for (const Part& part : pieces.parts) idat.append(part.deflated.view());
      idat.append(pieces.checksum);
    });
  } else {
    const Deflated deflated = deflateWhole(image, layout, progress);
    out = assemble(image, layout, deflated.size,
                   [&](IdatWriter& idat) { idat.append(deflated.view()); });
  }
  progress.report();
  return out;
}

}  // namespace velmoor::image::codecs
