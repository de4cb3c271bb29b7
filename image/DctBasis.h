// SPDX-License-Identifier: GPL-3.0-or-later
// The 8-point DCT basis as libjpeg's inverse DCT uses it, shared by everything that takes a JPEG's
// coefficients back to pixels or pixels to coefficients without a codec.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

namespace velmoor::image {

// basis[i][t] = C(i) / 2 cos((2t + 1) i pi / 16), C(0) = 1 / sqrt(2), else 1: a block's pixels
// are the sum of basis[i][y] basis[j][x] times the dequantized coefficient (i, j), and the
// coefficient (i, j) is the sum of basis[i][y] basis[j][x] times the pixels (less 128).
using DctBasis = std::array<std::array<double, 8>, 8>;
inline DctBasis dctBasis() {
  DctBasis basis{};
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t t = 0; t < 8; ++t)
      basis[i][t] = (i == 0 ? std::numbers::sqrt2 / 4 : 0.5) *
                    std::cos(static_cast<double>((2 * t + 1) * i) * std::numbers::pi / 16);
  return basis;
}

// A block's pixels less 128, before rounding and clipping, [y][x]: the inverse DCT of its
// coefficients (natural order) times the quantization table's steps.
inline std::array<std::array<double, 8>, 8> inverseDct(std::span<const std::int16_t, 64> block,
                                                       const std::array<std::uint16_t, 64>& steps,
                                                       const DctBasis& basis) {
  std::array<std::array<double, 8>, 8> rows{};  // rows[i][x]: horizontal transform done
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t j = 0; j < 8; ++j) {
      const double value = static_cast<double>(block[i * 8 + j]) * steps[i * 8 + j];
      if (value == 0) continue;
      for (std::size_t x = 0; x < 8; ++x) rows[i][x] += value * basis[j][x];
    }
  std::array<std::array<double, 8>, 8> pixels{};
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) {
      double sum = 0;
      for (std::size_t i = 0; i < 8; ++i) sum += basis[i][y] * rows[i][x];
      pixels[y][x] = sum;
    }
  return pixels;
}

}  // namespace velmoor::image
