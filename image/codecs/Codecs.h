// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of picture formats: every codec, each defined in its own file beside this one,
// listed in the order content is recognised. A new format is its codec file and its name below.
#pragma once

#include <array>

#include "image/Codec.h"

namespace velmoor::image::codecs {

extern const Codec kPng, kJpeg, kGif, kBmp, kTiff, kJp2, kJpc, kRas, kPnm, kPcx, kTga;

// Formats with a strong magic number first; TGA, which has none at all, last.
inline constexpr std::array kRegistry = {&kPng, &kJpeg, &kGif, &kBmp, &kTiff, &kJp2,
                                         &kJpc, &kRas,  &kPnm, &kPcx, &kTga};

}  // namespace velmoor::image::codecs
