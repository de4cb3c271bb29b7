// SPDX-License-Identifier: GPL-3.0-or-later
// The chunks of a PNG file around its compressed rows: signature, IHDR, PLTE, IDAT and IEND,
// each with its length and CRC.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/Colour.h"

namespace velmoor::image::codecs {

// The eight bytes every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1a, '\n'};

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t colourType = 2;  // 8 bits a sample, deflate, no interlacing
};

// The whole file: the zlib stream of the filtered rows, given in pieces, goes into IDAT chunks;
// a non-empty `palette` into PLTE.
std::vector<std::uint8_t> pngFile(const PngHeader& header, std::span<const Colour> palette,
                                  std::span<const std::span<const std::uint8_t>> zlibStream);

}  // namespace velmoor::image::codecs
