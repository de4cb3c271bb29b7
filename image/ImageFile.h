// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving pictures by format code; the only entry point the layers above use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/FormatCode.h"
#include "image/Image.h"
#include "image/Progress.h"

namespace velmoor::image {

struct LoadResult {
  std::optional<Image> image;  // empty on failure
  std::string error;           // why, when image is empty
};

// Decodes with the codec of `code`; with FormatCode::Unknown each decoder that recognises the
// content is tried in turn. Never throws for bad content. `progress` hears of the rows decoded
// where the codec can tell, and otherwise of nothing.
LoadResult decodeImage(std::span<const std::uint8_t> bytes, FormatCode code,
                       const ProgressCallback& progress = {});
LoadResult loadImage(const std::filesystem::path& path, FormatCode code,
                     const ProgressCallback& progress = {});

struct EncodeResult {
  std::vector<std::uint8_t> bytes;
  std::string error;  // non-empty on failure
};
// `progress` hears of the rows encoded where the codec can tell, and otherwise of nothing.
EncodeResult encodeImage(const Image& image, FormatCode code,
                         const ProgressCallback& progress = {});

// Encodes and writes crash-safely (files/AtomicFileWriter.h: the file gets its name only once it
// is complete and synced). Returns an error text, or nothing on success; an existing file is
// replaced.
std::optional<std::string> saveImage(const Image& image, const std::filesystem::path& path,
                                     FormatCode code);

// Whether the picture file at `path`, read as `code`, shows `expected`: the same size and the
// same colour at every pixel (alpha aside). Nothing when it does, else the reason. Where the
// codec can, the file is compared a row at a time rather than decoded whole.
std::optional<std::string> compareWithFile(const Image& expected, const std::filesystem::path& path,
                                           FormatCode code, const ProgressCallback& progress = {});

// True for the formats a picture can be saved in (all but JPEG).
bool canSave(FormatCode code);

}  // namespace velmoor::image
