// SPDX-License-Identifier: GPL-3.0-or-later
// The libjpeg side of JpegCoefficients: reading a file's coefficients and writing them back under
// the headers of the file they came from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/JpegCoefficients.h"

namespace velmoor::image::codecs {

// Both throw CodecError with the reason.
JpegCoefficients readJpegCoefficients(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> writeJpegCoefficients(const JpegCoefficients& coefficients);

}  // namespace velmoor::image::codecs
