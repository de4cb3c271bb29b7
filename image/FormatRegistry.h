// SPDX-License-Identifier: GPL-3.0-or-later
// Look-ups over the registry of picture formats: by code, by extension, by short name.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "image/Codec.h"

namespace velmoor::image {

// Every format, in the order content is recognised.
std::span<const Codec* const> registeredCodecs();

// Each gives null when no registered format answers to it.
const Codec* findCodec(FormatCode code);
// Any extension the format is known by, letters in any case: "PNG", "tiff", "J2K".
const Codec* findCodecByExtension(std::string_view extension);
// The short name of Codec::id: "tiff", "jpc".
const Codec* findCodecById(std::string_view id);

// The text after the last dot of the file name, without the dot; empty when there is none.
std::string extensionOf(const std::filesystem::path& file);
// The format whose own extension (the first it lists) is exactly `extension`, lower case as
// listed; FormatCode::Unknown for anything else, which lets the decoders recognise the content.
FormatCode formatOfOwnExtension(std::string_view extension);

}  // namespace velmoor::image
