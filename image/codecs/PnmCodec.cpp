// SPDX-License-Identifier: GPL-3.0-or-later
// Netpbm pictures: P1..P6 (plain and raw bitmaps, grey maps and pixmaps) and P7 (PAM).
//
// Decoding rules where the format leaves a choice:
// - samples of any maxval (1..65535) become 8 bits as round(v * 255 / maxval), computed in
//   integers as (v * 255 + maxval / 2) / maxval; samples above maxval count as maxval;
// - bitmaps (P1, P4, PAM BLACKANDWHITE) load as the palette {black, white}, file bit 1 = black;
// - grey maps load as the 256-entry identity grey palette; PAM alpha goes to Image::alpha;
// - only the first picture of a multi-picture file is read.
#include <algorithm>
#include <string>
#include <string_view>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

bool isSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Token reader for the text parts: header fields and plain-format samples, '#' comments skipped.
class TextReader {
 public:
  explicit TextReader(std::span<const std::uint8_t> bytes, std::size_t position)
      : bytes_(bytes), pos_(position) {}

  std::size_t position() const { return pos_; }
  bool atEnd() const { return pos_ >= bytes_.size(); }

  void skipSpaceAndComments() {
    while (pos_ < bytes_.size()) {
      if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
      } else if (isSpace(bytes_[pos_])) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  std::uint32_t number() {
    skipSpaceAndComments();
    if (pos_ >= bytes_.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    if (bytes_[pos_] < '0' || bytes_[pos_] > '9') throw CodecError("bad number in PNM file");
    std::uint64_t v = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      v = v * 10 + (bytes_[pos_++] - '0');
      if (v > 0xFFFFFFFFu) throw CodecError("number too large in PNM file");
    }
    return static_cast<std::uint32_t>(v);
  }

  // One plain-bitmap digit: P1 allows the digits to touch.
  std::uint8_t bit() {
    skipSpaceAndComments();
    if (pos_ >= bytes_.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    const std::uint8_t c = bytes_[pos_++];
    if (c != '0' && c != '1') throw CodecError("bad digit in PBM file");
    return static_cast<std::uint8_t>(c - '0');
  }

  // The single whitespace byte that ends a raw header.
  void endOfHeader() {
    if (pos_ >= bytes_.size() || !isSpace(bytes_[pos_])) throw CodecError("bad PNM header");
    ++pos_;
  }

  std::string line() {
    std::string s;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\n')
      s.push_back(static_cast<char>(bytes_[pos_++]));
    if (pos_ < bytes_.size()) ++pos_;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

struct Layout {
  std::uint32_t width = 0, height = 0, maxval = 1, depth = 1;
  bool bitmap = false;  // 1-bit: P1, P4, PAM BLACKANDWHITE
  bool plain = false;   // text samples
  std::size_t dataStart = 0;
};

std::uint8_t scale(std::uint32_t v, std::uint32_t maxval) {
  if (v > maxval) v = maxval;
  return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + maxval / 2) / maxval);
}

Layout readPamHeader(TextReader& text) {
  Layout l;
  std::string tupleType;
  bool haveW = false, haveH = false, haveD = false, haveM = false;
  text.line();  // rest of the "P7" line
  for (;;) {
    if (text.atEnd()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    std::string line = text.line();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "ENDHDR") break;
    auto number = [&]() {
      try {
        const unsigned long v = std::stoul(value);
        if (v > 0xFFFFFFFFul) throw CodecError("number too large in PAM header");
        return static_cast<std::uint32_t>(v);
      } catch (const std::logic_error&) {
        throw CodecError("bad number in PAM header");
      }
    };
    if (key == "WIDTH")
      l.width = number(), haveW = true;
    else if (key == "HEIGHT")
      l.height = number(), haveH = true;
    else if (key == "DEPTH")
      l.depth = number(), haveD = true;
    else if (key == "MAXVAL")
      l.maxval = number(), haveM = true;
    else if (key == "TUPLTYPE")
      tupleType = value;
    else
      throw CodecError("bad PAM header");
  }
  if (!haveW || !haveH || !haveD || !haveM) throw CodecError("incomplete PAM header");
  if (l.depth < 1 || l.depth > 4)
    throw CodecError("unsupported PAM depth", CodecErrorKind::Unsupported);
  l.bitmap = tupleType.rfind("BLACKANDWHITE", 0) == 0;
  l.dataStart = text.position();
  return l;
}

Layout readHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7')
    throw CodecError("not a PNM file", CodecErrorKind::NotThisFormat);
  const char kind = static_cast<char>(bytes[1]);
  TextReader text(bytes, 2);
  Layout l;
  if (kind == '7') {
    l = readPamHeader(text);
  } else {
    l.plain = kind <= '3';
    l.bitmap = kind == '1' || kind == '4';
    l.depth = (kind == '3' || kind == '6') ? 3 : 1;
    l.width = text.number();
    l.height = text.number();
    if (!l.bitmap) l.maxval = text.number();
    if (!l.plain) text.endOfHeader();
    l.dataStart = text.position();
  }
  if (l.maxval == 0 || l.maxval > 65535) throw CodecError("bad PNM maxval");
  checkDimensions(l.width, l.height);
  // The least the samples take: a character each in plain files (digits may run together in
  // P1), a bit each in P4, one or two bytes each otherwise.
  const std::uint64_t pixels = std::uint64_t{l.width} * l.height;
  const std::uint64_t needed = l.plain ? pixels * l.depth
                               : l.bitmap && kind != '7'
                                   ? (std::uint64_t{l.width} + 7) / 8 * l.height
                                   : pixels * l.depth * (l.maxval > 255 ? 2 : 1);
  checkDataCanFill(l.width, l.height, needed, bytes.size() - std::min(bytes.size(), l.dataStart));
  return l;
}

Image decodePnm(std::span<const std::uint8_t> bytes) {
  const Layout l = readHeader(bytes);
  const std::uint32_t width = l.width, height = l.height;
  const bool grey = l.depth <= 2;
  const bool hasAlpha = l.depth == 2 || l.depth == 4;
  Image image = l.bitmap ? Image::paletted(width, height, {{0, 0, 0}, {255, 255, 255}}, 1)
                : grey   ? Image::paletted(width, height, greyRamp(), 8)
                         : Image::truecolour(width, height);
  std::vector<std::uint8_t> alpha(hasAlpha ? std::size_t{width} * height : 0);

  if (l.bitmap && bytes[1] != '7') {
    // P1/P4: 1 = black = palette index 0.
    if (l.plain) {
      TextReader text(bytes, l.dataStart);
      for (std::uint32_t r = 0; r < height; ++r) {
        auto row = image.row(height - 1 - r);
        for (std::uint32_t x = 0; x < width; ++x)
          row[x] = static_cast<std::uint8_t>(1 - text.bit());
      }
    } else {
      const std::size_t stride = (std::size_t{width} + 7) / 8;
      ByteReader in(bytes, l.dataStart);
      for (std::uint32_t r = 0; r < height; ++r) {
        const auto src = in.bytes(stride);
        auto row = image.row(height - 1 - r);
        for (std::uint32_t x = 0; x < width; ++x)
          row[x] = static_cast<std::uint8_t>(1 - ((src[x / 8] >> (7 - x % 8)) & 1));
      }
    }
    return image;
  }

  // Sample-wise formats: P2, P3, P5, P6, P7.
  const std::size_t sampleBytes = l.maxval > 255 ? 2 : 1;
  TextReader text(bytes, l.dataStart);
  ByteReader in(bytes, l.dataStart);
  if (!l.plain && std::uint64_t{width} * height * l.depth * sampleBytes > in.remaining())
    throw CodecError("truncated file", CodecErrorKind::Truncated);
  auto raw = [&]() -> std::uint32_t {
    if (l.plain) return text.number();
    return sampleBytes == 2 ? in.u16be() : in.u8();
  };
  auto sample = [&]() { return scale(raw(), l.maxval); };
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = height - 1 - r;
    auto row = image.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (l.bitmap) {
        row[x] = raw() ? 1 : 0;  // PAM BLACKANDWHITE: 1 = white
      } else if (grey) {
        row[x] = sample();
      } else {
        row[std::size_t{x} * 3] = sample();
        row[std::size_t{x} * 3 + 1] = sample();
        row[std::size_t{x} * 3 + 2] = sample();
      }
      if (hasAlpha) alpha[std::size_t{y} * width + x] = sample();
    }
  }
  if (hasAlpha) image.setAlpha(std::move(alpha));
  return image;
}

// P5 (maxval 255) for identity-grey pictures, P6 (maxval 255) for everything else.
std::vector<std::uint8_t> encodePnm(const Image& image) {
  const bool grey = image.isGrayScale();
  const std::uint32_t width = image.width(), height = image.height();
  const std::string header = std::string(grey ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                             std::to_string(height) + "\n255\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.reserve(out.size() + std::size_t{width} * height * (grey ? 1 : 3));
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = height - 1 - r;
    if (grey || !image.hasPalette()) {
      const auto row = image.row(y);
      out.insert(out.end(), row.begin(), row.end());
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const Colour c = image.pixel(x, y);
      out.push_back(c.red);
      out.push_back(c.green);
      out.push_back(c.blue);
    }
  }
  return out;
}

bool sniffPnm(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
         isSpace(bytes[2]);
}

constexpr std::string_view kExtensions[] = {"pnm", "ppm", "pgm", "pbm"};

}  // namespace

const Codec kPnm{"PNM", "pnm", FormatCode::Pnm, kExtensions, sniffPnm, decodePnm, encodePnm};

}  // namespace velmoor::image::codecs
