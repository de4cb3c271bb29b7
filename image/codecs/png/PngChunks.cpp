// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/codecs/png/PngChunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>

namespace velmoor::image::codecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Largest IDAT chunk written; small enough for any reader, large enough to cost nothing.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC

// Most significant byte first, by shifts of 24, 16, 8 and 0; `to` must have room for four bytes.
void putBigEndian(std::uint32_t value, std::uint8_t* to) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Writes chunks one after another onto the end of `out`.
class ChunkWriter {
 public:
  explicit ChunkWriter(Bytes& out) : out_(out) {}

  void begin(const char (&type)[5]) {
    start_ = out_.size();
    // Four zero bytes hold the length's place until end() knows it.
    out_.insert(out_.end(), 4, 0);
    out_.insert(out_.end(), type, type + 4);
  }
  void append(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  // The 8 bytes taken off are the length and type fields, so this counts data only, and only
  // between begin() and end().
  std::size_t length() const { return out_.size() - start_ - 8; }
  void end() {
    putBigEndian(static_cast<std::uint32_t>(length()), out_.data() + start_);
    // The CRC covers type and data but not the length field. It is computed before its own four
    // bytes are appended, since length() would count them as data.
    const std::uint32_t crc = libdeflate_crc32(0, out_.data() + start_ + 4, length() + 4);
    out_.insert(out_.end(), 4, 0);
    putBigEndian(crc, out_.data() + out_.size() - 4);
  }

 private:
  Bytes& out_;
  std::size_t start_ = 0;
};

}  // namespace

std::vector<std::uint8_t> pngFile(const PngHeader& header, std::span<const Colour> palette,
                                  std::span<const std::span<const std::uint8_t>> zlibStream) {
  std::size_t zlibBytes = 0;
  for (const auto piece : zlibStream) zlibBytes += piece.size();
  Bytes out(kPngSignature.begin(), kPngSignature.end());
  // Three frames for IHDR, PLTE and IEND, 13 bytes of IHDR data, then one frame for each IDAT
  // chunk, rounded up.
  out.reserve(kPngSignature.size() + 3 * kChunkFrame + 13 + 3 * palette.size() + zlibBytes +
              kChunkFrame * (zlibBytes / kIdatBytes + 1));
  ChunkWriter chunks(out);

  std::array<std::uint8_t, 13> fields{};
  putBigEndian(header.width, fields.data());
  putBigEndian(header.height, fields.data() + 4);
  fields[8] = 8;  // bits a sample; compression, filter method and interlace stay 0
  fields[9] = header.colourType;
  chunks.begin("IHDR");
  chunks.append(fields);
  chunks.end();

  if (!palette.empty()) {
    chunks.begin("PLTE");
    for (const Colour& c : palette) chunks.append(std::array{c.red, c.green, c.blue});
    chunks.end();
  }

  // A chunk stays open across pieces, so chunk borders need not match piece borders: two pieces of
  // 700000 bytes give chunks of 1048576 and 351424.
  bool open = false;
  for (auto piece : zlibStream) {
    while (!piece.empty()) {
      if (!open) chunks.begin("IDAT");
      open = true;
      // Never zero, because a chunk is closed as soon as it is full; otherwise the loop would not
      // advance.
      const std::size_t take = std::min(piece.size(), kIdatBytes - chunks.length());
      chunks.append(piece.first(take));
      piece = piece.subspan(take);
      if (chunks.length() == kIdatBytes) {
        chunks.end();
        open = false;
      }
    }
  }
  // Nothing is open here if the last chunk was filled exactly or the stream was empty.
  if (open) chunks.end();

  chunks.begin("IEND");
  chunks.end();
  return out;
}

}  // namespace velmoor::image::codecs
