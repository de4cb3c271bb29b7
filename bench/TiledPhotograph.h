// SPDX-License-Identifier: GPL-3.0-or-later
// A 12-Mpx photograph for the benchmarks: a fixture photograph repeated over 4000 x 3000.
#pragma once

#include "image/ImageFile.h"

namespace velmoor::bench {

inline constexpr std::uint32_t kTiledWidth = 4000;
inline constexpr std::uint32_t kTiledHeight = 3000;

inline image::Image tiledPhotograph() {
  const auto loaded =
      image::loadImage(VELMOOR_FIXTURES "/photos/coffee.png", image::FormatCode::Png);
  const image::Image& tile = *loaded.image;
  image::Image picture = image::Image::truecolour(kTiledWidth, kTiledHeight);
  for (std::uint32_t y = 0; y < kTiledHeight; ++y) {
    const auto from = tile.row(y % tile.height());
    auto to = picture.row(y);
    for (std::uint32_t x = 0; x < kTiledWidth; ++x)
      for (int c = 0; c < 3; ++c) to[3 * x + c] = from[3 * (x % tile.width()) + c];
  }
  return picture;
}

}  // namespace velmoor::bench
