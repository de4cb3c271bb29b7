#include "image/FormatCode.h"

namespace velmoor::image {

std::string_view formatName(FormatCode code) {
  switch (code) {
    case FormatCode::Unknown:
      return "unknown";
    case FormatCode::Bmp:
      return "BMP";
    case FormatCode::Gif:
      return "GIF";
    case FormatCode::Jpeg:
      return "JPEG";
    case FormatCode::Png:
      return "PNG";
    case FormatCode::Tiff:
      return "TIFF";
    case FormatCode::Tga:
      return "TGA";
    case FormatCode::Pcx:
      return "PCX";
    case FormatCode::Jp2:
      return "JPEG 2000 (JP2)";
    case FormatCode::Jpc:
      return "JPEG 2000 code stream";
    case FormatCode::Pnm:
      return "PNM";
    case FormatCode::Ras:
      return "Sun Raster";
  }
  return "unknown";
}

}  // namespace velmoor::image
