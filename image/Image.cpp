// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/Image.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>

namespace velmoor::image {

Image Image::truecolour(std::uint32_t width, std::uint32_t height) {
  Image image = truecolourUnfilled(width, height);
  std::ranges::fill(image.rgb_, 0);
  return image;
}

Image Image::truecolourUnfilled(std::uint32_t width, std::uint32_t height) {
  Image image;
  image.width_ = width;
  image.height_ = height;
  image.bitsPerPixel_ = 24;
  image.rgb_.resize(std::size_t{width} * height * 3);
  return image;
}

Image Image::paletted(std::uint32_t width, std::uint32_t height, std::vector<Colour> palette,
                      int bitsPerPixel) {
  if (palette.empty() || palette.size() > 256) throw std::invalid_argument("palette size");
  Image image;
  image.width_ = width;
  image.height_ = height;
  image.bitsPerPixel_ = bitsPerPixel;
  image.palette_ = std::move(palette);
  image.indices_.assign(std::size_t{width} * height, 0);
  return image;
}

Colour Image::pixel(std::int64_t x, std::int64_t y) const {
  if (!isValid()) return {};
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    if (transparent_) return *transparent_;
    x = 0;
    y = 0;
  }
  const std::size_t at = offset(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  if (hasPalette()) {
    const std::uint8_t i = indices_[at];
    return i < palette_.size() ? palette_[i] : Colour{};
  }
  const std::uint8_t* p = &rgb_[at * 3];
  return {p[0], p[1], p[2]};
}

void Image::setPixel(std::int64_t x, std::int64_t y, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t at = offset(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  if (hasPalette()) {
    indices_[at] = nearestPaletteIndex(colour);
    return;
  }
  std::uint8_t* p = &rgb_[at * 3];
  p[0] = colour.red;
  p[1] = colour.green;
  p[2] = colour.blue;
}

std::uint8_t Image::nearestPaletteIndex(Colour c) const {
  // Squared distance in RGB; the first of equally near entries wins.
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const long dr = long{palette_[i].red} - c.red;
    const long dg = long{palette_[i].green} - c.green;
    const long db = long{palette_[i].blue} - c.blue;
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

bool Image::isGrayScale() const {
  if (!hasPalette()) return false;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const Colour& c = palette_[i];
    if (c.red != i || c.green != i || c.blue != i) return false;
  }
  return true;
}

void Image::promoteToTruecolour() {
  if (!hasPalette()) return;
  memory::UnfilledBytes rgb(indices_.size() * 3);
  for (std::size_t at = 0; at < indices_.size(); ++at) {
    const std::uint8_t i = indices_[at];
    const Colour c = i < palette_.size() ? palette_[i] : Colour{};
    rgb[at * 3] = c.red;
    rgb[at * 3 + 1] = c.green;
    rgb[at * 3 + 2] = c.blue;
  }
  rgb_ = std::move(rgb);
  indices_.clear();
  indices_.shrink_to_fit();
  palette_.clear();
  bitsPerPixel_ = 24;
}

void Image::setAlpha(std::vector<std::uint8_t> alpha) {
  assert(alpha.empty() || alpha.size() == std::size_t{width_} * height_);
  alpha_ = std::move(alpha);
}

std::span<std::uint8_t> Image::row(std::uint32_t y) {
  if (hasPalette()) return {indices_.data() + offset(0, y), width_};
  return {rgb_.data() + offset(0, y) * 3, std::size_t{width_} * 3};
}

std::span<const std::uint8_t> Image::row(std::uint32_t y) const {
  if (hasPalette()) return {indices_.data() + offset(0, y), width_};
  return {rgb_.data() + offset(0, y) * 3, std::size_t{width_} * 3};
}

}  // namespace velmoor::image
