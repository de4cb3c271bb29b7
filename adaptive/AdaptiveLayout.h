// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive layout over any cover: n elements, each with a lowest bit and the cost of changing
// it. The hidden bytes, after a 12-byte header (eight zero bytes, then their length as unsigned
// 32-bit little-endian), are whitened with ChaCha20 and carried by syndrome-trellis codes on the
// lowest bits in the keyed order: the header in the first kHeaderElements places, the bytes in
// the rest, in independent segments. Knows nothing of pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adaptive/LayoutKeys.h"

namespace velmoor::adaptive {

class PlacedCover;

inline constexpr std::uint64_t kHeaderElements = 3072;
inline constexpr std::size_t kCheckBytes = 8;  // zero before whitening: a 64-bit check
inline constexpr std::size_t kHeaderBytes = kCheckBytes + 4;
// The body's segments hold at most this many elements: 8 MiB of back-pointers at height 7, and
// two segments side by side keep a 12-Mpx hide within 300 MB.
inline constexpr std::uint64_t kSegmentElements = std::uint64_t{1} << 19;

// The most bytes a cover of n elements carries: 0.4 bits per element after the header's.
std::uint64_t layoutCapacity(std::uint64_t elements);
// The bytes it carries at 0.1 bits per element, where detectors measured nothing.
std::uint64_t quietCapacity(std::uint64_t elements);

// The elements whose lowest bit must change for the cover to carry `payload`, in increasing
// order. `lowBits` holds each element's lowest bit in bit 0 (the rest is ignored); costs are
// finite and not negative. Throws std::length_error when the payload is longer than
// layoutCapacity.
std::vector<std::uint64_t> embedPayload(const LayoutKeys& keys,
                                        std::span<const std::uint8_t> lowBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> payload);
// The same for a cover already sorted into the order of keys.order, every element added.
std::vector<std::uint64_t> embedPayload(const LayoutKeys& keys, const PlacedCover& cover,
                                        std::span<const std::uint8_t> payload);

// The bytes the cover carries under these keys, or nothing when its header's check fails or
// its length cannot be: no hidden file, or another key. Reads only the header's elements then.
std::optional<std::vector<std::uint8_t>> extractPayload(const LayoutKeys& keys,
                                                        std::span<const std::uint8_t> lowBits);

}  // namespace velmoor::adaptive
