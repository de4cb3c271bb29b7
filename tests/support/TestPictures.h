// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures made in memory for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "image/Image.h"

namespace velmoor::testing {

// A 24-bit picture of uniformly random colours; the same seed gives the same picture.
inline image::Image randomPicture(std::uint32_t width, std::uint32_t height,
                                  std::uint32_t seed = 1) {
  image::Image picture = image::Image::truecolour(width, height);
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (auto& byte : picture.row(y)) byte = static_cast<std::uint8_t>(random() & 0xFF);
  return picture;
}

inline image::Image solidPicture(std::uint32_t width, std::uint32_t height, image::Colour c) {
  image::Image picture = image::Image::truecolour(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) picture.setPixel(x, y, c);
  return picture;
}

inline std::shared_ptr<const image::Image> shared(image::Image picture) {
  return std::make_shared<const image::Image>(std::move(picture));
}

}  // namespace velmoor::testing
