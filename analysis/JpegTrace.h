// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a picture's pixels came out of a JPEG decompression, read from its colours alone.
// libjpeg (and libjpeg-turbo, which Debian's tools decode with) turn integer Y, Cb, Cr into
// R, G, B with fixed-point arithmetic, so only about a quarter of all RGB colours can come out
// of a decompression at all. A clean decompressed picture holds no other colour; a picture
// never decoded that way holds them everywhere; and a change to the lowest bits of a
// decompressed picture turns many of its pixels into such colours. No grid is needed, and
// cropping keeps the trace.
//
// Covered: libjpeg-turbo and IJG libjpeg, every upsampling (fancy or not, merged or not) and
// every IDCT, since each hands integer Y, Cb, Cr to the same conversion. Not covered: decoders
// with another conversion (stb_image, browsers' and other systems' own decoders, GPU decoders),
// JPEGs stored in RGB or grey (every grey is reachable), and pictures scaled, filtered or
// colour-managed after decoding, which no longer carry the trace.
#pragma once

#include <cstdint>
#include <optional>

#include "image/Image.h"

namespace velmoor::analysis {

// Whether libjpeg's YCbCr -> RGB conversion gives this colour for some integer Y, Cb, Cr.
bool reachableByJpegDecoding(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The colour libjpeg gives for one integer Y, Cb, Cr, by its own fixed-point formula.
struct RgbTriple {
  std::uint8_t red, green, blue;
  bool operator==(const RgbTriple&) const = default;
};
RgbTriple jpegColourOf(std::uint8_t y, std::uint8_t cb, std::uint8_t cr);

enum class JpegOrigin {
  CannotTell,    // too few coloured pixels: greys are all reachable
  Decompressed,  // the upper half's pixels reachable, all or all but a negligible share
  NoTrace        // unreachable colours throughout: never decompressed as it is now
};

struct JpegTraceReading {
  std::uint64_t pixels = 0;
  std::uint64_t colouredPixels = 0;  // not grey (R, G and B not all equal)
  std::uint64_t unreachable = 0;     // pixels whose colour no decompression gives, anywhere
  JpegOrigin origin = JpegOrigin::CannotTell;

  double unreachableShare() const {
    return pixels == 0 ? 0 : static_cast<double>(unreachable) / static_cast<double>(pixels);
  }
};

// A picture reads as decompressed from a JPEG when at most this share of the pixels in its upper
// half, which a record reaches last, is unreachable: the rest may be an overlay, a retouched
// corner, another decoder's odd rounding, or a hide already in the bottom rows. Photographs
// never decompressed read above a tenth, most above a half (bench/jpeg-trace.py).
inline constexpr double kNegligibleUnreachableShare = 0.02;
// Fewer coloured pixels than this give the test too little to go on.
inline constexpr std::uint64_t kMinimumColouredPixels = 1024;

JpegTraceReading readJpegTrace(const image::Image& picture);

}  // namespace velmoor::analysis
