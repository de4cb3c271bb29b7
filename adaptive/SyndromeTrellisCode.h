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
#include <memory>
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

// The blocks of a segment of n elements carrying m bits one after another: block i starts at
// floor(i * n / m), found without a division per block (a division costs as much as stepping
// the trellis over several elements). Starts at block 0 (next() gives the end of block 0) or,
// with `fromEnd`, after the last block (previous() gives the start of block m - 1).
class BlockBounds {
 public:
  BlockBounds(std::uint64_t n, std::uint64_t m, bool fromEnd = false)
      : m_(m), quotient_(n / m), remainder_(n % m), bound_(fromEnd ? n : 0) {}
  std::uint64_t next() {
    bound_ += quotient_;
    excess_ += remainder_;
    if (excess_ >= m_) excess_ -= m_, ++bound_;
    return bound_;
  }
  std::uint64_t previous() {
    if (excess_ < remainder_) excess_ += m_, --bound_;
    excess_ -= remainder_;
    bound_ -= quotient_;
    return bound_;
  }

 private:
  std::uint64_t m_, quotient_, remainder_, bound_;
  std::uint64_t excess_ = 0;  // (i * n) mod m for the bound of block i
};

// Back-pointer memory kept from one segment to the next by whoever codes many: a fresh block for
// every segment costs the kernel about as much time zeroing its pages as the way back takes.
class TrellisMemory {
 public:
  std::uint64_t* words(std::size_t count) {
    if (count > size_) words_ = std::make_unique_for_overwrite<std::uint64_t[]>(size_ = count);
    return words_.get();
  }

 private:
  std::unique_ptr<std::uint64_t[]> words_;
  std::size_t size_ = 0;
};

// The message of `messageBits` bits (one per byte, 0 or 1) that `bits` (0 or 1) carries.
std::vector<std::uint8_t> extractSyndrome(std::span<const std::uint8_t> bits,
                                          std::size_t messageBits, int height = kConstraintHeight);

// The lowest bits nearest to `coverBits` in total cost whose syndrome is `message`: changing
// element j costs costs[j], which must be finite and not negative. Needs at least as many
// elements as message bits. Memory: 2^height bits per element for the back-pointers, so callers
// split long covers into segments. The costs are taken as integers (quantizeCosts) for the
// trellis's 16-bit arithmetic, so the cheapest word is found to within that rounding.
std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> message,
                                        int height = kConstraintHeight,
                                        TrellisMemory* memory = nullptr);

// The same with integer costs of at most kMostIntegerCost: the cheapest word exactly. Path costs
// are 16-bit and saturate, which the cheapest path never does (it pays at most one change a
// block beyond the cheapest state at the block's start, which is taken as zero); a path left
// more than 65534 behind is dropped.
std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const std::uint16_t> costs,
                                        std::span<const std::uint8_t> message,
                                        int height = kConstraintHeight,
                                        TrellisMemory* memory = nullptr);

// Costs as integers for a message of `messageBits` bits: in units of 1/kCostUnitsPerPrice of the
// price lambda at which the optimal embedding simulator (changing element j with probability
// 1 / (1 + exp(lambda * cost_j))) carries the message, and capped at kMostQuantizedCost, a cost
// whose change that simulator makes once in e^32 times. Only cost ratios near the price matter
// to the code, and these keep them to within one unit.
inline constexpr double kCostUnitsPerPrice = 128;
inline constexpr std::uint16_t kMostQuantizedCost = 4096;
inline constexpr std::uint16_t kMostIntegerCost = 32767;
std::vector<std::uint16_t> quantizeCosts(std::span<const float> costs, std::size_t messageBits);

// quantizeCosts in steps, for callers that hold costs in another form. The price is judged on a
// sample: the costs of elements 0, s, 2s, ... for s = priceSampleStride(n).
inline constexpr std::size_t kPriceSample = 1024;
std::size_t priceSampleStride(std::size_t elements);
// What each cost is multiplied by, for `elements` elements carrying `messageBits` bits.
double quantizationScale(std::span<const float> sample, std::size_t elements,
                         std::size_t messageBits);
std::uint16_t quantizedCost(float cost, double scale);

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
