// SPDX-License-Identifier: GPL-3.0-or-later
// Written here rather than taken from a library: Debian ships no syndrome-trellis coder, and the
// Viterbi pass is the layout's hot loop (2^height states for every colour value), so its state
// costs are stepped eight at a time with AVX2 where the processor has it (chosen at run time),
// else four at a time with SSE2.
#include "adaptive/SyndromeTrellisCode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "adaptive/Mix64.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMOOR_TRELLIS_AVX2 1
#else
#define VELMOOR_TRELLIS_AVX2 0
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

// What the forward pass reads: the cover's bits, their costs, the message and the submatrix.
struct Trellis {
  std::span<const std::uint8_t> bits;  // 0 or 1
  std::span<const float> costs;
  std::span<const std::uint8_t> message;
  std::vector<std::uint32_t> columns;
};

// Fills every element's back-pointer words and the costs of the final states.
using ForwardPass = void (*)(const Trellis&, std::uint64_t* pointers, float* finalCosts);

template <std::size_t States>
void forwardPortable(const Trellis& t, std::uint64_t* pointers, float* finalCosts) {
  constexpr std::size_t kWords = (States + 63) / 64;
  const std::uint64_t n = t.bits.size(), m = t.message.size();
  std::vector<float> a(States, kUnreachable), b(States, kUnreachable);
  float* from = a.data();
  float* to = b.data();
  from[0] = 0;
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blockStart(i + 1, n, m); j < end; ++j, ++p) {
      const float cost = t.costs[j];
      const bool x = t.bits[j];
      stepStates(from, to, pointers + j * kWords, t.columns[p], x ? cost : 0.0f, x ? 0.0f : cost,
                 States);
      std::swap(from, to);
    }
    closeBlock(from, to, t.message[i] & 1, States);
    std::swap(from, to);
  }
  std::copy(from, from + States, finalCosts);
}

#if VELMOOR_TRELLIS_AVX2
// Eight states a step, the whole pass with the state count fixed: for height 7 the 16 steps of
// an element unroll, and the partner of state s, s ^ column, is one lane shuffle of one vector.
template <std::size_t States>
__attribute__((target("avx2"))) void forwardAvx2(const Trellis& t, std::uint64_t* pointers,
                                                 float* finalCosts) {
  constexpr std::size_t kVectors = States / 8, kWords = (States + 63) / 64;
  constexpr std::size_t kVectorsPerWord = std::min<std::size_t>(8, kVectors);
  const std::uint64_t n = t.bits.size(), m = t.message.size();
  alignas(32) float a[States], b[States];
  std::fill(a, a + States, kUnreachable);
  a[0] = 0;
  float* from = a;
  float* to = b;
  __m256i laneSwaps[8];
  for (int c = 0; c < 8; ++c)
    laneSwaps[c] = _mm256_setr_epi32(0 ^ c, 1 ^ c, 2 ^ c, 3 ^ c, 4 ^ c, 5 ^ c, 6 ^ c, 7 ^ c);
  const __m256 unreachable = _mm256_set1_ps(kUnreachable);
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blockStart(i + 1, n, m); j < end; ++j, ++p) {
      const float cost = t.costs[j];
      const bool x = t.bits[j];
      const __m256 keep = _mm256_set1_ps(x ? cost : 0.0f), flip = _mm256_set1_ps(x ? 0.0f : cost);
      const std::uint32_t column = t.columns[p];
      const __m256i swap = laneSwaps[column & 7];
      const std::size_t partner = column >> 3;
      // Eight vectors' bits make a word, kept in a register: or-ing into memory would chain
      // every step to the store before it.
      for (std::size_t w = 0; w < kWords; ++w) {
        std::uint64_t word = 0;
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kVectorsPerWord; ++k) {
          const std::size_t v = 8 * w + k;
          const __m256 viaZero = _mm256_add_ps(_mm256_load_ps(from + 8 * v), keep);
          const __m256 viaOne = _mm256_add_ps(
              _mm256_permutevar8x32_ps(_mm256_load_ps(from + 8 * (v ^ partner)), swap), flip);
          _mm256_store_ps(to + 8 * v, _mm256_min_ps(viaZero, viaOne));
          const auto one =
              static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(viaOne, viaZero, _CMP_LT_OQ)));
          word |= std::uint64_t{one} << (8 * k);
        }
        pointers[j * kWords + w] = word;
      }
      std::swap(from, to);
    }
    // Close the block: the states whose lowest bit is the message bit go on, halved.
    const int odd = t.message[i] & 1;
    __m256 least = unreachable;
    for (std::size_t v = 0; v < kVectors / 2; ++v) {
      const __m256 lo = _mm256_load_ps(from + 16 * v), hi = _mm256_load_ps(from + 16 * v + 8);
      const __m256 picked = odd ? _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))
                                : _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
      // The shuffle works within 128-bit halves: put the four pairs back in state order.
      const __m256 ordered = _mm256_castpd_ps(
          _mm256_permute4x64_pd(_mm256_castps_pd(picked), _MM_SHUFFLE(3, 1, 2, 0)));
      _mm256_store_ps(to + 8 * v, ordered);
      least = _mm256_min_ps(least, ordered);
    }
    least = _mm256_min_ps(least, _mm256_permute2f128_ps(least, least, 1));
    least = _mm256_min_ps(least, _mm256_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm256_min_ps(least, _mm256_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
    for (std::size_t v = 0; v < kVectors / 2; ++v)
      _mm256_store_ps(to + 8 * v, _mm256_sub_ps(_mm256_load_ps(to + 8 * v), least));
    for (std::size_t v = kVectors / 2; v < kVectors; ++v) _mm256_store_ps(to + 8 * v, unreachable);
    std::swap(from, to);
  }
  std::copy(from, from + States, finalCosts);
}
#endif

template <int Height>
ForwardPass forwardPassOf() {
  constexpr std::size_t kStates = std::size_t{1} << Height;
#if VELMOOR_TRELLIS_AVX2
  if constexpr (kStates >= 16)
    if (__builtin_cpu_supports("avx2")) return forwardAvx2<kStates>;
#endif
  return forwardPortable<kStates>;
}

ForwardPass forwardPass(int height) {
  static_assert(kMinConstraintHeight == 2 && kMaxConstraintHeight == 12);
  static constexpr ForwardPass (*kPasses[])() = {
      forwardPassOf<2>,  forwardPassOf<3>,  forwardPassOf<4>, forwardPassOf<5>,
      forwardPassOf<6>,  forwardPassOf<7>,  forwardPassOf<8>, forwardPassOf<9>,
      forwardPassOf<10>, forwardPassOf<11>, forwardPassOf<12>};
  return kPasses[height - kMinConstraintHeight]();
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
    // Without a branch: the bits are as random as coin tosses, and so would its guesses be.
    for (std::uint64_t p = 0, end = blockStart(i + 1, n, m); j < end; ++j, ++p)
      state ^= columns[p] & (0u - (bits[j] & 1u));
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
  const Trellis trellis{stego, costs, message, submatrixColumns((n + m - 1) / m, height)};
  // Bit s of element j: state s came by a 1. Every word is written by the forward pass.
  const auto pointers = std::make_unique_for_overwrite<std::uint64_t[]>(n * words);
  std::vector<float> finalCosts(states);
  forwardPass(height)(trellis, pointers.get(), finalCosts.data());

  // Back from the cheapest final state, undoing each block's shift with its message bit.
  std::size_t state = std::min_element(finalCosts.begin(), finalCosts.end()) - finalCosts.begin();
  for (std::uint64_t i = m; i-- > 0;) {
    state = ((state << 1) | (message[i] & 1)) & (states - 1);
    for (std::uint64_t j = blockStart(i + 1, n, m), start = blockStart(i, n, m); j-- > start;) {
      const bool one = (pointers[j * words + state / 64] >> (state % 64)) & 1;
      stego[j] = one;
      if (one) state ^= trellis.columns[j - start];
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
