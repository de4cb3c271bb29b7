// SPDX-License-Identifier: GPL-3.0-or-later
// Syndrome-trellis codes (Filler, Judas and Fridrich, 2011): the bits a cover must end with so
// that a fixed parity-check matrix maps them to the message, found at the least total cost by
// the Viterbi algorithm. Knows nothing of pictures: a cover is any sequence of lowest bits, each
// with the cost of changing it, taken in whatever order the caller chose.
//
// The parity-check matrix of a segment of n elements carrying m bits: element j belongs to block
// i when floor(i * n / m) <= j < floor((i + 1) * n / m); the element at place p of its block has
// the column submatrixColumn(p) of `height` bits, and bit r of that column is set when the
// element takes part in message bit i + r (bits past the last message bit are dropped).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmoor::adaptive {

// The constraint height: the trellis keeps 2^height states. Seven is the field's usual choice
// for speed; each step up gains about a point of coding loss and doubles the time.
inline constexpr int kConstraintHeight = 7;
inline constexpr int kMinConstraintHeight = 2;
inline constexpr int kMaxConstraintHeight = 12;

// The columns of the submatrix for blocks of at most `width` elements: one pseudo-random
// `height`-bit word per place, with its first and last bit set so that every block reaches its
// own message bit and the farthest one. Fixed for every picture: the key hides the order, not
// the code.
std::vector<std::uint32_t> submatrixColumns(std::uint64_t width, int height);

// The first element of block i of a segment of n elements carrying m bits.
inline std::uint64_t blockStart(std::uint64_t i, std::uint64_t n, std::uint64_t m) {
  return i * n / m;
}

// The message of `messageBits` bits (one per byte, 0 or 1) that `bits` (0 or 1) carries.
std::vector<std::uint8_t> extractSyndrome(std::span<const std::uint8_t> bits,
                                          std::size_t messageBits, int height = kConstraintHeight);

// The lowest bits nearest to `coverBits` in total cost whose syndrome is `message`: changing
// element j costs costs[j], which must be finite and not negative. Needs at least as many
// elements as message bits. Memory: 2^height bits per element for the back-pointers, so callers
// split long covers into segments.
std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> message,
                                        int height = kConstraintHeight);

// Independent segments of at most `maxElements` elements, each carrying its share of the
// message: the elements and bits of segment k start at k * n / K and k * m / K, where K is the
// fewest segments that keep every segment within `maxElements`.
struct Segment {
  std::uint64_t elementBegin = 0, elementEnd = 0;
  std::uint64_t messageBegin = 0, messageEnd = 0;
};
std::vector<Segment> splitIntoSegments(std::uint64_t elements, std::uint64_t messageBits,
                                       std::uint64_t maxElements);

}  // namespace velmoor::adaptive
