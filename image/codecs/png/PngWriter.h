// SPDX-License-Identifier: GPL-3.0-or-later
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

// What deflates the filtered rows. Auto compresses a sample of rows both ways and takes the runs
// unless libdeflate saves more than 1 % on it: photographs get the runs, drawings libdeflate.
enum class PngCompressor {
  Auto,
  Runs,        // literals and runs only (image/deflate/RunDeflater.h), on two threads
  Libdeflate,  // libdeflate at level 6, one call over all rows
};

// Encodes the whole picture as it is written today: palette pictures (grey ones included) as
// 8-bit palette PNGs, 24-bit pictures as RGB, or as RGBA when they carry alpha. Whatever the
// compressor, the rows are filtered alike. Throws CodecError for an empty picture.
std::vector<std::uint8_t> writePng(const Image& image,
                                   PngCompressor compressor = PngCompressor::Auto,
                                   const PngRowsDone& rowsDone = {});

}  // namespace velmoor::image::codecs
