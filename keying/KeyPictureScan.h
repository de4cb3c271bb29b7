// SPDX-License-Identifier: GPL-3.0-or-later
// One pass over a key picture that gathers what the digest, the bias offset and the key tables
// need: per-channel value counts and position sums, and the digest's three sums.
#pragma once

#include <array>
#include <cstdint>

#include "image/Image.h"

namespace velmoor::keying {

struct KeyPictureScan {
  // Indexed [channel][value], channel 0 red, 1 green, 2 blue.
  std::array<std::array<std::int32_t, 256>, 3> counts{};
  // Sums of x + y over the pixels holding each value, wrapping modulo 2^32.
  std::array<std::array<std::uint32_t, 256>, 3> positionSums{};
  std::uint32_t sumRG = 0;
  std::uint32_t sumBG = 0;
  std::uint32_t sumRGB = 0;
};

// Counts every pixel of the width x height picture once. The digest walks a grid of height
// positions along x by width positions along y (the axes swapped): positions inside the picture
// are the min(w, h) square at the origin, every other position reads the fallback colour.
KeyPictureScan scanKeyPicture(const image::Image& picture, std::uint32_t width,
                              std::uint32_t height);

}  // namespace velmoor::keying
