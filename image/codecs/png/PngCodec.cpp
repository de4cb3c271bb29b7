// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures read from memory through libpng; written by PngWriter.
//
// libpng reports errors by longjmp, so every libpng call sits in a small function that holds
// only trivially destructible locals and returns false on failure; buffers are allocated by the
// caller between those stages.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"
#include "image/codecs/ExpansionBounds.h"
#include "image/codecs/png/PngChunks.h"
#include "image/codecs/png/PngWriter.h"

namespace velmoor::image::codecs {
namespace {

struct PngIo {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  char message[160] = {};
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep into, png_size_t count) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (count > io->size - io->position) png_error(png, "file is truncated");
  std::memcpy(into, io->data + io->position, count);
  io->position += count;
}

// What the header says, after the transformations that bring every variant to 8-bit samples.
struct Layout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;  // as stored
  int colourType = 0;
  int channels = 0;  // per pixel after transformations
};

// Stage 1: header and transformations. Grey and palette samples are only unpacked to one byte
// each (scaled later, so tRNS never turns into an alpha channel); 16-bit samples are reduced
// by rounding, v * 255 / 65535, which is what png_set_scale_16 computes.
bool readHeader(PngIo& io, Layout& layout) {
  if (setjmp(png_jmpbuf(io.png))) return false;
  png_set_read_fn(io.png, &io, readBytes);
  png_set_user_limits(io.png, 0x7fffffff, 0x7fffffff);
  png_set_crc_action(io.png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
  png_read_info(io.png, io.info);
  layout.width = png_get_image_width(io.png, io.info);
  layout.height = png_get_image_height(io.png, io.info);
  layout.bitDepth = png_get_bit_depth(io.png, io.info);
  layout.colourType = png_get_color_type(io.png, io.info);
  if (layout.bitDepth < 8) png_set_packing(io.png);
  if (layout.bitDepth == 16) png_set_scale_16(io.png);
  png_set_interlace_handling(io.png);
  png_read_update_info(io.png, io.info);
  layout.channels = png_get_channels(io.png, io.info);
  return true;
}

// Stage 2, for interlaced files: all rows at once, top row first.
bool readAllRows(PngIo& io, png_bytepp rows) {
  if (setjmp(png_jmpbuf(io.png))) return false;
  png_read_image(io.png, rows);
  return true;
}

// Stage 2, for the others: the next row from the top.
bool readNextRow(PngIo& io, png_bytep row) {
  if (setjmp(png_jmpbuf(io.png))) return false;
  png_read_row(io.png, row, nullptr);
  return true;
}

// Stage 3: what follows the rows, up to the end of the file.
bool readEnd(PngIo& io) {
  if (setjmp(png_jmpbuf(io.png))) return false;
  png_read_end(io.png, nullptr);
  return true;
}

struct Palette {
  png_colorp entries = nullptr;
  int count = 0;
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_color_16p transparentValue = nullptr;
};

bool readPalette(PngIo& io, Palette& palette) {
  if (setjmp(png_jmpbuf(io.png))) return false;
  if (png_get_valid(io.png, io.info, PNG_INFO_PLTE))
    png_get_PLTE(io.png, io.info, &palette.entries, &palette.count);
  if (png_get_valid(io.png, io.info, PNG_INFO_tRNS))
    png_get_tRNS(io.png, io.info, &palette.alphas, &palette.alphaCount, &palette.transparentValue);
  return true;
}

std::uint8_t scaleTo8Bits(unsigned value, int bitDepth) {
  if (bitDepth == 16) return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
  const unsigned max = (1u << bitDepth) - 1u;
  return static_cast<std::uint8_t>(std::min(value, max) * 255u / max);
}

class PngReader {
 public:
  explicit PngReader(std::span<const std::uint8_t> bytes) {
    io_.data = bytes.data();
    io_.size = bytes.size();
    io_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io_, onError, onWarning);
    if (io_.png) io_.info = png_create_info_struct(io_.png);
    if (!io_.png || !io_.info) {
      png_destroy_read_struct(&io_.png, &io_.info, nullptr);
      throw CodecError("cannot start the PNG decoder", CodecErrorKind::Failed);
    }
  }
  ~PngReader() { png_destroy_read_struct(&io_.png, &io_.info, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  Image read(const ProgressCallback& progress) {
    const Layout layout = readLayout();
    Image image = makeImage(layout, palette_, /*rows=*/layout.height);
    std::vector<std::uint8_t> alpha;
    if (layout.colourType & PNG_COLOR_MASK_ALPHA)
      alpha.resize(std::size_t{layout.width} * layout.height);
    // Where libpng's row is already the picture's row, it is read into place.
    const bool inPlace =
        alpha.empty() && layout.channels == (image.hasPalette() ? 1 : 3) && !isLowGrey(layout);
    readRows(
        layout,
        [&](png_uint_32 top) {
          return inPlace ? image.row(layout.height - 1 - top).data() : nullptr;
        },
        [&](png_uint_32 top, const std::uint8_t* from) {
          const png_uint_32 y = layout.height - 1 - top;
          if (!inPlace) {
            const auto alphaRow = alpha.empty() ? std::span<std::uint8_t>()
                                                : std::span(alpha).subspan(
                                                      std::size_t{y} * layout.width, layout.width);
            convertRow(layout, from, image.row(y), alphaRow);
          }
          if (progress) progress(static_cast<double>(top + 1) / layout.height);
        });
    image.setAlpha(std::move(alpha));
    return image;
  }

  // Compares the rows with `expected` one at a time, holding no more than a row of the file.
  std::optional<std::string> compare(const Image& expected, const ProgressCallback& progress) {
    const Layout layout = readLayout();
    if (layout.width != expected.width() || layout.height != expected.height())
      return "the picture has another size";
    Image row = makeImage(layout, palette_, /*rows=*/1);
    bool same = true;
    readRows(
        layout, [](png_uint_32) -> std::uint8_t* { return nullptr; },
        [&](png_uint_32 top, const std::uint8_t* from) {
          if (!same) return;
          const png_uint_32 y = layout.height - 1 - top;
          convertRow(layout, from, row.row(0), {});
          same = sameColoursInRow(row, 0, expected, y);
          if (progress) progress(static_cast<double>(top + 1) / layout.height);
        });
    if (!same) return "the picture differs";
    return std::nullopt;
  }

 private:
  [[noreturn]] void fail() const {
    throw CodecError(std::string("PNG: ") + (io_.message[0] ? io_.message : "unreadable"));
  }

  // A picture of the file's kind, `rows` high, its pixels yet to be read.
  static Image makeImage(const Layout& layout, const Palette& palette, png_uint_32 rows) {
    const int colourType = layout.colourType;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      if (!palette.entries || palette.count < 1) throw CodecError("PNG: palette missing");
      std::vector<Colour> colours;
      for (int i = 0; i < palette.count; ++i)
        colours.push_back(
            {palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue});
      Image image =
          Image::paletted(layout.width, rows, colours, layout.bitDepth == 2 ? 4 : layout.bitDepth);
      for (int i = 0; i < palette.alphaCount && i < palette.count; ++i) {
        if (palette.alphas[i] == 0) {
          image.setTransparentColour(colours[static_cast<std::size_t>(i)]);
          break;
        }
      }
      return image;
    }
    if (!(colourType & PNG_COLOR_MASK_COLOR)) {
      Image image = Image::paletted(layout.width, rows, greyRamp(), 8);
      if (palette.transparentValue) {
        const std::uint8_t v = scaleTo8Bits(palette.transparentValue->gray, layout.bitDepth);
        image.setTransparentColour(Colour{v, v, v});
      }
      return image;
    }
    Image image = Image::truecolourUnfilled(layout.width, rows);
    if (palette.transparentValue && !(colourType & PNG_COLOR_MASK_ALPHA)) {
      const png_color_16p t = palette.transparentValue;
      image.setTransparentColour(Colour{scaleTo8Bits(t->red, layout.bitDepth),
                                        scaleTo8Bits(t->green, layout.bitDepth),
                                        scaleTo8Bits(t->blue, layout.bitDepth)});
    }
    return image;
  }

  Layout readLayout() {
    Layout layout;
    if (!readHeader(io_, layout)) fail();
    checkDimensions(layout.width, layout.height);
    if (!readPalette(io_, palette_)) fail();
    return layout;
  }

  static bool isLowGrey(const Layout& layout) {
    return !(layout.colourType & PNG_COLOR_MASK_COLOR) && layout.bitDepth < 8;
  }

  // Reads every row top first and hands each to `take(top, row)`. `place(top)` may name where
  // the row is to be read; else it goes through one row of scratch. Interlaced files are read
  // whole first: libpng builds their rows over seven passes.
  template <class Place, class Take>
  void readRows(const Layout& layout, Place place, Take take) {
    const std::size_t rowBytes = std::size_t{layout.width} * static_cast<unsigned>(layout.channels);
    if (png_get_interlace_type(io_.png, io_.info) != PNG_INTERLACE_NONE) {
      std::vector<std::uint8_t> pixels(rowBytes * layout.height);
      std::vector<png_bytep> rows(layout.height);
      for (png_uint_32 r = 0; r < layout.height; ++r) rows[r] = pixels.data() + r * rowBytes;
      if (!readAllRows(io_, rows.data())) fail();
      for (png_uint_32 top = 0; top < layout.height; ++top) {
        std::uint8_t* into = place(top);
        if (into) std::copy_n(rows[top], rowBytes, into);
        take(top, into ? into : rows[top]);
      }
    } else {
      std::vector<std::uint8_t> scratch(rowBytes);
      for (png_uint_32 top = 0; top < layout.height; ++top) {
        std::uint8_t* into = place(top);
        if (!into) into = scratch.data();
        if (!readNextRow(io_, into)) fail();
        take(top, into);
      }
    }
    if (!readEnd(io_)) fail();
  }

  // One row as libpng gives it, `layout.channels` bytes a pixel, into a row of the picture.
  static void convertRow(const Layout& layout, const std::uint8_t* from, std::span<std::uint8_t> to,
                         std::span<std::uint8_t> alpha) {
    const bool lowGrey = isLowGrey(layout);
    const bool colour = layout.colourType & PNG_COLOR_MASK_COLOR;
    const std::size_t colours = colour && layout.colourType != PNG_COLOR_TYPE_PALETTE ? 3 : 1;
    const auto channels = static_cast<unsigned>(layout.channels);
    for (png_uint_32 x = 0; x < layout.width; ++x, from += channels) {
      if (lowGrey)
        to[x] = scaleTo8Bits(from[0], layout.bitDepth);
      else
        std::copy_n(from, colours, to.data() + x * colours);
      if (!alpha.empty()) alpha[x] = from[channels - 1];
    }
  }

  PngIo io_;
  Palette palette_;
};

std::uint32_t bigEndian32(std::span<const std::uint8_t> b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

bool sniffPng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

Image decodePngReportingRows(std::span<const std::uint8_t> bytes,
                             const ProgressCallback& progress) {
  if (!sniffPng(bytes)) throw CodecError("not a PNG file", CodecErrorKind::NotThisFormat);
  // IHDR always comes first; refuse absurd sizes before libpng reads any further.
  if (bytes.size() >= 24) {
    const std::uint64_t width = bigEndian32(bytes.subspan(16));
    const std::uint64_t height = bigEndian32(bytes.subspan(20));
    checkDimensions(width, height);
    // Every row inflates to a filter byte and at least one bit a pixel, and deflate expands at
    // most about 1032:1: a file too short to hold that is refused before any raster exists.
    const std::uint64_t leastCompressed = height * (1 + (width + 7) / 8) / kDeflateMostExpansion;
    checkDataCanFill(width, height, leastCompressed > 64 ? leastCompressed - 64 : 0, bytes.size());
  }
  PngReader reader(bytes);
  return reader.read(progress);
}

Image decodePng(std::span<const std::uint8_t> bytes) { return decodePngReportingRows(bytes, {}); }

std::optional<std::string> comparePng(std::span<const std::uint8_t> bytes, const Image& expected,
                                      const ProgressCallback& progress) {
  if (!sniffPng(bytes)) throw CodecError("not a PNG file", CodecErrorKind::NotThisFormat);
  PngReader reader(bytes);
  return reader.compare(expected, progress);
}

std::vector<std::uint8_t> encodePngReportingRows(const Image& image,
                                                 const ProgressCallback& progress) {
  if (!progress) return writePng(image);
  return writePng(image, PngCompressor::Auto, [&](std::uint32_t done, std::uint32_t total) {
    progress(static_cast<double>(done) / total);
  });
}

std::vector<std::uint8_t> encodePng(const Image& image) { return writePng(image); }

constexpr std::string_view kExtensions[] = {"png"};

}  // namespace

const Codec kPng{.name = "PNG",
                 .id = "png",
                 .code = FormatCode::Png,
                 .extensions = kExtensions,
                 .sniff = sniffPng,
                 .decode = decodePng,
                 .encode = encodePng,
                 .decodeReportingRows = decodePngReportingRows,
                 .encodeReportingRows = encodePngReportingRows,
                 .compare = comparePng};

}  // namespace velmoor::image::codecs
