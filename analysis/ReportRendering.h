// SPDX-License-Identifier: GPL-3.0-or-later
// The detectability report as the command line prints it: readable text with a verdict per test
// and the caveats, or JSON for scripts. Plain strings; the caller only prints them.
#pragma once

#include <string>

#include "analysis/Detectability.h"

namespace velmoor::analysis {

std::string renderText(const Report& report);
std::string renderText(const Prediction& prediction);

// The hide run's line after writing the record: the RS reading of the picture actually written
// (RsBeforeWriting::after) and its verdict.
std::string renderWrittenRsLine(const ShareReading& rs);

// JSON keys: domain ("pixels", or "dct" for a JPEG file read in its coefficients), width,
// height, capacity_bytes, jpeg_trace (null for "dct"; origin: "decompressed", "no_trace" or
// "cannot_tell", unreachable_pixels, unreachable_share, coloured_pixels); for "dct" the readings
// coefficient_chi_square_run and calibrated_histogram, flagged and thresholds over those two
// (spread: seeds and their low and high); for "pixels" rs, spa (red, green,
// blue, pooled), chi_square_run, strip_rs (rows, payload_bytes, red, green, blue, pooled), hcf,
// strip_hcf, strip_clipped, clipped_steps, flagged, thresholds; for a prediction also
// payload_bytes, writing ("replacement" or "matching"), layout ("classic", "adaptive" or
// "jpeg"), predicted (the same reading fields and
// flagged), spread (seeds, and low and high of chi_square_run, strip_rs and strip_hcf) and
// largest_unflagged_payload. A reading the picture cannot give is null.
std::string renderJson(const Report& report);
std::string renderJson(const Prediction& prediction);

}  // namespace velmoor::analysis
