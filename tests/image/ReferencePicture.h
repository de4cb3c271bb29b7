// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the binary PPM (P6, maxval 255) files that other tools wrote as the expected pixels of a
// fixture, without going through our own codecs, and compares them with a decoded picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"

namespace velmoor::testing {

struct ReferencePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // top row first, as PPM stores it
};

// Throws std::runtime_error when the file is not a P6 with maxval 255.
ReferencePicture readReferencePpm(const std::filesystem::path& path);

// Empty when every pixel's red, green and blue agree; otherwise a description of the first
// difference (position given with y counted from the bottom).
std::string compareWithReference(const image::Image& image, const ReferencePicture& reference);

}  // namespace velmoor::testing
