// SPDX-License-Identifier: GPL-3.0-or-later
// Sun Raster pictures: depths 1, 8, 24 and 32; standard, old, byte-encoded (RLE) and RGB types.
//
// Decoding rules where the format leaves a choice:
// - 1-bit without a colour map: bit 1 is black (palette {black, white}, index = 1 - bit);
// - 8-bit without a colour map is grey; with one, indices beyond the map read as black;
// - 24/32-bit pixels are B, G, R except in type 3 (R, G, B); the fourth byte of 32-bit pixels
//   comes first and is padding, not alpha;
// - an RLE stream that ends early leaves the rest black; runs past the end are cut.
#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint32_t kMagic = 0x59A66A95;
constexpr std::uint32_t kOld = 0, kStandard = 1, kByteEncoded = 2, kRgbFormat = 3;
constexpr std::uint32_t kNoMap = 0, kRgbMap = 1;

struct Header {
  std::uint32_t width, height, depth, length, type, mapType, mapLength;
};

// Expands the byte-encoded stream: 0x80 0 is one 0x80, 0x80 n v is n + 1 copies of v.
std::vector<std::uint8_t> expandRle(ByteReader& in, std::size_t wanted) {
  std::vector<std::uint8_t> out;
  out.reserve(wanted);
  while (out.size() < wanted && !in.atEnd()) {
    const std::uint8_t b = in.u8();
    if (b != 0x80) {
      out.push_back(b);
      continue;
    }
    if (in.atEnd()) break;
    const std::uint8_t count = in.u8();
    if (count == 0) {
      out.push_back(0x80);
      continue;
    }
    if (in.atEnd()) break;
    const std::uint8_t value = in.u8();
    const std::size_t n = std::min<std::size_t>(count + 1u, wanted - out.size());
    out.insert(out.end(), n, value);
  }
  out.resize(wanted, 0);
  return out;
}

Image decodeRas(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  if (in.u32be() != kMagic)
    throw CodecError("not a Sun Raster file", CodecErrorKind::NotThisFormat);
  Header h{in.u32be(), in.u32be(), in.u32be(), in.u32be(), in.u32be(), in.u32be(), in.u32be()};
  checkDimensions(h.width, h.height);
  if (h.depth != 1 && h.depth != 8 && h.depth != 24 && h.depth != 32)
    throw CodecError("unsupported Sun Raster depth", CodecErrorKind::Unsupported);
  if (h.type != kOld && h.type != kStandard && h.type != kByteEncoded && h.type != kRgbFormat)
    throw CodecError("unsupported Sun Raster type", CodecErrorKind::Unsupported);
  if (h.mapType != kNoMap && h.mapType != kRgbMap)
    throw CodecError("unsupported Sun Raster colour map", CodecErrorKind::Unsupported);

  std::vector<Colour> palette;
  const auto map = in.bytes(h.mapType == kNoMap ? 0 : h.mapLength);
  if (h.mapType == kRgbMap && h.mapLength > 0) {
    const std::size_t entries = std::min<std::size_t>(map.size() / 3, 256);
    const std::size_t third = map.size() / 3;
    for (std::size_t i = 0; i < entries; ++i)
      palette.push_back({map[i], map[third + i], map[2 * third + i]});
  }

  const std::uint64_t stride = (std::uint64_t{h.width} * h.depth + 15) / 16 * 2;
  const std::uint64_t size = stride * h.height;
  std::vector<std::uint8_t> expanded;
  std::span<const std::uint8_t> data;
  if (h.type == kByteEncoded) {
    // RLE compresses at best about 85:1; a stream too short even for that is corrupt.
    if (size / 86 > in.remaining()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    expanded = expandRle(in, static_cast<std::size_t>(size));
    data = expanded;
  } else {
    data = in.bytes(size);
  }

  if (h.depth == 1) {
    Image image = palette.size() >= 2
                      ? Image::paletted(h.width, h.height, {palette[0], palette[1]}, 1)
                      : Image::paletted(h.width, h.height, {{0, 0, 0}, {255, 255, 255}}, 1);
    const bool invert = palette.size() < 2;
    for (std::uint32_t r = 0; r < h.height; ++r) {
      const std::uint8_t* src = data.data() + stride * r;
      auto row = image.row(h.height - 1 - r);
      for (std::uint32_t x = 0; x < h.width; ++x) {
        const auto bit = static_cast<std::uint8_t>((src[x / 8] >> (7 - x % 8)) & 1);
        row[x] = invert ? static_cast<std::uint8_t>(1 - bit) : bit;
      }
    }
    return image;
  }
  if (h.depth == 8) {
    Image image = Image::paletted(h.width, h.height, palette.empty() ? greyRamp() : palette, 8);
    for (std::uint32_t r = 0; r < h.height; ++r) {
      const std::uint8_t* src = data.data() + stride * r;
      auto row = image.row(h.height - 1 - r);
      std::copy(src, src + h.width, row.begin());
    }
    return image;
  }
  // 24/32 bits; a colour map, if any, does not apply.
  Image image = Image::truecolour(h.width, h.height);
  const std::size_t bytesPerPixel = h.depth / 8;
  const bool rgbOrder = h.type == kRgbFormat;
  for (std::uint32_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = data.data() + stride * r + (h.depth == 32 ? 1 : 0);
    auto row = image.row(h.height - 1 - r);
    for (std::uint32_t x = 0; x < h.width; ++x, src += bytesPerPixel) {
      std::uint8_t* out = &row[std::size_t{x} * 3];
      out[0] = rgbOrder ? src[0] : src[2];
      out[1] = src[1];
      out[2] = rgbOrder ? src[2] : src[0];
    }
  }
  return image;
}

// Standard type: 24-bit B, G, R, or 8-bit with an RGB colour map for palette pictures.
std::vector<std::uint8_t> encodeRas(const Image& image) {
  const bool paletted = image.hasPalette();
  const std::uint32_t width = image.width(), height = image.height();
  const std::uint32_t depth = paletted ? 8 : 24;
  const std::uint64_t stride = (std::uint64_t{width} * depth + 15) / 16 * 2;
  if (stride * height > 0xFFFFFFFFu)
    throw CodecError("picture too large for Sun Raster", CodecErrorKind::TooLarge);
  ByteWriter out;
  out.u32be(kMagic);
  out.u32be(width);
  out.u32be(height);
  out.u32be(depth);
  out.u32be(static_cast<std::uint32_t>(stride * height));
  out.u32be(kStandard);
  out.u32be(paletted ? kRgbMap : kNoMap);
  const auto& palette = image.palette();
  out.u32be(static_cast<std::uint32_t>(palette.size() * 3));
  for (const Colour& c : palette) out.u8(c.red);
  for (const Colour& c : palette) out.u8(c.green);
  for (const Colour& c : palette) out.u8(c.blue);
  auto& bytes = out.out();
  const std::size_t pad = static_cast<std::size_t>(stride) - std::size_t{width} * (depth / 8);
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto row = image.row(height - 1 - r);
    if (paletted) {
      bytes.insert(bytes.end(), row.begin(), row.end());
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        bytes.push_back(row[std::size_t{x} * 3 + 2]);
        bytes.push_back(row[std::size_t{x} * 3 + 1]);
        bytes.push_back(row[std::size_t{x} * 3]);
      }
    }
    bytes.insert(bytes.end(), pad, 0);
  }
  return out.take();
}

bool sniffRas(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 32 && bytes[0] == 0x59 && bytes[1] == 0xA6 && bytes[2] == 0x6A &&
         bytes[3] == 0x95;
}

constexpr std::string_view kExtensions[] = {"ras"};

}  // namespace

const Codec kRas{"Sun Raster", "ras", FormatCode::Ras, kExtensions, sniffRas, decodeRas, encodeRas};

}  // namespace velmoor::image::codecs
