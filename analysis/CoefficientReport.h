// SPDX-License-Identifier: GPL-3.0-or-later
// The report on a JPEG file read as such: the classic JPEG attacks on its own coefficients, now
// and after a hide in the jpeg layout. The prediction really hides, on a copy of the
// coefficients, with the layout's costs and syndrome-trellis code under random keys and random
// bytes (whitened bytes look random), and reads the copy like any file.
#pragma once

#include <cstdint>

#include "adaptive/jpeg/CoefficientCover.h"
#include "analysis/Detectability.h"
#include "image/JpegCoefficients.h"

namespace velmoor::analysis {

// What a JPEG file shows now.
Report analyseCoefficients(const image::JpegCoefficients& photograph);

// Whether the jpeg layout takes `storedBytes`, envelope included, as `info` counts its capacity.
PredictionRefusal checkJpegPrediction(const image::JpegCoefficients& photograph,
                                      std::uint64_t storedBytes);

// A copy of the coefficients after a jpeg-layout hide of `storedBytes` random bytes; the keys,
// the bytes and the steps' directions all come from `seed`. Throws as hideInCoefficients does.
image::JpegCoefficients hideRandomInCoefficients(
    const image::JpegCoefficients& photograph, std::uint64_t storedBytes, std::uint64_t seed,
    const adaptive::jpeg::CoefficientCoverOptions& options = {});

// `after` from the first seed, the spread over seeds seed .. seed + kJpegSpreadSeeds - 1.
// checkJpegPrediction must have said None.
Prediction predictJpegHiding(const image::JpegCoefficients& photograph, std::uint32_t storedBytes,
                             std::uint64_t seed = kDefaultSeed,
                             const adaptive::jpeg::CoefficientCoverOptions& options = {});

}  // namespace velmoor::analysis
