// SPDX-License-Identifier: GPL-3.0-or-later
// A pixel colour: the red, green and blue bytes the whole program works with.
#pragma once

#include <cstdint>

namespace velmoor::image {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace velmoor::image
