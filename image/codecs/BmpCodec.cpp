// SPDX-License-Identifier: GPL-3.0-or-later
// Windows and OS/2 bitmaps: palette depths 1/4/8 (plain, RLE4, RLE8), 16/24/32 bits with or
// without bit-field masks, every header size from the OS/2 core header to V5, both row orders.
//
// Decoding rules where the format leaves a choice:
// - palette indices beyond the palette read as black (Image::pixel's rule), never as garbage;
// - pixels an RLE stream skips (delta, early end of line or bitmap) keep index 0;
// - mask fields narrower than 8 bits are widened by repeating their bits (5 bits abcde become
//   abcdeabc), wider ones keep their top 8 bits;
// - alpha is read only from an explicit alpha mask (V4/V5 headers, 56-byte headers,
//   BI_ALPHABITFIELDS); a 32-bit file without one is 8 bits of padding per pixel.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

struct Header {
  std::uint32_t pixelOffset = 0;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top-down
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t coloursUsed = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::vector<Colour> palette;
};

// One channel of a bit-field mask: where it sits and how wide it is.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Field(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  std::uint8_t extract(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | v;
    const int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<std::uint8_t>(wide >> (total - 8));
  }
};

Header readHeader(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  if (in.u8() != 'B' || in.u8() != 'M')
    throw CodecError("not a BMP file", CodecErrorKind::NotThisFormat);
  Header h;
  in.skip(8);
  h.pixelOffset = in.u32le();
  h.headerSize = in.u32le();
  const std::size_t infoStart = 14;
  if (h.headerSize == 12) {
    h.width = in.u16le();
    h.height = in.u16le();
    in.skip(2);
    h.bitCount = in.u16le();
  } else if (h.headerSize >= 40 && h.headerSize <= 124) {
    h.width = in.i32le();
    h.height = in.i32le();
    in.skip(2);
    h.bitCount = in.u16le();
    h.compression = in.u32le();
    in.skip(12);
    h.coloursUsed = in.u32le();
    in.skip(4);
    if (h.headerSize == 64 && h.compression > kBitFields)
      throw CodecError("unsupported OS/2 BMP compression", CodecErrorKind::Unsupported);
    if (h.headerSize >= 52 && h.headerSize != 64) {
      for (int i = 0; i < 3; ++i) h.masks[i] = in.u32le();
      if (h.headerSize >= 56) h.masks[3] = in.u32le();
    } else if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
      in.seek(infoStart + h.headerSize);
      for (int i = 0; i < 3; ++i) h.masks[i] = in.u32le();
      if (h.compression == kAlphaBitFields) h.masks[3] = in.u32le();
    }
  } else {
    throw CodecError("unsupported BMP header size", CodecErrorKind::Unsupported);
  }
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) throw CodecError("bad BMP size");
  checkDimensions(static_cast<std::uint64_t>(h.width),
                  static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height));

  // Palette: after the header, or after the masks that follow a 40-byte header.
  std::size_t paletteStart = infoStart + h.headerSize;
  if (h.headerSize == 40 && h.compression == kBitFields) paletteStart += 12;
  if (h.headerSize == 40 && h.compression == kAlphaBitFields) paletteStart += 16;
  if (h.bitCount <= 8) {
    const std::size_t entrySize = h.headerSize == 12 ? 3 : 4;
    std::size_t count = h.coloursUsed ? h.coloursUsed : std::size_t{1} << h.bitCount;
    if (count > 256) count = 256;
    // Some writers overstate the count; the pixels start where they start.
    if (h.pixelOffset > paletteStart)
      count = std::min(count, (h.pixelOffset - paletteStart) / entrySize);
    if (count == 0) throw CodecError("BMP palette missing");
    in.seek(paletteStart);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
      if (entrySize == 4) in.skip(1);
      h.palette.push_back({r, g, b});
    }
  }
  return h;
}

void checkMode(const Header& h) {
  switch (h.compression) {
    case kRgb:
      if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
          h.bitCount != 24 && h.bitCount != 32)
        throw CodecError("unsupported BMP bit depth", CodecErrorKind::Unsupported);
      return;
    case kRle8:
    case kRle4:
      if (h.bitCount != (h.compression == kRle8 ? 8 : 4))
        throw CodecError("BMP RLE with wrong bit depth");
      if (h.height < 0) throw CodecError("top-down BMP cannot be RLE compressed");
      return;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bitCount != 16 && h.bitCount != 32)
        throw CodecError("BMP bit fields need 16 or 32 bits");
      return;
    default:
      throw CodecError("unsupported BMP compression", CodecErrorKind::Unsupported);
  }
}

// Decodes RLE4/RLE8 into one index per pixel, bottom row first. Runs past a row's end are clipped.
std::vector<std::uint8_t> decodeRle(std::span<const std::uint8_t> data, std::uint32_t width,
                                    std::uint32_t height, bool rle4) {
  std::vector<std::uint8_t> indices(std::size_t{width} * height, 0);
  ByteReader in(data);
  std::uint32_t x = 0, y = 0;
  auto put = [&](std::uint8_t v) {
    if (x < width && y < height) indices[std::size_t{y} * width + x] = v;
    ++x;
  };
  while (y < height && in.remaining() >= 2) {
    const std::uint8_t count = in.u8(), value = in.u8();
    if (count > 0) {
      for (int i = 0; i < count && x < width; ++i)
        put(rle4 ? static_cast<std::uint8_t>(i % 2 ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (in.remaining() < 2) break;
      x += in.u8();
      y += in.u8();
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const std::size_t n = value;
      const std::size_t len = rle4 ? (n + 1) / 2 : n;
      if (len > in.remaining()) break;
      const auto run = in.bytes(len);
      for (std::size_t i = 0; i < n; ++i)
        put(rle4 ? static_cast<std::uint8_t>(i % 2 ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
      if (len % 2 && !in.atEnd()) in.skip(1);
    }
  }
  return indices;
}

// The rows of a 16, 24 or 32-bit file, turned into a picture's rows one at a time.
class TruecolourRows {
 public:
  TruecolourRows(const Header& h, std::span<const std::uint8_t> data)
      : data_(data),
        bitCount_(h.bitCount),
        width_(static_cast<std::uint32_t>(h.width)),
        stride_((std::uint64_t{width_} * h.bitCount + 31) / 32 * 4),
        red_(maskOf(h, 0)),
        green_(maskOf(h, 1)),
        blue_(maskOf(h, 2)),
        alpha_(maskOf(h, 3)) {
    const auto height = static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);
    if (stride_ * height > data.size())
      throw CodecError("truncated file", CodecErrorKind::Truncated);
  }

  bool hasAlpha() const { return bitCount_ == 32 && alpha_.mask != 0; }

  // File row `r` (the first stored being 0) into `to`, and its alpha into `alpha` when given.
  void decode(std::uint32_t r, std::span<std::uint8_t> to, std::span<std::uint8_t> alpha) const {
    const std::uint8_t* src = data_.data() + stride_ * r;
    const unsigned bytesPerPixel = bitCount_ / 8u;
    for (std::uint32_t x = 0; x < width_; ++x, src += bytesPerPixel) {
      std::uint8_t* out = &to[std::size_t{x} * 3];
      if (bitCount_ == 24) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        continue;
      }
      std::uint32_t pixel = src[0] | (std::uint32_t{src[1]} << 8);
      if (bitCount_ == 32) pixel |= (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24);
      out[0] = red_.extract(pixel);
      out[1] = green_.extract(pixel);
      out[2] = blue_.extract(pixel);
      if (!alpha.empty()) alpha[x] = alpha_.extract(pixel);
    }
  }

 private:
  // Plain files have fixed masks; V4/V5 headers may still name an alpha mask for 32 bits.
  static std::uint32_t maskOf(const Header& h, int channel) {
    if (h.compression != kRgb) return h.masks[static_cast<std::size_t>(channel)];
    constexpr std::array<std::uint32_t, 3> k16 = {0x7C00, 0x03E0, 0x001F};
    constexpr std::array<std::uint32_t, 3> k32 = {0xFF0000, 0x00FF00, 0x0000FF};
    if (channel == 3) return h.bitCount == 32 ? h.masks[3] : 0;
    return (h.bitCount == 16 ? k16 : k32)[static_cast<std::size_t>(channel)];
  }

  std::span<const std::uint8_t> data_;
  std::uint16_t bitCount_;
  std::uint32_t width_;
  std::uint64_t stride_;
  Field red_, green_, blue_, alpha_;
};

Image decodeBmp(std::span<const std::uint8_t> bytes) {
  const Header h = readHeader(bytes);
  checkMode(h);
  const auto width = static_cast<std::uint32_t>(h.width);
  const auto height = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  const bool topDown = h.height < 0;
  if (h.pixelOffset >= bytes.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
  const auto data = bytes.subspan(h.pixelOffset);
  auto imageRow = [&](std::uint32_t fileRow) { return topDown ? height - 1 - fileRow : fileRow; };

  if (h.bitCount <= 8) {
    const std::uint64_t stride = (std::uint64_t{width} * h.bitCount + 31) / 32 * 4;
    const bool rle = h.compression == kRle4 || h.compression == kRle8;
    if (!rle && stride * height > data.size())
      throw CodecError("truncated file", CodecErrorKind::Truncated);
    Image image = Image::paletted(width, height, h.palette, h.bitCount);
    if (rle) {
      const auto indices = decodeRle(data, width, height, h.compression == kRle4);
      for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width), width,
                    image.row(y).begin());
      return image;
    }
    const int perByte = 8 / h.bitCount;
    const auto mask = static_cast<std::uint8_t>((1u << h.bitCount) - 1);
    for (std::uint32_t r = 0; r < height; ++r) {
      const std::uint8_t* src = data.data() + stride * r;
      auto dst = image.row(imageRow(r));
      for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - h.bitCount * (1 + static_cast<int>(x % perByte));
        dst[x] = static_cast<std::uint8_t>((src[x / perByte] >> shift) & mask);
      }
    }
    return image;
  }

  const TruecolourRows rows(h, data);
  Image image = Image::truecolourUnfilled(width, height);
  std::vector<std::uint8_t> alpha(rows.hasAlpha() ? std::size_t{width} * height : 0);
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = imageRow(r);
    rows.decode(r, image.row(y),
                alpha.empty() ? std::span<std::uint8_t>()
                              : std::span(alpha).subspan(std::size_t{y} * width, width));
  }
  if (rows.hasAlpha()) image.setAlpha(std::move(alpha));
  return image;
}

// Truecolour files are compared a row at a time; palette pictures, a third of their size, are
// decoded whole.
std::optional<std::string> compareBmp(std::span<const std::uint8_t> bytes, const Image& expected,
                                      const ProgressCallback& progress) {
  const Header h = readHeader(bytes);
  checkMode(h);
  const auto width = static_cast<std::uint32_t>(h.width);
  const auto height = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  if (width != expected.width() || height != expected.height())
    return "the picture has another size";
  if (h.bitCount <= 8) {
    const Image decoded = decodeBmp(bytes);
    for (std::uint32_t y = 0; y < height; ++y)
      if (!sameColoursInRow(decoded, y, expected, y)) return "the picture differs";
    return std::nullopt;
  }
  if (h.pixelOffset >= bytes.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
  const TruecolourRows rows(h, bytes.subspan(h.pixelOffset));
  Image row = Image::truecolourUnfilled(width, 1);
  for (std::uint32_t r = 0; r < height; ++r) {
    rows.decode(r, row.row(0), {});
    if (!sameColoursInRow(row, 0, expected, h.height < 0 ? height - 1 - r : r))
      return "the picture differs";
    if (progress) progress(static_cast<double>(r + 1) / height);
  }
  return std::nullopt;
}

// Bottom-up BMP with a 40-byte header (8-bit palette or 24-bit), or a V4 header with
// 32-bit BGRA bit fields when the picture has alpha.
std::vector<std::uint8_t> encodeBmp(const Image& source) {
  const bool paletted = source.hasPalette() && source.alpha().empty();
  Image promoted;
  const Image* image = &truecolourUnless(paletted, source, promoted);
  const bool withAlpha = !image->alpha().empty();
  const std::uint32_t width = image->width(), height = image->height();
  const std::uint16_t bits = paletted ? 8 : withAlpha ? 32 : 24;
  const std::uint32_t headerSize = withAlpha ? 108 : 40;
  const std::uint32_t paletteBytes = paletted ? 256 * 4 : 0;
  const std::uint64_t stride = (std::uint64_t{width} * bits + 31) / 32 * 4;
  const std::uint64_t dataSize = stride * height;
  const std::uint64_t offset = 14 + headerSize + paletteBytes;
  if (offset + dataSize > 0xFFFFFFFFu)
    throw CodecError("picture too large for BMP", CodecErrorKind::TooLarge);

  ByteWriter out;
  out.u8('B');
  out.u8('M');
  out.u32le(static_cast<std::uint32_t>(offset + dataSize));
  out.u32le(0);
  out.u32le(static_cast<std::uint32_t>(offset));
  out.u32le(headerSize);
  out.u32le(width);
  out.u32le(height);
  out.u16le(1);
  out.u16le(bits);
  out.u32le(withAlpha ? kBitFields : kRgb);
  out.u32le(static_cast<std::uint32_t>(dataSize));
  out.u32le(2835);  // 72 dpi
  out.u32le(2835);
  out.u32le(paletted ? 256 : 0);
  out.u32le(0);
  if (withAlpha) {
    out.u32le(0x00FF0000);
    out.u32le(0x0000FF00);
    out.u32le(0x000000FF);
    out.u32le(0xFF000000);
    out.u32le(0x73524742);  // 'sRGB'
    out.zeros(36 + 12);     // end points and gamma, unused for sRGB
  }
  if (paletted) {
    const auto& palette = image->palette();
    for (std::size_t i = 0; i < 256; ++i) {
      const Colour c = i < palette.size() ? palette[i] : Colour{};
      out.u8(c.blue);
      out.u8(c.green);
      out.u8(c.red);
      out.u8(0);
    }
  }
  auto& bytes = out.out();
  bytes.reserve(static_cast<std::size_t>(offset + dataSize));
  const std::size_t pad = static_cast<std::size_t>(stride) - std::size_t{width} * (bits / 8u);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto row = image->row(y);
    if (paletted) {
      bytes.insert(bytes.end(), row.begin(), row.end());
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = &row[std::size_t{x} * 3];
        bytes.push_back(p[2]);
        bytes.push_back(p[1]);
        bytes.push_back(p[0]);
        if (withAlpha) bytes.push_back(image->alpha()[std::size_t{y} * width + x]);
      }
    }
    bytes.insert(bytes.end(), pad, 0);
  }
  return out.take();
}

bool sniffBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 18 && bytes[0] == 'B' && bytes[1] == 'M';
}

constexpr std::string_view kExtensions[] = {"bmp"};

}  // namespace

const Codec kBmp{.name = "BMP",
                 .id = "bmp",
                 .code = FormatCode::Bmp,
                 .extensions = kExtensions,
                 .sniff = sniffBmp,
                 .decode = decodeBmp,
                 .encode = encodeBmp,
                 .compare = compareBmp};

}  // namespace velmoor::image::codecs
