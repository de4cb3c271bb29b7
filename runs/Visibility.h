// SPDX-License-Identifier: GPL-3.0-or-later
// How visible a hide is in the picture written: the readings `analyse` gives for it, headed by
// a verdict in plain words, for front ends that show them after a hide.
#pragma once

#include <string>

#include "image/Image.h"
#include "image/JpegCoefficients.h"

namespace velmoor::runs {

struct VisibilityReading {
  // One sentence first: "None of the classic tests flags it.", or why it is detectable.
  std::string verdict;
  bool detectable = false;  // a test flags it, or its colours betray a JPEG in its past
  // The readings as `velmoor analyse PICTURE` prints them.
  std::string readings;
};

// Reads the picture a hide wrote. `originalFromJpeg`: the original was, or was decompressed
// from, a JPEG, which a hide's changed colours betray whatever the picture now reads.
VisibilityReading readVisibility(const image::Image& written, bool originalFromJpeg);

// Reads a JPEG file a hide wrote in the jpeg layout, in its own coefficients, as `velmoor
// analyse` reads a JPEG file: the classic JPEG attacks.
VisibilityReading readVisibility(const image::JpegCoefficients& written);

}  // namespace velmoor::runs
