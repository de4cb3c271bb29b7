// Writing PNG files: rows filtered here, the filtered picture deflated, chunks written here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/Image.h"

namespace velmoor::image::codecs {

// Told how far the encoder has got: rows filtered so far out of all rows, never fewer than the
// time before. Called on the thread that called writePng, ending with rowsDone == rowsTotal
// once the file is complete.
using PngRowsDone = std::function<void(std::uint32_t rowsDone, std::uint32_t rowsTotal)>;

// Encodes the whole picture as it is written today: palette pictures (grey ones included) as
// 8-bit palette PNGs, 24-bit pictures as RGB, or as RGBA when they carry alpha. Throws
// CodecError for an empty picture.
std::vector<std::uint8_t> writePng(const Image& image, const PngRowsDone& rowsDone = {});

}  // namespace velmoor::image::codecs
