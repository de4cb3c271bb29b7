// SPDX-License-Identifier: GPL-3.0-or-later
// ZSoft PCX pictures: 1, 2, 4 and 8 bits in one plane, 1 bit in 2 to 4 planes, 8 bits in 3 or 4
// planes (RGB, RGBA), plain or RLE.
//
// Decoding rules where the format leaves a choice:
// - 1-bit single-plane pictures are black and white whatever the header palette says;
// - other pictures of up to 16 colours use the header's 16-entry palette;
// - 8-bit single-plane pictures use the 256-entry palette after the 0x0C marker at the end of the
//   file, or the identity grey when the file has none;
// - RLE runs may cross scanlines (some writers do); a stream that ends early leaves the rest of
//   the picture black; runs past the last scanline are cut.
#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::size_t kHeaderSize = 128;

struct Header {
  std::uint8_t version, encoding, bitsPerPixel, planes;
  std::uint32_t width, height;
  std::uint16_t bytesPerLine;
  std::vector<Colour> egaPalette;
};

Header readHeader(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  if (in.u8() != 0x0A) throw CodecError("not a PCX file", CodecErrorKind::NotThisFormat);
  Header h{};
  h.version = in.u8();
  h.encoding = in.u8();
  h.bitsPerPixel = in.u8();
  const std::uint16_t xMin = in.u16le(), yMin = in.u16le(), xMax = in.u16le(), yMax = in.u16le();
  in.skip(4);  // resolution
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8();
    h.egaPalette.push_back({r, g, b});
  }
  in.skip(1);
  h.planes = in.u8();
  h.bytesPerLine = in.u16le();
  if (xMax < xMin || yMax < yMin) throw CodecError("bad PCX size");
  h.width = std::uint32_t{xMax} - xMin + 1;
  h.height = std::uint32_t{yMax} - yMin + 1;
  checkDimensions(h.width, h.height);
  if (h.encoding > 1) throw CodecError("unsupported PCX encoding", CodecErrorKind::Unsupported);
  const int bits = h.bitsPerPixel, planes = h.planes;
  const bool indexed = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                       (bits == 1 && planes >= 2 && planes <= 4);
  const bool rgb = bits == 8 && (planes == 3 || planes == 4);
  if (!indexed && !rgb)
    throw CodecError("unsupported PCX pixel layout", CodecErrorKind::Unsupported);
  if (std::uint64_t{h.bytesPerLine} * 8 < std::uint64_t{h.width} * bits)
    throw CodecError("PCX scanline too short");
  return h;
}

// All scanlines, RLE expanded, one after the other.
std::vector<std::uint8_t> readScanlines(std::span<const std::uint8_t> data, const Header& h) {
  const std::size_t total = std::size_t{h.bytesPerLine} * h.planes * h.height;
  if (h.encoding == 0) {
    if (data.size() < total) throw CodecError("truncated file", CodecErrorKind::Truncated);
    return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(total)};
  }
  // A run yields at most 63 bytes from two; a stream too short even for that is corrupt.
  if (total / 32 > data.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
  std::vector<std::uint8_t> out;
  out.reserve(total);
  std::size_t at = 0;
  while (out.size() < total && at < data.size()) {
    const std::uint8_t b = data[at++];
    if ((b & 0xC0) != 0xC0) {
      out.push_back(b);
      continue;
    }
    if (at >= data.size()) break;
    const std::size_t n = std::min<std::size_t>(b & 0x3Fu, total - out.size());
    out.insert(out.end(), n, data[at++]);
  }
  out.resize(total, 0);
  return out;
}

std::vector<Colour> paletteFor(std::span<const std::uint8_t> bytes, const Header& h) {
  const int depth = h.bitsPerPixel * h.planes;
  if (depth == 1) return {{0, 0, 0}, {255, 255, 255}};
  if (depth <= 4) {
    return {h.egaPalette.begin(), h.egaPalette.begin() + (std::ptrdiff_t{1} << depth)};
  }
  if (bytes.size() >= kHeaderSize + 769 && bytes[bytes.size() - 769] == 0x0C) {
    std::vector<Colour> palette(256);
    const std::uint8_t* p = bytes.data() + bytes.size() - 768;
    for (auto& c : palette) {
      c = {p[0], p[1], p[2]};
      p += 3;
    }
    return palette;
  }
  return greyRamp();
}

Image decodePcx(std::span<const std::uint8_t> bytes) {
  const Header h = readHeader(bytes);
  if (bytes.size() < kHeaderSize) throw CodecError("truncated file", CodecErrorKind::Truncated);
  const auto lines = readScanlines(bytes.subspan(kHeaderSize), h);
  const std::size_t lineBytes = std::size_t{h.bytesPerLine} * h.planes;
  const std::uint32_t width = h.width, height = h.height;

  if (h.bitsPerPixel == 8 && h.planes >= 3) {
    Image image = Image::truecolour(width, height);
    const bool hasAlpha = h.planes == 4;
    std::vector<std::uint8_t> alpha(hasAlpha ? std::size_t{width} * height : 0);
    for (std::uint32_t r = 0; r < height; ++r) {
      const std::uint8_t* line = lines.data() + lineBytes * r;
      const std::uint32_t y = height - 1 - r;
      auto row = image.row(y);
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < 3; ++c)
          row[std::size_t{x} * 3 + c] = line[c * h.bytesPerLine + x];
        if (hasAlpha) alpha[std::size_t{y} * width + x] = line[3 * std::size_t{h.bytesPerLine} + x];
      }
    }
    if (hasAlpha) image.setAlpha(std::move(alpha));
    return image;
  }

  const int bits = h.bitsPerPixel;
  const int depth = bits * h.planes;
  Image image = Image::paletted(width, height, paletteFor(bytes, h),
                                depth == 8   ? 8
                                : depth <= 1 ? 1
                                             : 4);
  const auto mask = static_cast<std::uint8_t>((1u << bits) - 1);
  const int perByte = 8 / bits;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint8_t* line = lines.data() + lineBytes * r;
    auto row = image.row(height - 1 - r);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t index = 0;
      for (std::size_t plane = 0; plane < h.planes; ++plane) {
        const std::uint8_t byte = line[plane * h.bytesPerLine + x / perByte];
        const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
        index |= static_cast<std::uint32_t>((byte >> shift) & mask) << (plane * bits);
      }
      row[x] = static_cast<std::uint8_t>(index);
    }
  }
  return image;
}

// Appends one plane's scanline RLE-coded; runs never cross the scanline.
void packLine(std::vector<std::uint8_t>& out, const std::uint8_t* line, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || (line[i] & 0xC0) == 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

// Version 5, RLE: 8-bit with the 256-entry palette at the end for palette pictures, otherwise
// 24-bit in three planes.
std::vector<std::uint8_t> encodePcx(const Image& image) {
  const std::uint32_t width = image.width(), height = image.height();
  if (width > 0xFFFF || height > 0xFFFF)
    throw CodecError("picture too large for PCX", CodecErrorKind::TooLarge);
  const bool paletted = image.hasPalette();
  const std::uint8_t planes = paletted ? 1 : 3;
  const std::uint32_t bytesPerLine = (width + 1) & ~1u;  // even, as the format asks

  ByteWriter out;
  out.u8(0x0A);
  out.u8(5);
  out.u8(1);
  out.u8(8);
  out.u16le(0);
  out.u16le(0);
  out.u16le(width - 1);
  out.u16le(height - 1);
  out.u16le(72);
  out.u16le(72);
  out.zeros(48 + 1);
  out.u8(planes);
  out.u16le(bytesPerLine);
  out.u16le(1);  // colour palette
  out.zeros(kHeaderSize - out.out().size());

  std::vector<std::uint8_t> line(bytesPerLine, 0);
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto row = image.row(height - 1 - r);
    for (std::uint8_t plane = 0; plane < planes; ++plane) {
      for (std::uint32_t x = 0; x < width; ++x)
        line[x] = paletted ? row[x] : row[std::size_t{x} * 3 + plane];
      packLine(out.out(), line.data(), line.size());
    }
  }
  if (paletted) {
    out.u8(0x0C);
    const auto& palette = image.palette();
    for (std::size_t i = 0; i < 256; ++i) {
      const Colour c = i < palette.size() ? palette[i] : Colour{};
      out.u8(c.red);
      out.u8(c.green);
      out.u8(c.blue);
    }
  }
  return out.take();
}

bool sniffPcx(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || bytes[0] != 0x0A || bytes[2] > 1) return false;
  const std::uint8_t v = bytes[1];
  return v == 0 || v == 2 || v == 3 || v == 4 || v == 5;
}

constexpr std::string_view kExtensions[] = {"pcx"};

}  // namespace

const Codec kPcx{"PCX", "pcx", FormatCode::Pcx, kExtensions, sniffPcx, decodePcx, encodePcx};

}  // namespace velmoor::image::codecs
