// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds-checked reading and appending of little- and big-endian integers for the codecs that
// parse their formats by hand (reading past the end throws a Truncated CodecError), and the
// small pieces of picture handling several codecs share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/Codec.h"

namespace velmoor::image::codecs {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position) {}

  std::size_t position() const { return position_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const {
    return position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  }
  bool atEnd() const { return remaining() == 0; }

  void seek(std::uint64_t position) {
    if (position > bytes_.size()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    position_ = static_cast<std::size_t>(position);
  }
  void skip(std::uint64_t count) {
    if (count > remaining()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    position_ += static_cast<std::size_t>(count);
  }

  std::uint8_t u8() {
    need(1);
    return bytes_[position_++];
  }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(unsignedLe(2)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(unsignedLe(4)); }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(unsignedBe(2)); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(unsignedBe(4)); }

  // The next `count` bytes, consumed.
  std::span<const std::uint8_t> bytes(std::uint64_t count) {
    if (count > remaining()) throw CodecError("truncated file", CodecErrorKind::Truncated);
    auto out = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return out;
  }

 private:
  void need(std::size_t count) const {
    if (count > remaining()) throw CodecError("truncated file", CodecErrorKind::Truncated);
  }
  std::uint64_t unsignedLe(std::size_t count) {
    need(count);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) v |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
    position_ += count;
    return v;
  }
  std::uint64_t unsignedBe(std::size_t count) {
    need(count);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) v = (v << 8) | bytes_[position_ + i];
    position_ += count;
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_;
};

// Appends integers to an output buffer.
class ByteWriter {
 public:
  std::vector<std::uint8_t>& out() { return out_; }
  std::vector<std::uint8_t> take() { return std::move(out_); }

  void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void u16le(std::uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32le(std::uint32_t v) {
    u16le(v & 0xFFFF);
    u16le(v >> 16);
  }
  void u16be(std::uint32_t v) {
    u8((v >> 8) & 0xFF);
    u8(v & 0xFF);
  }
  void u32be(std::uint32_t v) {
    u16be(v >> 16);
    u16be(v & 0xFFFF);
  }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

 private:
  std::vector<std::uint8_t> out_;
};

// The 256 entries (i, i, i): the palette every grey picture loads with.
inline std::vector<Colour> greyRamp() {
  std::vector<Colour> p(256);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p[i] = {v, v, v};
  }
  return p;
}

// What an encoder writes of `source`: the picture itself, or, when it has a palette that is not to
// be kept, a truecolour copy made in `copy`.
inline const Image& truecolourUnless(bool keepPalette, const Image& source, Image& copy) {
  if (!source.hasPalette() || keepPalette) return source;
  copy = source;
  copy.promoteToTruecolour();
  return copy;
}

// True when a 256-entry palette is exactly the identity grey.
inline bool isIdentityGrey(const std::vector<Colour>& palette) {
  if (palette.size() != 256) return false;
  for (std::size_t i = 0; i < 256; ++i)
    if (palette[i].red != i || palette[i].green != i || palette[i].blue != i) return false;
  return true;
}

}  // namespace velmoor::image::codecs
