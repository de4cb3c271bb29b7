// SPDX-License-Identifier: GPL-3.0-or-later
// A JPEG's quantized DCT coefficients as the adaptive layout's cover. Every coefficient of every
// component is an element: components in the file's order, each one's blocks row by row, the 64
// of a block in natural order (DC first). Its lowest bit is its parity; a changed coefficient
// moves by one, away from a side its costs forbid, else up or down by a coin. J-UNIWARD prices
// the changes by default. The DC coefficients stay in the order whatever the costs make of them,
// so that a reader needs no cost function and no choice of the writer's.
//
// The order and the whitening have keys of their own, derived from the adaptive layout's: a
// photograph's coefficients and its decompressed pixels never share an order or a keystream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "adaptive/LayoutKeys.h"
#include "adaptive/jpeg/CoefficientCosts.h"
#include "carrier/RandomBits.h"
#include "image/JpegCoefficients.h"

namespace velmoor::adaptive::jpeg {

inline constexpr std::string_view kJpegOrderKeyLabel = "Velmoor JPEG order 1";
inline constexpr std::string_view kJpegWhiteningKeyLabel = "Velmoor JPEG whitening 1";

// The JPEG layout's keys: the order key is BLAKE2b-256 keyed with the adaptive layout's order key
// over kJpegOrderKeyLabel, the whitening key BLAKE2b-256 keyed with its whitening key over
// kJpegWhiteningKeyLabel.
LayoutKeys jpegLayoutKeys(const LayoutKeys& adaptiveKeys);

// Every coefficient of every component.
std::uint64_t coefficientElements(const image::JpegCoefficients& picture);
// The AC coefficients (all but the first of each block) that are not zero: what JPEG payloads
// are measured against.
std::uint64_t nonzeroAcCoefficients(const image::JpegCoefficients& picture);

// The most envelope bytes a hide takes: 0.2 bits per nonzero AC coefficient (and never more than
// the layout stores in that many elements).
std::uint64_t jpegCapacity(const image::JpegCoefficients& picture);
// The bytes it takes at 0.1 bits per nonzero AC coefficient.
std::uint64_t jpegQuietCapacity(const image::JpegCoefficients& picture);
// All three from one count of the coefficients.
struct JpegCapacities {
  std::uint64_t nonzeroAc = 0;
  std::uint64_t most = 0;
  std::uint64_t quiet = 0;
};
JpegCapacities jpegCapacities(const image::JpegCoefficients& picture);

enum class CoefficientCostFunction { JUniward, Uerd };

struct CoefficientCoverOptions {
  CoefficientCostFunction costs = CoefficientCostFunction::JUniward;
  JpegCostOptions costOptions;
};

// Hides `payload` in the coefficients under the JPEG keys derived from `keys` (the adaptive
// layout's); returns how many coefficients changed. Throws std::length_error when the payload is
// longer than jpegCapacity, std::range_error when the code would have to move a coefficient that
// may move neither way (then nothing changed), std::bad_alloc when memory runs out.
std::uint64_t hideInCoefficients(image::JpegCoefficients& picture, const LayoutKeys& keys,
                                 std::span<const std::uint8_t> payload, carrier::RandomBits& coins,
                                 const CoefficientCoverOptions& options = {});

// What the coefficients carry under the JPEG keys derived from `keys`; nothing when they carry
// nothing for them.
std::optional<std::vector<std::uint8_t>> readFromCoefficients(
    const image::JpegCoefficients& picture, const LayoutKeys& keys);

}  // namespace velmoor::adaptive::jpeg
