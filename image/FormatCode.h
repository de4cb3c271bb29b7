// Picture formats and their fixed numeric codes.
#pragma once

#include <optional>
#include <string_view>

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

// A short human name ("PNG", "JPEG 2000 code stream", ...).
std::string_view formatName(FormatCode code);

}  // namespace velmoor::image
