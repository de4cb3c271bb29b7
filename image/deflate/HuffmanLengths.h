// SPDX-License-Identifier: GPL-3.0-or-later
// Code lengths of length-limited Huffman codes, as deflate blocks carry them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmoor::image::deflate {

// Lengths (0 for symbols of frequency 0) of a complete prefix code no longer than `maxLength`
// bits, near the optimum for `frequencies`. At least two symbols always get a code, so that
// the code is complete: symbols of frequency 0 are given one when fewer than two are used.
// `frequencies` holds at most 2^maxLength symbols.
std::vector<std::uint8_t> huffmanLengths(std::span<const std::uint32_t> frequencies,
                                         unsigned maxLength);

// The canonical codes of `lengths`, bit-reversed for writing the least significant bit first.
std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace velmoor::image::deflate
