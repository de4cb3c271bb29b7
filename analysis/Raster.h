// A picture's pixels as the tests read them: 24-bit R G B, rows back to back from the bottom row,
// so that raster order is the order in which a record is embedded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/Image.h"

namespace velmoor::analysis {

class Raster {
 public:
  // Palette pictures are read through a 24-bit copy, as the hide run promotes every carrier.
  explicit Raster(const image::Image& picture);
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  const image::Image& picture() const { return promoted_ ? *promoted_ : source_; }
  std::uint32_t width() const { return picture().width(); }
  std::uint32_t height() const { return picture().height(); }
  std::uint64_t pixelCount() const { return std::uint64_t{width()} * height(); }

  std::span<const std::uint8_t> bytes() const { return picture().truecolourPixels(); }
  // Rows first .. last - 1, and pixels first .. last - 1 in raster order.
  std::span<const std::uint8_t> rows(std::uint32_t first, std::uint32_t last) const;
  std::span<const std::uint8_t> pixels(std::uint64_t first, std::uint64_t last) const;

 private:
  const image::Image& source_;
  std::optional<image::Image> promoted_;
};

}  // namespace velmoor::analysis
