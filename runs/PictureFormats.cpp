// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/PictureFormats.h"

#include <array>
#include <utility>

#include "image/FormatRegistry.h"

namespace velmoor::runs {

namespace {

using image::FormatCode;
using Entry = std::pair<std::string_view, FormatCode>;

// Turns a file extension into the format code used to load a picture, to read a hide from one or
// to save one, mostly through a single table of lossless formats. Loading accepts "jpg" ahead of
// the table; the steganographed variant leaves it out, so there it comes back as Unknown. Saving
// passes on the empty optional, which unknownOutputType can then explain in words. Table names
// match exactly, so "PNG" and "tiff" find nothing, and the row order is the order the message
// lists.
constexpr std::array<Entry, 10> kLosslessTable = {{{"png", FormatCode::Png},
                                                   {"bmp", FormatCode::Bmp},
                                                   {"tif", FormatCode::Tiff},
                                                   {"tga", FormatCode::Tga},
                                                   {"gif", FormatCode::Gif},
                                                   {"pcx", FormatCode::Pcx},
                                                   {"jp2", FormatCode::Jp2},
                                                   {"jpc", FormatCode::Jpc},
                                                   {"pnm", FormatCode::Pnm},
                                                   {"ras", FormatCode::Ras}}};

std::optional<FormatCode> lookUp(std::string_view extension) {
  for (const auto& [name, code] : kLosslessTable)
    if (name == extension) return code;
  return std::nullopt;
}

}  // namespace

FormatCode loadFormatForExtension(std::string_view extension) {
  if (extension == "jpg") return FormatCode::Jpeg;
  return lookUp(extension).value_or(FormatCode::Unknown);
}

FormatCode stegFormatForExtension(std::string_view extension) {
  return lookUp(extension).value_or(FormatCode::Unknown);
}

std::optional<FormatCode> saveFormatForExtension(std::string_view extension) {
  return lookUp(extension);
}

bool namesJpegOutput(const std::filesystem::path& path) {
  // This lookup asks the codec registry, not the table above, and gives null for an extension no
  // codec claims.
  const image::Codec* codec = image::findCodecByExtension(image::extensionOf(path));
  return codec && codec->code == FormatCode::Jpeg;
}

std::string unknownOutputType(std::string_view extension) {
  std::string text = "unknown output type \"" + std::string(extension) + "\"; use ";
  // The last row is recognised by its name, so names must stay unique or a separator goes missing.
  for (const auto& [name, code] : kLosslessTable)
    text += std::string(name) + (name == kLosslessTable.back().first ? "" : ", ");
  return text;
}

}  // namespace velmoor::runs
