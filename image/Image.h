// SPDX-License-Identifier: GPL-3.0-or-later
// One picture in memory: 24-bit colour or a palette of up to 256 entries, rows stored bottom-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/Colour.h"
#include "image/FormatCode.h"
#include "memory/UnfilledBytes.h"

namespace velmoor::image {

// Largest picture any decoder accepts, in pixels (128 Mi pixels, 384 MiB of colour).
// Guards against decompression bombs and absurd headers.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;

class Image {
 public:
  Image() = default;

  // A 24-bit picture, every pixel black.
  static Image truecolour(std::uint32_t width, std::uint32_t height);
  // A 24-bit picture whose pixels are not set yet, for a decoder that writes every row before
  // anything reads it.
  static Image truecolourUnfilled(std::uint32_t width, std::uint32_t height);
  // A palette picture, every pixel index 0. The palette must hold 1 to 256 entries.
  static Image paletted(std::uint32_t width, std::uint32_t height, std::vector<Colour> palette,
                        int bitsPerPixel = 8);

  bool isValid() const { return width_ > 0 && height_ > 0; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // 24 for truecolour, else the palette depth the file had (1, 4 or 8).
  int bitsPerPixel() const { return bitsPerPixel_; }
  bool hasPalette() const { return !palette_.empty(); }
  const std::vector<Colour>& palette() const { return palette_; }

  // The colour at (x, y), y = 0 being the bottom row. Outside the picture: the transparent
  // colour if the file defined one, otherwise the colour at (0, 0).
  Colour pixel(std::int64_t x, std::int64_t y) const;
  // Sets the colour at (x, y); a palette picture takes the nearest palette entry.
  // Outside the picture nothing changes.
  void setPixel(std::int64_t x, std::int64_t y, Colour colour);

  // Palette index of a pixel inside a palette picture.
  std::uint8_t index(std::uint32_t x, std::uint32_t y) const { return indices_[offset(x, y)]; }
  void setIndex(std::uint32_t x, std::uint32_t y, std::uint8_t i) { indices_[offset(x, y)] = i; }

  // True only for a palette picture whose entry i is (i, i, i) for every entry.
  bool isGrayScale() const;
  // Turns a palette picture into a 24-bit one with the same colours; no-op when already 24-bit.
  void promoteToTruecolour();

  const std::optional<Colour>& transparentColour() const { return transparent_; }
  void setTransparentColour(std::optional<Colour> c) { transparent_ = c; }

  // Optional alpha, one byte per pixel in the same bottom-up order; empty when opaque.
  const std::vector<std::uint8_t>& alpha() const { return alpha_; }
  void setAlpha(std::vector<std::uint8_t> alpha);

  // Direct row access for codecs: a row of 3 bytes (R, G, B) per pixel in truecolour,
  // one palette index per pixel in palette pictures. Row 0 is the bottom row.
  std::span<std::uint8_t> row(std::uint32_t y);
  std::span<const std::uint8_t> row(std::uint32_t y) const;
  // All rows of a truecolour picture back to back, bottom row first: pixel (x, y) starts at
  // byte 3 * (y * width + x). Empty for palette pictures.
  std::span<std::uint8_t> truecolourPixels() { return rgb_; }
  std::span<const std::uint8_t> truecolourPixels() const { return rgb_; }

  // The format the picture was read as (Unknown for pictures made in memory).
  FormatCode sourceFormat() const { return sourceFormat_; }
  void setSourceFormat(FormatCode code) { sourceFormat_ = code; }

 private:
  std::size_t offset(std::uint32_t x, std::uint32_t y) const { return std::size_t{y} * width_ + x; }
  std::uint8_t nearestPaletteIndex(Colour c) const;

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  int bitsPerPixel_ = 24;
  memory::UnfilledBytes rgb_;          // truecolour: 3 bytes a pixel
  std::vector<std::uint8_t> indices_;  // palette: 1 byte a pixel
  std::vector<Colour> palette_;
  std::vector<std::uint8_t> alpha_;
  std::optional<Colour> transparent_;
  FormatCode sourceFormat_ = FormatCode::Unknown;
};

}  // namespace velmoor::image
