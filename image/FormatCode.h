// SPDX-License-Identifier: GPL-3.0-or-later
// Picture formats and their fixed numeric codes. Everything else about a format lives in its
// codec (image/Codec.h) and the registry (image/codecs/Codecs.h).
#pragma once

namespace velmoor::image {

// The numbers are part of the program's vocabulary (loading by code, the save table); never
// renumber.
enum class FormatCode : int {
  Unknown = 0,  // loading: recognise the format from the content
  Bmp = 1,
  Gif = 2,
  Jpeg = 3,
  Png = 4,
  Tiff = 6,
  Tga = 7,
  Pcx = 8,
  Jp2 = 11,
  Jpc = 12,
  Pnm = 14,
  Ras = 15,
};

}  // namespace velmoor::image
