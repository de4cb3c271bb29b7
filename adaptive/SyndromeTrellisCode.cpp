// SPDX-License-Identifier: GPL-3.0-or-later
// Written here rather than taken from a library: Debian ships no syndrome-trellis coder, and the
// Viterbi pass is the layout's hot loop (2^height states for every colour value), so its state
// costs are stepped four at a time with SSE2 where the machine has it.
#include "adaptive/SyndromeTrellisCode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "adaptive/Mix64.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoor::adaptive {

namespace {

constexpr float kUnreachable = std::numeric_limits<float>::infinity();

void checkHeight(int height) {
  if (height < kMinConstraintHeight || height > kMaxConstraintHeight)
    throw std::invalid_argument("constraint height out of range");
}

// One element's step over all states: the state s is reached from s with the element's bit 0,
// or from s ^ column with bit 1; each pays `changeCost` when its bit differs from the cover's.
// Bit s of `pointers` records which one was cheaper.
#if defined(__SSE2__)
template <int Low>
__m128 swapLanes(__m128 v) {
  if constexpr (Low == 0) return v;
  if constexpr (Low == 1) return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
  if constexpr (Low == 2) return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
  if constexpr (Low == 3) return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

template <int Low>
void stepStates(const float* from, float* to, std::uint64_t* pointers, std::uint32_t column,
                float keepCost, float flipCost, std::size_t states) {
  const __m128 keep = _mm_set1_ps(keepCost), flip = _mm_set1_ps(flipCost);
  const std::size_t partner = column >> 2;
  std::uint64_t word = 0;
  for (std::size_t b = 0; b < states / 4; ++b) {
    const __m128 viaZero = _mm_add_ps(_mm_loadu_ps(from + 4 * b), keep);
    const __m128 viaOne = _mm_add_ps(swapLanes<Low>(_mm_loadu_ps(from + 4 * (b ^ partner))), flip);
    const __m128 one = _mm_cmplt_ps(viaOne, viaZero);
    _mm_storeu_ps(to + 4 * b, _mm_min_ps(viaZero, viaOne));
    word |= std::uint64_t(static_cast<unsigned>(_mm_movemask_ps(one))) << (4 * (b & 15));
    if ((b & 15) == 15 || b + 1 == states / 4) {
      pointers[b / 16] = word;
      word = 0;
    }
  }
}
#endif

void stepStatesPlain(const float* from, float* to, std::uint64_t* pointers, std::uint32_t column,
                     float keepCost, float flipCost, std::size_t states) {
  for (std::size_t w = 0; w * 64 < states; ++w) pointers[w] = 0;
  for (std::size_t s = 0; s < states; ++s) {
    const float viaZero = from[s] + keepCost, viaOne = from[s ^ column] + flipCost;
    const bool one = viaOne < viaZero;
    to[s] = one ? viaOne : viaZero;
    pointers[s / 64] |= std::uint64_t{one} << (s % 64);
  }
}

void stepStates(const float* from, float* to, std::uint64_t* pointers, std::uint32_t column,
                float keepCost, float flipCost, std::size_t states) {
#if defined(__SSE2__)
  if (states >= 4) {
    switch (column & 3) {
      case 0:
        return stepStates<0>(from, to, pointers, column, keepCost, flipCost, states);
      case 1:
        return stepStates<1>(from, to, pointers, column, keepCost, flipCost, states);
      case 2:
        return stepStates<2>(from, to, pointers, column, keepCost, flipCost, states);
      default:
        return stepStates<3>(from, to, pointers, column, keepCost, flipCost, states);
    }
  }
#endif
  stepStatesPlain(from, to, pointers, column, keepCost, flipCost, states);
}

// The end of a block: only states whose lowest bit is the block's message bit go on, shifted
// down by one; the others' costs are taken back to near zero so that sums stay exact.
void closeBlock(const float* from, float* to, std::uint8_t messageBit, std::size_t states) {
  float least = kUnreachable;
  for (std::size_t s = 0; s < states / 2; ++s) least = std::min(least, from[2 * s + messageBit]);
  for (std::size_t s = 0; s < states / 2; ++s) to[s] = from[2 * s + messageBit] - least;
  std::fill(to + states / 2, to + states, kUnreachable);
}

}  // namespace

std::vector<std::uint32_t> submatrixColumns(std::uint64_t width, int height) {
  checkHeight(height);
  const std::uint64_t seed = (std::uint64_t(height) << 32) ^ width;
  const std::uint32_t mask = (1u << height) - 1, ends = 1u | (1u << (height - 1));
  std::vector<std::uint32_t> columns(width);
  for (std::uint64_t p = 0; p < width; ++p)
    columns[p] =
        (static_cast<std::uint32_t>(mix64(seed + (p + 1) * 0x9e3779b97f4a7c15u)) & mask) | ends;
  return columns;
}

std::vector<std::uint8_t> extractSyndrome(std::span<const std::uint8_t> bits,
                                          std::size_t messageBits, int height) {
  checkHeight(height);
  std::vector<std::uint8_t> message(messageBits);
  if (messageBits == 0) return message;
  const std::uint64_t n = bits.size(), m = messageBits;
  if (n < m) throw std::invalid_argument("fewer elements than message bits");
  const std::vector<std::uint32_t> columns = submatrixColumns((n + m - 1) / m, height);
  std::uint32_t state = 0;
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blockStart(i + 1, n, m); j < end; ++j, ++p)
      if (bits[j] & 1) state ^= columns[p];
    message[i] = state & 1;
    state >>= 1;
  }
  return message;
}

std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> message, int height) {
  checkHeight(height);
  const std::uint64_t n = coverBits.size(), m = message.size();
  if (costs.size() != n) throw std::invalid_argument("one cost per element");
  std::vector<std::uint8_t> stego(coverBits.begin(), coverBits.end());
  for (std::uint8_t& b : stego) b &= 1;
  if (m == 0) return stego;
  if (n < m) throw std::invalid_argument("fewer elements than message bits");

  const std::size_t states = std::size_t{1} << height;
  const std::size_t words = (states + 63) / 64;
  const std::vector<std::uint32_t> columns = submatrixColumns((n + m - 1) / m, height);
  std::vector<std::uint64_t> pointers(n * words);  // bit s of element j: state s came by a 1
  std::vector<float> a(states, kUnreachable), b(states, kUnreachable);
  float* from = a.data();
  float* to = b.data();
  from[0] = 0;
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blockStart(i + 1, n, m); j < end; ++j, ++p) {
      const float cost = costs[j];
      const bool x = stego[j];
      stepStates(from, to, pointers.data() + j * words, columns[p], x ? cost : 0.0f,
                 x ? 0.0f : cost, states);
      std::swap(from, to);
    }
    closeBlock(from, to, message[i] & 1, states);
    std::swap(from, to);
  }

  // Back from the cheapest final state, undoing each block's shift with its message bit.
  std::size_t state = std::min_element(from, from + states) - from;
  for (std::uint64_t i = m; i-- > 0;) {
    state = ((state << 1) | (message[i] & 1)) & (states - 1);
    for (std::uint64_t j = blockStart(i + 1, n, m), start = blockStart(i, n, m); j-- > start;) {
      const bool one = (pointers[j * words + state / 64] >> (state % 64)) & 1;
      stego[j] = one;
      if (one) state ^= columns[j - start];
    }
  }
  return stego;
}

std::vector<Segment> splitIntoSegments(std::uint64_t elements, std::uint64_t messageBits,
                                       std::uint64_t maxElements) {
  if (maxElements == 0) throw std::invalid_argument("empty segments");
  const std::uint64_t count =
      std::max<std::uint64_t>(1, (elements + maxElements - 1) / maxElements);
  std::vector<Segment> segments(count);
  for (std::uint64_t k = 0; k < count; ++k)
    segments[k] = {k * elements / count, (k + 1) * elements / count, k * messageBits / count,
                   (k + 1) * messageBits / count};
  return segments;
}

}  // namespace velmoor::adaptive
