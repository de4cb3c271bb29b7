// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Raster.h"

namespace velmoor::analysis {

namespace {

// An empty result means the picture is truecolour already; picture() then hands out the source
// itself, with no pixels copied.
std::optional<image::Image> promotedCopy(const image::Image& picture) {
  if (!picture.hasPalette()) return std::nullopt;
  image::Image copy = picture;
  copy.promoteToTruecolour();
  return copy;
}

}  // namespace

// The source is held by reference and must outlive the Raster.
Raster::Raster(const image::Image& picture) : source_(picture), promoted_(promotedCopy(picture)) {}

std::span<const std::uint8_t> Raster::rows(std::uint32_t first, std::uint32_t last) const {
  // Widened to 64 bits so that the products below do not overflow.
  const std::uint64_t rowPixels = width();
  return pixels(first * rowPixels, last * rowPixels);
}

std::span<const std::uint8_t> Raster::pixels(std::uint64_t first, std::uint64_t last) const {
  return bytes().subspan(3 * first, 3 * (last - first));
}

}  // namespace velmoor::analysis
