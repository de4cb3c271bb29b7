// SPDX-License-Identifier: GPL-3.0-or-later
// Truevision Targa pictures: colour-mapped, true-colour and grey, plain or RLE, 8 to 32 bits,
// any of the four pixel orders.
//
// Decoding rules where the format leaves a choice:
// - 5-bit channels (15/16-bit pixels and colour maps) widen as round(v * 255 / 31);
// - the attribute bit of 16-bit pixels is ignored; 32-bit pixels keep their alpha byte, grey
//   16-bit pixels (grey + alpha) theirs;
// - map indices outside the colour map read as black; an RLE stream that ends early leaves the
//   rest black, runs past the last pixel are cut.
#include <algorithm>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint8_t kMapped = 1, kTrue = 2, kGrey = 3, kRle = 8;

struct Header {
  std::uint8_t idLength, mapType, imageType;
  std::uint16_t mapFirst, mapLength;
  std::uint8_t mapDepth;
  std::uint16_t width, height;
  std::uint8_t depth, descriptor;
};

Header readHeader(ByteReader& in) {
  Header h{};
  h.idLength = in.u8();
  h.mapType = in.u8();
  h.imageType = in.u8();
  h.mapFirst = in.u16le();
  h.mapLength = in.u16le();
  h.mapDepth = in.u8();
  in.skip(4);  // origin
  h.width = in.u16le();
  h.height = in.u16le();
  h.depth = in.u8();
  h.descriptor = in.u8();
  return h;
}

bool plausible(const Header& h) {
  const std::uint8_t base = h.imageType & 7;
  if (h.mapType > 1 || (h.imageType & ~kRle) > kGrey || base == 0) return false;
  if (h.width == 0 || h.height == 0) return false;
  if (h.mapType == 1 && h.mapDepth != 15 && h.mapDepth != 16 && h.mapDepth != 24 &&
      h.mapDepth != 32)
    return false;
  switch (base) {
    case kMapped:
      return h.mapType == 1 && h.depth == 8;
    case kTrue:
      return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    default:
      return h.depth == 8 || h.depth == 16;
  }
}

std::uint8_t widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 15) / 31); }

// B, G, R (and A) from one pixel or map entry of `depth` bits.
Colour colourOf(const std::uint8_t* p, int depth) {
  if (depth <= 16) {
    const std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8);
    return {widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31)};
  }
  return {p[2], p[1], p[0]};
}

// The pixel bytes in file order, RLE expanded.
std::vector<std::uint8_t> readPixels(ByteReader& in, const Header& h, std::size_t pixelBytes) {
  const std::size_t count = std::size_t{h.width} * h.height;
  if (!(h.imageType & kRle)) {
    const auto raw = in.bytes(std::uint64_t{count} * pixelBytes);
    return {raw.begin(), raw.end()};
  }
  // A packet yields at most 128 pixels; a stream too short even for that is corrupt.
  if (count / 128 > in.remaining()) throw CodecError("truncated file", CodecErrorKind::Truncated);
  std::vector<std::uint8_t> out;
  out.reserve(count * pixelBytes);
  const std::size_t total = count * pixelBytes;
  while (out.size() < total && !in.atEnd()) {
    const std::uint8_t packet = in.u8();
    const std::size_t n = (packet & 0x7Fu) + 1u;
    if (in.remaining() < pixelBytes) break;
    if (packet & 0x80) {
      const auto value = in.bytes(pixelBytes);
      for (std::size_t i = 0; i < n && out.size() < total; ++i)
        out.insert(out.end(), value.begin(), value.end());
    } else {
      const std::size_t have = std::min(n, in.remaining() / pixelBytes);
      const auto values = in.bytes(have * pixelBytes);
      const std::size_t keep = std::min(values.size(), total - out.size());
      out.insert(out.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(keep));
      if (have < n) break;
    }
  }
  out.resize(total, 0);
  return out;
}

Image decodeTga(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  const Header h = readHeader(in);
  if (!plausible(h)) throw CodecError("not a supported Targa file", CodecErrorKind::NotThisFormat);
  checkDimensions(h.width, h.height);
  in.skip(h.idLength);

  std::vector<Colour> palette;
  if (h.mapType == 1) {
    const std::size_t entryBytes = (h.mapDepth + 7u) / 8u;
    const auto map = in.bytes(std::uint64_t{h.mapLength} * entryBytes);
    if ((h.imageType & 7) == kMapped) {
      palette.assign(256, Colour{});
      for (std::size_t i = 0; i < h.mapLength; ++i)
        if (h.mapFirst + i < 256)
          palette[h.mapFirst + i] = colourOf(&map[i * entryBytes], h.mapDepth);
    }
  }

  const std::size_t pixelBytes = (h.depth + 7u) / 8u;
  const auto pixels = readPixels(in, h, pixelBytes);
  const std::uint32_t width = h.width, height = h.height;
  const bool topDown = h.descriptor & 0x20;
  const bool rightToLeft = h.descriptor & 0x10;
  const std::uint8_t base = h.imageType & 7;

  Image image = base == kMapped ? Image::paletted(width, height, palette, 8)
                : base == kGrey ? Image::paletted(width, height, greyRamp(), 8)
                                : Image::truecolour(width, height);
  const bool hasAlpha = (base == kTrue && h.depth == 32) || (base == kGrey && h.depth == 16);
  std::vector<std::uint8_t> alpha(hasAlpha ? std::size_t{width} * height : 0);
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = topDown ? height - 1 - r : r;
    auto row = image.row(y);
    for (std::uint32_t c = 0; c < width; ++c) {
      const std::uint32_t x = rightToLeft ? width - 1 - c : c;
      const std::uint8_t* p = &pixels[(std::size_t{r} * width + c) * pixelBytes];
      if (base == kTrue) {
        const Colour colour = colourOf(p, h.depth);
        row[std::size_t{x} * 3] = colour.red;
        row[std::size_t{x} * 3 + 1] = colour.green;
        row[std::size_t{x} * 3 + 2] = colour.blue;
      } else {
        row[x] = p[0];
      }
      if (hasAlpha) alpha[std::size_t{y} * width + x] = p[pixelBytes - 1];
    }
  }
  if (hasAlpha) image.setAlpha(std::move(alpha));
  return image;
}

// Appends one row of pixels RLE-packed: runs of 2..128 equal pixels, literal packets otherwise.
void packRow(std::vector<std::uint8_t>& out, const std::uint8_t* row, std::size_t count,
             std::size_t pixelBytes) {
  auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(row + a * pixelBytes, row + (a + 1) * pixelBytes, row + b * pixelBytes);
  };
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), row + i * pixelBytes, row + (i + 1) * pixelBytes);
      i += run;
      continue;
    }
    std::size_t literal = 1;
    while (i + literal < count && literal < 128 &&
           !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
      ++literal;
    out.push_back(static_cast<std::uint8_t>(literal - 1));
    out.insert(out.end(), row + i * pixelBytes, row + (i + literal) * pixelBytes);
    i += literal;
  }
}

// RLE, bottom-up: colour-mapped (24-bit map) for palette pictures without alpha, otherwise
// 24-bit true colour, or 32-bit with the alpha.
std::vector<std::uint8_t> encodeTga(const Image& source) {
  Image promoted;
  const Image* image = &truecolourUnless(source.alpha().empty(), source, promoted);
  const bool mapped = image->hasPalette();
  const bool withAlpha = !image->alpha().empty();
  const std::uint32_t width = image->width(), height = image->height();
  if (width > 0xFFFF || height > 0xFFFF)
    throw CodecError("picture too large for Targa", CodecErrorKind::TooLarge);
  const std::size_t pixelBytes = mapped ? 1 : withAlpha ? 4 : 3;
  const auto& palette = image->palette();

  ByteWriter out;
  out.u8(0);
  out.u8(mapped ? 1 : 0);
  out.u8((mapped ? kMapped : kTrue) | kRle);
  out.u16le(0);
  out.u16le(static_cast<std::uint32_t>(palette.size()));
  out.u8(mapped ? 24 : 0);
  out.u32le(0);
  out.u16le(width);
  out.u16le(height);
  out.u8(static_cast<std::uint32_t>(pixelBytes * 8));
  out.u8(withAlpha ? 8 : 0);
  for (const Colour& c : palette) {
    out.u8(c.blue);
    out.u8(c.green);
    out.u8(c.red);
  }
  std::vector<std::uint8_t> row(std::size_t{width} * pixelBytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto src = image->row(y);
    if (mapped) {
      std::copy(src.begin(), src.end(), row.begin());
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = &row[x * pixelBytes];
        p[0] = src[std::size_t{x} * 3 + 2];
        p[1] = src[std::size_t{x} * 3 + 1];
        p[2] = src[std::size_t{x} * 3];
        if (withAlpha) p[3] = image->alpha()[std::size_t{y} * width + x];
      }
    }
    packRow(out.out(), row.data(), width, pixelBytes);
  }
  return out.take();
}

// Targa has no magic number: a plausible header is the best there is, so it is tried last.
bool sniffTga(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 18) return false;
  ByteReader in(bytes);
  return plausible(readHeader(in));
}

constexpr std::string_view kExtensions[] = {"tga"};

}  // namespace

const Codec kTga{"TGA", "tga", FormatCode::Tga, kExtensions, sniffTga, decodeTga, encodeTga};

}  // namespace velmoor::image::codecs
