// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF pictures through libtiff, read from and written to memory.
//
// Reading unpacks strips or tiles, contiguous or planar, into one 16-bit sample array and maps
// it by photometric interpretation; anything else libtiff's RGBA reader knows (YCbCr, Lab, ...)
// goes through that reader. Writing is always uncompressed 8-bit RGB, alpha as an extra sample.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"
#include "image/codecs/ExpansionBounds.h"

namespace velmoor::image::codecs {
namespace {

// Largest single allocation libtiff may make for one strip or tile.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t{1} << 30;

// The memory "file" behind a TIFF handle, with the first error libtiff reported.
struct MemoryFile {
  // Exactly one of input and output is set: open() is handed a reader's file or a writer's, and
  // the callbacks tell the two apart by the pointer that is not null. Neither buffer is owned
  // here.
  const std::uint8_t* input = nullptr;
  std::vector<std::uint8_t>* output = nullptr;
  // For input the fixed length of the data, for output the end of the furthest byte written so
  // far.
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::string error;
};

// Hands out what is left when less than count remains, and 0 at the end. With size 100 and
// position 96, a request for 16 bytes copies 4 and leaves the position at 100.
tmsize_t readProc(thandle_t handle, void* into, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->input || count < 0 || file->position >= file->size) return 0;
  const auto n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size - file->position);
  std::memcpy(into, file->input + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}

// Grows the output on demand, so a gap left by an earlier seek is filled with zeros by resize().
// Writes inside the existing data overwrite it in place.
tmsize_t writeProc(thandle_t handle, void* from, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->output || count < 0) return -1;
  const auto n = static_cast<std::uint64_t>(count);
  try {
    if (file->position + n > file->output->size()) file->output->resize(file->position + n);
  } catch (const std::bad_alloc&) {
    // Reported through the return value, since a C++ exception must not unwind through libtiff's C
    // frames.
    return -1;
  }
  std::memcpy(file->output->data() + file->position, from, n);
  file->position += n;
  // Size never shrinks here: libtiff seeks back to patch offsets in bytes already written, and
  // those writes end before the furthest one.
  file->size = std::max(file->size, file->position);
  return count;
}

// SEEK_SET keeps base at 0. The offset is unsigned, so a step backwards arrives as a huge value
// and the sum wraps to the right place: position 10 with an offset of -4 gives 6.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->size;
  const std::uint64_t target = base + offset;
  // Reading never goes beyond the data; writing may leave a gap that later writes fill.
  if (file->input && target > file->size) return static_cast<toff_t>(-1);
  // Classic TIFF, which mode "w" writes, has 32-bit offsets and so cannot address anything past 4
  // GiB.
  if (file->output && target > (std::uint64_t{1} << 32)) return static_cast<toff_t>(-1);
  file->position = target;
  return target;
}

// Nothing to release, as the buffers belong to the callers of open().
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// Returning 0 tells libtiff that the data cannot be mapped, so it goes through readProc instead.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps only the first message, which is nearest the cause; later ones often just follow from it.
// Text beyond 199 characters is cut by vsnprintf. The non-zero result marks the error as handled
// and keeps libtiff from passing it on to its global handler.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->error.empty()) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    file->error = text;
  }
  return 1;
}

// Drops the warning; as in onError, 1 stops the global handler from printing it.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// TIFFClose may still write through the callbacks, so the MemoryFile and its output buffer must
// outlive the handle.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff keeps the address of file, both as the callbacks' handle and as the error handlers' user
// data. The object must therefore stay where it is until the returned handle is closed.
TiffHandle open(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) throw CodecError("TIFF: out of memory", CodecErrorKind::Failed);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &file);
  TIFF* tif = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc,
                                sizeProc, mapProc, unmapProc, options);
  // The options are needed only during the open call, so they are freed before the result is
  // looked at, on success and failure alike.
  TIFFOpenOptionsFree(options);
  if (!tif)
    throw CodecError("TIFF: " + (file.error.empty() ? std::string("unreadable") : file.error));
  return TiffHandle(tif);
}

// Samples of 1 to 8 bits are stretched to 0..255; 16-bit samples are rounded, v * 255 / 65535.
std::uint8_t to8Bits(std::uint16_t value, int bits) {
  // Adding 32767 before dividing rounds to nearest: 128 becomes 0, 129 becomes 1 and 65535 becomes
  // 255. The largest product still fits in 32 bits.
  if (bits == 16) return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
  if (bits == 8) return static_cast<std::uint8_t>(value);
  // For 1, 2 and 4 bits max is 1, 3 or 15, each a divisor of 255, so the division is exact: the
  // 2-bit value 2 gives 170, the 4-bit value 7 gives 119.
  const unsigned max = (1u << bits) - 1u;
  return static_cast<std::uint8_t>(value * 255u / max);
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 1;
  // Read with plain TIFFGetField, which leaves the variable alone when the tag is absent, so this
  // value then stands.
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t extraSamples = 0;
  std::uint16_t inkSet = INKSET_CMYK;
  std::uint16_t compression = COMPRESSION_NONE;
};

// Decodes one picture from memory by one of two routes: unpackSamples() fills samples_ and
// mapSamples() turns them into an Image, or readThroughRgba() leaves the whole conversion to
// libtiff. The input bytes are not copied and must outlive the reader. The reader must not be
// moved, because libtiff holds the address of file_.
class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> bytes) : fileBytes_(bytes.size()) {
    // file_ has to be filled before open(), which reads the TIFF header through it at once. The
    // "m" in the mode turns memory mapping off.
    file_.input = bytes.data();
    file_.size = bytes.size();
    tif_ = open(file_, "rm");
  }

  // The order matters: the header fields feed the checks, and the checks come before the large
  // allocations of both routes.
  Image read() {
    readHeader();
    checkDimensions(h_.width, h_.height);
    // The samples are unpacked 16 bits each: a header claiming thousands of samples per pixel
    // would ask for gigabytes however small the file. Allow what an RGBA picture of the
    // largest size needs.
    if (std::uint64_t{h_.width} * h_.height * h_.samplesPerPixel > kMaxPixels * 4)
      throw CodecError("TIFF: too many samples per pixel for the picture size",
                       CodecErrorKind::TooLarge);
    refuseUnfillable();
    if (!unpackable()) return readThroughRgba();
    unpackSamples();
    return mapSamples();
  }

 private:
  // Prefers libtiff's own first message, if there is one, to the general text of the caller.
  [[noreturn]] void fail(const char* what) const {
    throw CodecError("TIFF: " + (file_.error.empty() ? std::string(what) : file_.error));
  }

  void readHeader() {
    TIFF* t = tif_.get();
    // Width and height have no default in TIFF, so a file without either cannot be decoded.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &h_.width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h_.height))
      fail("no picture size");
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &h_.samplesPerPixel);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &h_.bitsPerSample);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &h_.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &h_.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &h_.sampleFormat);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &h_.inkSet);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &h_.compression);
    // libtiff hands out the count together with a pointer to the kinds, so both arguments are
    // required even though only the count is used.
    std::uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &h_.extraSamples, &kinds);
    // JPEG-compressed YCbCr: let the JPEG decoder hand out RGB.
    if (h_.compression == COMPRESSION_JPEG && h_.photometric == PHOTOMETRIC_YCBCR) {
      // Must be set before any strip, tile or scanline size is asked for, as it changes the
      // decoded layout from possibly subsampled YCbCr to full RGB. The photometric value is
      // changed with it so that the later steps treat the samples as RGB.
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      h_.photometric = PHOTOMETRIC_RGB;
    }
  }

  // How many leading samples of a pixel carry colour; anything after them is extra. Zero means
  // that mapSamples() has no rule for this kind of picture, and unpackable() then picks the RGBA
  // route.
  int colourSamples() const {
    switch (h_.photometric) {
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_PALETTE:
        return 1;
      case PHOTOMETRIC_RGB:
        return 3;
      case PHOTOMETRIC_SEPARATED:
        return h_.inkSet == INKSET_CMYK ? 4 : 0;
      default:
        return 0;
    }
  }

  bool unpackable() const {
    const int bits = h_.bitsPerSample;
    const int colours = colourSamples();
    if (colours == 0 || h_.sampleFormat != SAMPLEFORMAT_UINT) return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    // mapSamples() stores palette indices in one byte, so 16-bit indices would lose their upper
    // half.
    if (h_.photometric == PHOTOMETRIC_PALETTE && bits == 16) return false;
    // With fewer samples than colours, mapSamples() would read into the next pixel, and past the
    // end of samples_ at the last one.
    return h_.samplesPerPixel >= colours;
  }

  // Refuses, before any samples are allocated, strips or tiles whose bytes in the file cannot
  // fill the picture even at their compression's best ratio, or of which any is empty.
  void refuseUnfillable() const {
    TIFF* t = tif_.get();
    const std::uint32_t chunks = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // Sums the bytes really present: in a file of 1000 bytes, a strip at offset 900 that claims
    // 500 adds 100, and one that starts at or past the end adds nothing.
    std::uint64_t dataBytes = 0;
    for (std::uint32_t i = 0; i < chunks; ++i) {
      const std::uint64_t offset = TIFFGetStrileOffset(t, i);
      const std::uint64_t count = TIFFGetStrileByteCount(t, i);
      if (count == 0) throw CodecError("TIFF: a strip or tile holds no data");
      // Only what lies within the file counts, however much a count claims.
      if (offset < fileBytes_) dataBytes += std::min(count, fileBytes_ - offset);
    }
    checkDataCanFill(h_.width, h_.height, leastDataBytes(), dataBytes, fileBytes_);
  }

  // The fewest compressed bytes that can decode to the whole picture; nothing is known of the
  // coders not listed (WebP, JBIG, ...), which may code a flat picture in next to nothing.
  std::uint64_t leastDataBytes() const {
    // Divides rounding up, since a part of a byte still takes a whole one: 1001 bytes at an
    // expansion of 64 need at least 16.
    const auto atLeast = [](std::uint64_t bytes, std::uint64_t expansion) {
      return (bytes + expansion - 1) / expansion;
    };
    // With separate planes a scanline holds one sample per pixel, so the size must be multiplied
    // by the number of planes. An 8-bit RGB picture of 100 x 50 comes to 15000 bytes either way:
    // 300 * 50 * 1 or 100 * 50 * 3.
    const std::uint64_t planes = h_.planar == PLANARCONFIG_SEPARATE ? h_.samplesPerPixel : 1;
    const std::uint64_t unpacked = TIFFScanlineSize64(tif_.get()) * h_.height * planes;
    switch (h_.compression) {
      case COMPRESSION_NONE:
        return unpacked;
      case COMPRESSION_PACKBITS:
        return atLeast(unpacked, kPackBitsMostExpansion);
      case COMPRESSION_LZW:
        return atLeast(unpacked, kLzwMostExpansion);
      case COMPRESSION_DEFLATE:
      case COMPRESSION_ADOBE_DEFLATE:
        return atLeast(unpacked, kDeflateMostExpansion);
      case COMPRESSION_ZSTD:
      case COMPRESSION_LZMA:
        return atLeast(unpacked, kZstdOrLzmaMostExpansion);
      case COMPRESSION_JPEG:
      case COMPRESSION_OJPEG:
        // Counted in pixels of each plane rather than in unpacked bytes, because the bound itself
        // is in pixels per byte.
        return atLeast(std::uint64_t{h_.width} * h_.height * planes, kHuffmanJpegMostPixelsPerByte);
      case COMPRESSION_CCITTRLE:
      case COMPRESSION_CCITTRLEW:
      case COMPRESSION_CCITTFAX3:
      case COMPRESSION_CCITTFAX4:
        return atLeast(std::uint64_t{h_.height} * planes, 8);  // a row takes a bit at the least
      default:
        return 0;
    }
  }

  // Every sample of every pixel, top row first, in samples_ (samplesPerPixel per pixel).
  void unpackSamples() {
    TIFF* t = tif_.get();
    const std::size_t spp = h_.samplesPerPixel;
    // The product was limited in read(), so this allocation is bounded whatever the header claims.
    samples_.assign(std::size_t{h_.width} * h_.height * spp, 0);
    const bool planar = h_.planar == PLANARCONFIG_SEPARATE;
    const std::size_t planes = planar ? spp : 1;
    // A strip or tile of a planar file holds a single sample per pixel, that of its own plane; a
    // contiguous one holds them all interleaved.
    const std::size_t chunkSpp = planar ? 1 : spp;
    const bool tiled = TIFFIsTiled(t);
    // Strips span the whole width, so for them the loop over x0 below runs once per row of chunks.
    std::uint32_t chunkWidth = h_.width;
    std::uint32_t chunkHeight = 0;
    if (tiled) {
      if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &chunkWidth) ||
          !TIFFGetField(t, TIFFTAG_TILELENGTH, &chunkHeight) || chunkWidth == 0 || chunkHeight == 0)
        fail("bad tile size");
    } else {
      TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &chunkHeight);
      // A missing tag yields the largest 32-bit number, meaning one strip for everything; it is
      // cut to the height. The lower bound of 1 keeps the loop over y0 advancing when the file
      // says 0.
      chunkHeight = std::clamp(chunkHeight, std::uint32_t{1}, h_.height);
    }
    const tmsize_t chunkBytes = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    if (chunkBytes <= 0) fail("bad strip size");
    // Each row starts on a byte boundary: 10 one-bit samples take (10 + 7) / 8 = 2 bytes. For
    // tiles this is the full tile width, including any part that hangs over the picture's edge.
    const std::size_t rowBytes = (std::size_t{chunkWidth} * chunkSpp * h_.bitsPerSample + 7) / 8;
    // unpackRow() trusts rowBytes to locate its rows; if libtiff's size for the chunk were smaller
    // than this layout, it would read past the buffer.
    if (rowBytes * chunkHeight > static_cast<std::size_t>(chunkBytes)) fail("bad strip size");
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkBytes));

    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (std::uint32_t y0 = 0; y0 < h_.height; y0 += chunkHeight) {
        for (std::uint32_t x0 = 0; x0 < h_.width; x0 += chunkWidth) {
          const auto p = static_cast<std::uint16_t>(plane);
          const tmsize_t got =
              tiled ? TIFFReadEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, p), chunk.data(),
                                          chunkBytes)
                    : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y0, p), chunk.data(), chunkBytes);
          if (got < 0) fail("damaged picture data");
          // The last chunks may reach beyond the picture, and only the part inside is copied. With
          // a width of 100 and tiles of 64, the second tile starts at 64 and gives 36 columns.
          const std::uint32_t rows = std::min(chunkHeight, h_.height - y0);
          const std::uint32_t columns = std::min(chunkWidth, h_.width - x0);
          for (std::uint32_t r = 0; r < rows; ++r)
            unpackRow(chunk.data() + r * rowBytes, columns, chunkSpp, plane,
                      (std::size_t{y0 + r} * h_.width + x0) * spp);
        }
      }
    }
  }

  // Spreads one row of a chunk into samples_, where `to` is the index of sample 0 of the row's
  // first pixel. The values stay unscaled, as palette indices must not be stretched.
  void unpackRow(const std::uint8_t* row, std::uint32_t columns, std::size_t chunkSpp,
                 std::size_t plane, std::size_t to) {
    const int bits = h_.bitsPerSample;
    const std::size_t spp = h_.samplesPerPixel;
    for (std::uint32_t x = 0; x < columns; ++x) {
      for (std::size_t k = 0; k < chunkSpp; ++k) {
        const std::size_t n = std::size_t{x} * chunkSpp + k;
        std::uint16_t v;
        if (bits == 16) {
          std::memcpy(&v, row + n * 2, 2);  // libtiff already swapped to host order
        } else if (bits == 8) {
          v = row[n];
        } else {
          const std::size_t bit = n * static_cast<std::size_t>(bits);
          // Samples are packed from the high bit down. At 4 bits, sample 3 starts at bit 12, so it
          // lies in byte 1 with shift 8 - 4 - 4 = 0, the low half; sample 2 has shift 4, the high
          // half.
          const unsigned shift = 8u - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
          v = static_cast<std::uint16_t>((row[bit / 8] >> shift) & ((1u << bits) - 1u));
        }
        // A chunk with one sample per pixel puts it in the slot of its plane. For a contiguous
        // single-sample picture plane and k are both 0, so the same choice holds.
        samples_[to + x * spp + (chunkSpp == 1 ? plane : k)] = v;
      }
    }
  }

  Image mapSamples() const {
    const std::size_t spp = h_.samplesPerPixel;
    const int bits = h_.bitsPerSample;
    const int colours = colourSamples();
    Image image = makeImage();
    std::vector<std::uint8_t> alpha;
    // The first sample after the colours is taken as alpha whatever kind the file declares for it,
    // and further ones are ignored. Both conditions are needed: the count comes from a tag of its
    // own, while spp decides whether s[colours] lies within the pixel.
    const bool withAlpha = h_.extraSamples > 0 && spp > static_cast<std::size_t>(colours);
    if (withAlpha) alpha.resize(samples_.size() / spp);
    for (std::uint32_t top = 0; top < h_.height; ++top) {
      // samples_ starts with the top row, Image with the bottom one: in a picture 10 rows high,
      // top 0 goes to row 9.
      const std::uint32_t y = h_.height - 1 - top;
      const std::uint16_t* s = samples_.data() + std::size_t{top} * h_.width * spp;
      std::span<std::uint8_t> to = image.row(y);
      for (std::uint32_t x = 0; x < h_.width; ++x, s += spp) {
        if (withAlpha) alpha[std::size_t{y} * h_.width + x] = to8Bits(s[colours], bits);
        switch (h_.photometric) {
          case PHOTOMETRIC_PALETTE:
            to[x] = static_cast<std::uint8_t>(s[0]);
            break;
          case PHOTOMETRIC_MINISBLACK:
            to[x] = to8Bits(s[0], bits);
            break;
          case PHOTOMETRIC_MINISWHITE:
            // Zero is white in this kind, so the value is inverted after stretching: a 1-bit 0
            // becomes 255.
            to[x] = static_cast<std::uint8_t>(255 - to8Bits(s[0], bits));
            break;
          case PHOTOMETRIC_RGB:
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = to8Bits(s[c], bits);
            break;
          default: {
            // CMYK: each colour is (255 - ink) * (255 - black) / 255, rounded.
            const unsigned black = 255u - to8Bits(s[3], bits);
            // With cyan ink 55 and black ink 51, red is (200 * 204 + 127) / 255 = 160.
            for (int c = 0; c < 3; ++c)
              to[x * 3 + c] =
                  static_cast<std::uint8_t>(((255u - to8Bits(s[c], bits)) * black + 127u) / 255u);
          }
        }
      }
    }
    // The vector is still empty here when the picture has no alpha.
    image.setAlpha(std::move(alpha));
    return image;
  }

  // Grey pictures become palette pictures with a grey ramp, so the stretched 8-bit sample serves
  // directly as the index.
  Image makeImage() const {
    if (h_.photometric == PHOTOMETRIC_MINISBLACK || h_.photometric == PHOTOMETRIC_MINISWHITE)
      return Image::paletted(h_.width, h_.height, greyRamp(), 8);
    if (h_.photometric != PHOTOMETRIC_PALETTE) return Image::truecolour(h_.width, h_.height);
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    // The three arrays belong to libtiff and have 2^bitsPerSample entries each, so they are copied
    // into the palette and not freed.
    if (!TIFFGetField(tif_.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
      fail("colour map missing");
    // At most 256, since unpackable() turns 16-bit palette pictures away.
    const std::size_t count = std::size_t{1} << h_.bitsPerSample;
    // Old writers stored 8-bit values in the 16-bit colour map; take them as they are.
    bool eightBit = true;
    // Decided for the map as a whole: a single value above 255 in any channel means that every
    // entry is scaled down from 16 bits.
    for (std::size_t i = 0; i < count; ++i)
      if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
    const auto scale = [eightBit](std::uint16_t v) {
      return eightBit ? static_cast<std::uint8_t>(v) : to8Bits(v, 16);
    };
    std::vector<Colour> palette(count);
    for (std::size_t i = 0; i < count; ++i)
      palette[i] = {scale(red[i]), scale(green[i]), scale(blue[i])};
    // 2-bit pictures go into a 4-bit image; the palette keeps its 4 entries.
    const int depth = h_.bitsPerSample == 1 ? 1 : h_.bitsPerSample <= 4 ? 4 : 8;
    return Image::paletted(h_.width, h_.height, std::move(palette), depth);
  }

  // Serves the kinds unpackable() refuses. Colours arrive as 8-bit RGB whatever the file holds,
  // and the raster's alpha is dropped, so the result is opaque truecolour.
  Image readThroughRgba() {
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif_.get(), reason))
      throw CodecError(std::string("TIFF: ") + reason, CodecErrorKind::Unsupported);
    std::vector<std::uint32_t> raster(std::size_t{h_.width} * h_.height);
    // Bottom-left origin: raster row 0 is our row 0.
    if (!TIFFReadRGBAImageOriented(tif_.get(), h_.width, h_.height, raster.data(),
                                   ORIENTATION_BOTLEFT, 0))
      fail("damaged picture data");
    Image image = Image::truecolour(h_.width, h_.height);
    for (std::uint32_t y = 0; y < h_.height; ++y) {
      std::span<std::uint8_t> to = image.row(y);
      const std::uint32_t* from = raster.data() + std::size_t{y} * h_.width;
      for (std::uint32_t x = 0; x < h_.width; ++x) {
        to[x * 3] = static_cast<std::uint8_t>(TIFFGetR(from[x]));
        to[x * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(from[x]));
        to[x * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(from[x]));
      }
    }
    return image;
  }

  std::uint64_t fileBytes_;
  // Declared before tif_ so that it is destroyed after it: closing the handle may still call back
  // into this object.
  MemoryFile file_;
  TiffHandle tif_;
  // Set by readHeader() and constant from then on. For JPEG-compressed YCbCr, photometric says
  // RGB, unlike the tag in the file.
  Header h_;
  // Sample k of the pixel at column x, counted from the top row, is at (top * width + x) *
  // samplesPerPixel + k. Stays empty on the RGBA route.
  std::vector<std::uint16_t> samples_;
};

std::vector<std::uint8_t> writeTiff(const Image& image) {
  if (!image.isValid()) throw CodecError("TIFF: empty picture", CodecErrorKind::Unsupported);
  // out and file come before tif so that they outlive it, also when an exception leaves the
  // function and closing the handle writes what is pending.
  std::vector<std::uint8_t> out;
  MemoryFile file;
  file.output = &out;
  TiffHandle tif = open(file, "w");
  TIFF* t = tif.get();
  const bool withAlpha = !image.alpha().empty();
  const std::uint16_t spp = withAlpha ? 4 : 3;
  const std::size_t rowBytes = std::size_t{image.width()} * spp;
  // Aims at strips of up to 64 KiB: at 1000 RGB pixels a row takes 3000 bytes, which gives 21
  // rows. A row longer than 64 KiB gets a strip of its own.
  const auto rowsPerStrip =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t{64} << 10) / rowBytes));
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (withAlpha) {
    // Tells readers that the fourth sample is alpha and that the colours are not multiplied by it.
    const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  std::vector<std::uint8_t> row(rowBytes);
  for (std::uint32_t top = 0; top < image.height(); ++top) {
    // The file is declared top-left, so its first scanline is the image's last row.
    const std::uint32_t y = image.height() - 1 - top;
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      // pixel() gives a colour, not an index, so palette pictures are written as RGB without a
      // separate branch.
      const Colour c = image.pixel(x, y);
      std::uint8_t* p = row.data() + std::size_t{x} * spp;
      p[0] = c.red;
      p[1] = c.green;
      p[2] = c.blue;
      if (withAlpha) p[3] = image.alpha()[std::size_t{y} * image.width() + x];
    }
    if (TIFFWriteScanline(t, row.data(), top, 0) < 0)
      throw CodecError("TIFF: " + (file.error.empty() ? std::string("cannot write") : file.error),
                       CodecErrorKind::Failed);
  }
  // Written explicitly because TIFFClose returns nothing, and a failure there would go unnoticed.
  if (!TIFFWriteDirectory(t))
    throw CodecError("TIFF: cannot write the directory", CodecErrorKind::Failed);
  // Closing must come before the result is used, as libtiff may still write into out; only then is
  // file.size final.
  tif.reset();
  out.resize(file.size);
  return out;
}

// Two letters give the byte order, and the version follows in that order: 42 for classic TIFF, 43
// for BigTIFF. Fewer than 4 bytes are never a match.
bool sniffTiff(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

// Checking the signature first gives foreign data the NotThisFormat kind; otherwise it would
// surface as a general libtiff error from open().
Image decodeTiff(std::span<const std::uint8_t> bytes) {
  if (!sniffTiff(bytes)) throw CodecError("not a TIFF file", CodecErrorKind::NotThisFormat);
  TiffReader reader(bytes);
  return reader.read();
}

constexpr std::string_view kExtensions[] = {"tif", "tiff"};

}  // namespace

const Codec kTiff{"TIFF", "tiff", FormatCode::Tiff, kExtensions, sniffTiff, decodeTiff, writeTiff};

}  // namespace velmoor::image::codecs
