// The chunks of a PNG file around its compressed rows: signature, IHDR, PLTE, IDAT and IEND,
// each with its length and CRC.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/Colour.h"

namespace velmoor::image::codecs {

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
