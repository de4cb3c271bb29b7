// SPDX-License-Identifier: GPL-3.0-or-later
// How many bytes a coder can at most turn one compressed byte into: the bounds by which a codec
// refuses a file too small to fill the raster it declares, before that raster is allocated.
#pragma once

#include <cstdint>

namespace velmoor::image::codecs {

// Deflate: a 258-byte match costs at least 2 bits, about 1032 bytes per compressed byte.
inline constexpr std::uint64_t kDeflateMostExpansion = 1032;

// LZW as GIF and TIFF use it: a code of w bits names an entry of a table of at most 2^w, whose
// string is at most 2^w bytes long; 2^w / w is largest at the widest code, 12 bits, so a
// compressed byte yields at most 8 * 4096 / 12 bytes.
inline constexpr std::uint64_t kLzwMostExpansion = (8 * 4096 + 11) / 12;

// PackBits: a 2-byte run packet repeats one byte at most 128 times.
inline constexpr std::uint64_t kPackBitsMostExpansion = 64;

// Zstandard stores a block of at most 128 KiB as one repeated byte in 4 bytes; LZMA's range
// coder spends at least about 0.02 bits on each decision of a 273-byte match, under 8000:1.
inline constexpr std::uint64_t kZstdOrLzmaMostExpansion = 32768;

// Huffman-coded JPEG spends at least one bit on every 8 x 8 block of each component it codes (a
// DC code, in a sequential scan an end of block as well); a component sub-sampled 4 x 4, the
// most allowed, has a block for every 1024 pixels.
inline constexpr std::uint64_t kHuffmanJpegMostPixelsPerByte = 8 * 1024;

}  // namespace velmoor::image::codecs
