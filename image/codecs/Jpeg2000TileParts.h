// SPDX-License-Identifier: GPL-3.0-or-later
// Where a JPEG 2000 code stream's tiles lie, read from its markers alone, without decoding.
#pragma once

#include <cstdint>
#include <span>

namespace velmoor::image::codecs {

// The fewest bytes a JP2 file or bare code stream must hold for each of its `tiles` tiles to
// have a tile-part and each tile-part it declares to lie whole within the file: the end of the
// last tile-part as declared, plus the smallest tile-part for every tile never started.
std::uint64_t leastJpeg2000FileBytes(std::span<const std::uint8_t> file, std::uint32_t tiles);

}  // namespace velmoor::image::codecs
