// SPDX-License-Identifier: GPL-3.0-or-later
// Written here rather than taken from a library: Debian ships no syndrome-trellis coder, and the
// Viterbi pass is the layout's hot loop (2^height states for every colour value). Path costs are
// 16-bit integers, saturating at 65535 (no path), so that eight states step at once in a 128-bit
// register with one byte shuffle for the partner states (chosen at run time where the processor
// has AVX2, for its three-operand forms; a 256-bit register would need a slow cross-lane swap on
// processors that split it in two). A plain pass of the same arithmetic gives the same words
// elsewhere.
#include "adaptive/SyndromeTrellisCode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "adaptive/Mix64.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMOOR_TRELLIS_VECTOR 1
#else
#define VELMOOR_TRELLIS_VECTOR 0
#endif

namespace velmoor::adaptive {

namespace {

using PathCost = std::uint16_t;
constexpr PathCost kNoPath = 0xffff;

void checkHeight(int height) {
  if (height < kMinConstraintHeight || height > kMaxConstraintHeight)
    throw std::invalid_argument("constraint height out of range");
}

PathCost addCost(PathCost a, PathCost b) {
  return static_cast<PathCost>(std::min<unsigned>(unsigned{a} + b, kNoPath));
}

// What the forward pass reads: the cover's bits, their costs, the message and the submatrix.
struct Trellis {
  std::span<const std::uint8_t> bits;  // 0 or 1
  std::span<const std::uint16_t> costs;
  std::span<const std::uint8_t> message;
  std::vector<std::uint32_t> columns;
};

// Fills every element's back-pointer words (bit s: state s came by a 1) and the final states'
// costs. Both passes compute the same: state s is reached from s with the element's bit 0, or
// from s ^ column with bit 1 (a 1 only when strictly cheaper), each paying the cost when its bit
// differs from the cover's; at a block's end only states whose lowest bit is the block's message
// bit go on, shifted down by one, and the cheapest is taken off the others (no path stays none).
using ForwardPass = void (*)(const Trellis&, std::uint64_t* pointers, PathCost* finalCosts);

template <std::size_t States>
void closeBlockPlain(const PathCost* from, PathCost* to, unsigned messageBit) {
  PathCost least = kNoPath;
  for (std::size_t s = 0; s < States / 2; ++s) least = std::min(least, from[2 * s + messageBit]);
  for (std::size_t s = 0; s < States / 2; ++s) {
    const PathCost c = from[2 * s + messageBit];
    to[s] = c == kNoPath ? kNoPath : static_cast<PathCost>(c - least);
  }
  std::fill(to + States / 2, to + States, kNoPath);
}

template <std::size_t States>
void forwardPlain(const Trellis& t, std::uint64_t* pointers, PathCost* finalCosts) {
  constexpr std::size_t kWords = (States + 63) / 64;
  const std::uint64_t n = t.bits.size(), m = t.message.size();
  PathCost a[States], b[States];
  std::fill(a, a + States, kNoPath);
  a[0] = 0;
  PathCost* from = a;
  PathCost* to = b;
  BlockBounds blocks(n, m);
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blocks.next(); j < end; ++j, ++p) {
      const PathCost keep = t.bits[j] ? t.costs[j] : 0, flip = t.bits[j] ? 0 : t.costs[j];
      const std::uint32_t column = t.columns[p];
      std::uint64_t* words = pointers + j * kWords;
      std::fill(words, words + kWords, 0);
      for (std::size_t s = 0; s < States; ++s) {
        const PathCost viaZero = addCost(from[s], keep), viaOne = addCost(from[s ^ column], flip);
        const bool one = viaOne < viaZero;
        to[s] = one ? viaOne : viaZero;
        words[s / 64] |= std::uint64_t{one} << (s % 64);
      }
      std::swap(from, to);
    }
    closeBlockPlain<States>(from, to, t.message[i] & 1);
    std::swap(from, to);
  }
  std::copy(from, from + States, finalCosts);
}

#if VELMOOR_TRELLIS_VECTOR
// One register's step; returns its lanes that keep the 0 (ties included).
__attribute__((target("avx2"), always_inline)) inline __m128i stepRegister(
    const __m128i* from, const __m128i* partner, __m128i* to, __m128i swap, __m128i keep,
    __m128i flip) {
  const __m128i viaZero = _mm_adds_epu16(_mm_load_si128(from), keep);
  const __m128i viaOne = _mm_adds_epu16(_mm_shuffle_epi8(_mm_load_si128(partner), swap), flip);
  const __m128i least = _mm_min_epu16(viaZero, viaOne);
  _mm_store_si128(to, least);
  return _mm_cmpeq_epi16(least, viaZero);
}

// Eight states a register. The partner of state s, s ^ column, lies in register
// (s >> 3) ^ (column >> 3), at lane (s & 7) ^ (column & 7): one shuffle of one register.
template <std::size_t States>
__attribute__((target("avx2"))) void forwardVector(const Trellis& t, std::uint64_t* pointers,
                                                   PathCost* finalCosts) {
  constexpr std::size_t kVectors = States / 8, kWords = (States + 63) / 64;
  constexpr std::size_t kVectorsPerWord = std::min<std::size_t>(8, kVectors);
  const std::uint64_t n = t.bits.size(), m = t.message.size();
  alignas(16) PathCost a[States], b[States];
  std::fill(a, a + States, kNoPath);
  a[0] = 0;
  PathCost* from = a;
  PathCost* to = b;
  const auto at = [](PathCost* p, std::size_t v) { return reinterpret_cast<__m128i*>(p + 8 * v); };
  alignas(16) std::uint8_t swaps[8][16];
  for (int c = 0; c < 8; ++c)
    for (int l = 0; l < 8; ++l) {
      swaps[c][2 * l] = static_cast<std::uint8_t>(2 * (l ^ c));
      swaps[c][2 * l + 1] = static_cast<std::uint8_t>(2 * (l ^ c) + 1);
    }
  const __m128i none = _mm_set1_epi16(-1);
  // A block's end keeps the even or the odd lanes, packed into the low half.
  const __m128i pickEven = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pickOdd = _mm_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  BlockBounds blocks(n, m);
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    for (std::uint64_t p = 0, end = blocks.next(); j < end; ++j, ++p) {
      // Without a branch: the cover's bits are as random as coin tosses.
      const unsigned cost = t.costs[j], x = 0u - t.bits[j];
      const __m128i keep = _mm_set1_epi16(static_cast<short>(cost & x));
      const __m128i flip = _mm_set1_epi16(static_cast<short>(cost & ~x));
      const std::uint32_t column = t.columns[p];
      const __m128i swap = _mm_load_si128(reinterpret_cast<const __m128i*>(swaps[column & 7]));
      const std::size_t partner = column >> 3;
      if constexpr (kVectors == 1) {
        const __m128i zero =
            stepRegister(at(from, 0), at(from, partner), at(to, 0), swap, keep, flip);
        pointers[j] =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xffu;
      } else {
        // Two registers' bits per mask, eight registers' to a word, kept in a register: or-ing
        // into memory would chain every step to the store before it.
#pragma GCC unroll 8
        for (std::size_t w = 0; w < kWords; ++w) {
          std::uint64_t word = 0;
#pragma GCC unroll 4
          for (std::size_t k = 0; k < kVectorsPerWord; k += 2) {
            const std::size_t v = 8 * w + k;
            const __m128i zero0 =
                stepRegister(at(from, v), at(from, v ^ partner), at(to, v), swap, keep, flip);
            const __m128i zero1 = stepRegister(at(from, v + 1), at(from, (v + 1) ^ partner),
                                               at(to, v + 1), swap, keep, flip);
            const auto ones =
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zero0, zero1))) & 0xffffu;
            word |= std::uint64_t{ones} << (8 * k);
          }
          pointers[j * kWords + w] = word;
        }
      }
      std::swap(from, to);
    }
    const __m128i pick = (t.message[i] & 1) ? pickOdd : pickEven;
    __m128i least = none;
    if constexpr (kVectors == 1) {
      const __m128i kept = _mm_or_si128(_mm_shuffle_epi8(_mm_load_si128(at(from, 0)), pick),
                                        _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1));
      _mm_store_si128(at(to, 0), kept);
      least = kept;
    } else {
      for (std::size_t v = 0; v < kVectors / 2; ++v) {
        const __m128i kept =
            _mm_unpacklo_epi64(_mm_shuffle_epi8(_mm_load_si128(at(from, 2 * v)), pick),
                               _mm_shuffle_epi8(_mm_load_si128(at(from, 2 * v + 1)), pick));
        _mm_store_si128(at(to, v), kept);
        least = _mm_min_epu16(least, kept);
      }
      for (std::size_t v = kVectors / 2; v < kVectors; ++v) _mm_store_si128(at(to, v), none);
    }
    const __m128i cheapest =
        _mm_set1_epi16(static_cast<short>(_mm_extract_epi16(_mm_minpos_epu16(least), 0)));
    for (std::size_t v = 0; v < std::max<std::size_t>(1, kVectors / 2); ++v) {
      const __m128i c = _mm_load_si128(at(to, v));
      _mm_store_si128(at(to, v),
                      _mm_or_si128(_mm_subs_epu16(c, cheapest), _mm_cmpeq_epi16(c, none)));
    }
    std::swap(from, to);
  }
  std::copy(from, from + States, finalCosts);
}
#endif

template <int Height>
ForwardPass forwardPassOf() {
  constexpr std::size_t kStates = std::size_t{1} << Height;
#if VELMOOR_TRELLIS_VECTOR
  if constexpr (kStates >= 8)
    if (__builtin_cpu_supports("avx2")) return forwardVector<kStates>;
#endif
  return forwardPlain<kStates>;
}

ForwardPass forwardPass(int height) {
  static_assert(kMinConstraintHeight == 2 && kMaxConstraintHeight == 12);
  static constexpr ForwardPass (*kPasses[])() = {
      forwardPassOf<2>,  forwardPassOf<3>,  forwardPassOf<4>, forwardPassOf<5>,
      forwardPassOf<6>,  forwardPassOf<7>,  forwardPassOf<8>, forwardPassOf<9>,
      forwardPassOf<10>, forwardPassOf<11>, forwardPassOf<12>};
  return kPasses[height - kMinConstraintHeight]();
}

// The word the trellis chose: back from the cheapest final state, undoing each block's shift
// with its message bit.
std::vector<std::uint8_t> tracedWord(const Trellis& t, const std::uint64_t* pointers,
                                     std::span<const PathCost> finalCosts, int height) {
  const std::uint64_t n = t.bits.size(), m = t.message.size();
  const std::size_t states = std::size_t{1} << height, words = (states + 63) / 64;
  std::vector<std::uint8_t> word(n);
  std::size_t state = std::min_element(finalCosts.begin(), finalCosts.end()) - finalCosts.begin();
  BlockBounds blocks(n, m, true);
  for (std::uint64_t i = m, end = n; i-- > 0;) {
    state = ((state << 1) | (t.message[i] & 1)) & (states - 1);
    const std::uint64_t start = blocks.previous();
    for (std::uint64_t j = end; j-- > start;) {
      // The element's words are loaded before the state is known, then one is picked: the state
      // chains every step to the one before, and a load on that chain would lengthen it.
      const std::uint64_t* at = pointers + j * words;
      const std::uint64_t low = at[0], high = words > 1 ? at[1] : 0;
      const std::uint64_t pointerWord = words > 2 ? at[state / 64] : ((state & 64) ? high : low);
      const auto one = static_cast<std::uint32_t>(pointerWord >> (state % 64)) & 1u;
      word[j] = static_cast<std::uint8_t>(one);
      state ^= t.columns[j - start] & (0u - one);  // no branch: a coin toss to predict
    }
    end = start;
  }
  return word;
}

// The mean number of bits the optimal simulator carries per element at this price.
double bitsPerElementAt(std::span<const float> costs, double price) {
  double bits = 0;
  for (const float cost : costs) {
    const double z = price * cost;
    if (z > 700) continue;
    // h(p) for p = 1 / (1 + e^z): ln(1 + e^-z) + z p, in nats.
    const double p = 1 / (1 + std::exp(z));
    bits += std::log1p(std::exp(-z)) + z * p;
  }
  return bits / std::log(2.0) / static_cast<double>(costs.size());
}

// The price lambda at which the simulator carries `rate` bits per element, judged on a sample of
// the costs.
double payloadPrice(std::span<const float> sample, double rate) {
  // The rate falls as the price rises; bisect its binary logarithm, to within a fifth of a
  // percent of the price (finer would change no cost by a unit that matters).
  double low = -80, high = 80;
  for (int k = 0; k < 16; ++k) {
    const double mid = (low + high) / 2;
    (bitsPerElementAt(sample, std::exp2(mid)) > rate ? low : high) = mid;
  }
  return std::exp2((low + high) / 2);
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
  BlockBounds blocks(n, m);
  for (std::uint64_t i = 0, j = 0; i < m; ++i) {
    // Without a branch: the bits are as random as coin tosses, and so would its guesses be.
    for (std::uint64_t p = 0, end = blocks.next(); j < end; ++j, ++p)
      state ^= columns[p] & (0u - (bits[j] & 1u));
    message[i] = state & 1;
    state >>= 1;
  }
  return message;
}

std::size_t priceSampleStride(std::size_t elements) {
  return std::max<std::size_t>(1, elements / kPriceSample);
}

double quantizationScale(std::span<const float> sample, std::size_t elements,
                         std::size_t messageBits) {
  const double rate = std::min(1.0, double(messageBits) / double(elements));
  return kCostUnitsPerPrice * payloadPrice(sample, rate);
}

std::uint16_t quantizedCost(float cost, double scale) {
  return static_cast<std::uint16_t>(std::min<double>(cost * scale + 0.5, kMostQuantizedCost));
}

std::vector<std::uint16_t> quantizeCosts(std::span<const float> costs, std::size_t messageBits) {
  std::vector<std::uint16_t> quantized(costs.size());
  if (costs.empty()) return quantized;
  std::vector<float> sample;
  const std::size_t stride = priceSampleStride(costs.size());
  for (std::size_t j = 0; j < costs.size(); j += stride) sample.push_back(costs[j]);
  const double scale = quantizationScale(sample, costs.size(), messageBits);
  for (std::size_t j = 0; j < costs.size(); ++j) quantized[j] = quantizedCost(costs[j], scale);
  return quantized;
}

std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> message, int height,
                                        TrellisMemory* memory) {
  if (costs.size() != coverBits.size()) throw std::invalid_argument("one cost per element");
  return embedSyndrome(coverBits, quantizeCosts(costs, message.size()), message, height, memory);
}

std::vector<std::uint8_t> embedSyndrome(std::span<const std::uint8_t> coverBits,
                                        std::span<const std::uint16_t> costs,
                                        std::span<const std::uint8_t> message, int height,
                                        TrellisMemory* memory) {
  checkHeight(height);
  const std::uint64_t n = coverBits.size(), m = message.size();
  if (costs.size() != n) throw std::invalid_argument("one cost per element");
  std::vector<std::uint8_t> cover(coverBits.begin(), coverBits.end());
  for (std::uint8_t& b : cover) b &= 1;
  if (m == 0) return cover;
  if (n < m) throw std::invalid_argument("fewer elements than message bits");

  if (std::any_of(costs.begin(), costs.end(), [](auto c) { return c > kMostIntegerCost; }))
    throw std::invalid_argument("integer cost out of range");

  const std::size_t states = std::size_t{1} << height;
  const std::size_t words = (states + 63) / 64;
  TrellisMemory ownMemory;
  std::uint64_t* pointers = (memory ? *memory : ownMemory).words(n * words);
  std::vector<PathCost> finalCosts(states);
  const Trellis trellis{cover, costs, message, submatrixColumns((n + m - 1) / m, height)};
  forwardPass(height)(trellis, pointers, finalCosts.data());
  std::vector<std::uint8_t> stego = tracedWord(trellis, pointers, finalCosts, height);
  // Cheap beside the search, and a wrong word would lose the hidden file without a word.
  const std::vector<std::uint8_t> carried = extractSyndrome(stego, m, height);
  for (std::uint64_t i = 0; i < m; ++i)
    if (carried[i] != (message[i] & 1)) throw std::logic_error("the trellis lost its path");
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
