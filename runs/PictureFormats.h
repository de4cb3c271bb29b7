// SPDX-License-Identifier: GPL-3.0-or-later
// Picture choice: format codes by file extension, and the file dialogs' filters.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/FormatCode.h"

namespace velmoor::runs {

// Loading a picture: exact lower-case match, anything else lets the decoders recognise it.
image::FormatCode loadFormatForExtension(std::string_view extension);
// Loading a steganographed picture: as above, but "jpg" too is recognised from the content.
image::FormatCode stegFormatForExtension(std::string_view extension);
// Saving: the lossless formats only.
std::optional<image::FormatCode> saveFormatForExtension(std::string_view extension);
// Whether a picture named so is written as a JPEG: .jpg or .jpeg, in any case.
bool namesJpegOutput(const std::filesystem::path& path);
// Why an extension has no saving format: `unknown output type "xyz"; use png, bmp, ...`.
std::string unknownOutputType(std::string_view extension);

inline constexpr std::string_view kPictureFilter =
    "All Supported Formats|*.jpg;*.bmp;*.png;*.tif;*.tga;*.gif;*.pcx;*.jp2;*.jpc;*.pnm;*.ras|"
    "Jpeg (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif)|*.tif|Targa (*.tga)|*.tga|GIF (*.gif)|*.gif|"
    "PCX (*.pcx)|*.pcx|JP2 (*.jp2)|*.jp2|JPC(*.jpc)|*.jpc|PNM (*.pnm)|*.pnm|RAS (*.ras)|*.ras||";
inline constexpr std::string_view kMessageFilter = "All Files (*.*)|*.*||";
inline constexpr std::string_view kSaveFilter =
    "Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif)|*.tif|Targa (*.tga)|*.tga|GIF (*.gif)|*.gif|"
    "PCX (*.pcx)|*.pcx|JP2 (*.jp2)|*.jp2|JPC (*.jpc)|*.jpc|PNM (*.pnm)|*.pnm|RAS (*.ras)|*.ras||";
inline constexpr std::string_view kJpegSaveFilter = "Jpeg (*.jpg)|*.jpg||";
// The pictures a hide writes; last, the JPEG photographs the jpeg layout writes, which the
// lossless formats' list leaves out.
inline constexpr std::string_view kStegFilter =
    "All Supported Formats|*.bmp;*.png;*.tif;*.tga;*.gif;*.pcx;*.jp2;*.jpc;*.pnm;*.ras|"
    "Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif)|*.tif|Targa (*.tga)|*.tga|GIF (*.gif)|*.gif|"
    "PCX (*.pcx)|*.pcx|JP2 (*.jp2)|*.jp2|JPC(*.jpc)|*.jpc|PNM (*.pnm)|*.pnm|RAS (*.ras)|*.ras|"
    "Jpeg, JPEG Layout (*.jpg)|*.jpg||";
inline constexpr std::string_view kExtractedFilter = "Proper Format||";

}  // namespace velmoor::runs
