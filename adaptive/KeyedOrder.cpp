// SPDX-License-Identifier: GPL-3.0-or-later
// A small Feistel network rather than a shuffled table: a table of 36 M places would take 144 MB
// and a shuffle of it as long as the whole extraction may. Its halves count modulo A and B, with
// A * B less than A above n, so that almost no index needs mapping again; the round function is
// 32-bit so that AVX2 maps eight places at once, written here because no Debian library offers
// a keyed permutation of an arbitrary range.
#include "adaptive/KeyedOrder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMOOR_ORDER_AVX2 1
#else
#define VELMOOR_ORDER_AVX2 0
#endif

namespace velmoor::adaptive {

namespace {

// The vector path keeps both halves in signed 32-bit lanes: B below 2^30 (n below 2^60).
constexpr std::uint64_t kMostVectorHigh = std::uint64_t{1} << 30;

std::uint32_t littleEndian32(const LayoutKey& key, std::size_t at) {
  std::uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = (v << 8) | key[at + b];
  return v;
}

#if VELMOOR_ORDER_AVX2
__attribute__((target("avx2"))) __m256i mix32x8(__m256i z) {
  z = _mm256_xor_si256(z, _mm256_srli_epi32(z, 16));
  z = _mm256_mullo_epi32(z, _mm256_set1_epi32(0x7feb352d));
  z = _mm256_xor_si256(z, _mm256_srli_epi32(z, 15));
  z = _mm256_mullo_epi32(z, _mm256_set1_epi32(static_cast<int>(0x846ca68bu)));
  return _mm256_xor_si256(z, _mm256_srli_epi32(z, 16));
}

// floor(z * B / 2^32) in every lane.
__attribute__((target("avx2"))) __m256i scaleDown(__m256i z, __m256i high) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(z, high), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(z, 32), high);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

struct Rounds {
  unsigned lowBits;
  std::uint32_t lowMask;
  std::uint32_t high;
  const std::uint32_t* lowKeys;
  const std::uint32_t* highKeys;
};

// Indices mapped side by side: four vectors of eight, whose rounds interleave, since each
// vector's rounds form one long chain of multiplications.
constexpr std::size_t kVectors = 4, kBatch = 8 * kVectors;

// permute(x) of the kBatch indices (u, v) in place, or its inverse: the rounds undone in
// reverse order.
template <bool Inverse>
__attribute__((target("avx2"))) void permuteBatch(const Rounds& r, std::uint32_t* u,
                                                  std::uint32_t* v) {
  __m256i lu[kVectors], lv[kVectors];
  for (std::size_t q = 0; q < kVectors; ++q) {
    lu[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(u + 8 * q));
    lv[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(v + 8 * q));
  }
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(r.lowMask));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(r.high));
  const __m256i highLess1 = _mm256_set1_epi32(static_cast<int>(r.high - 1));
  const __m256i zero = _mm256_setzero_si256();
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(32 - r.lowBits));
  for (int round = 0; round < 4; ++round) {
    const int k = Inverse ? 3 - round : round;
    const __m256i lowKey = _mm256_set1_epi32(static_cast<int>(r.lowKeys[k]));
    const __m256i highKey = _mm256_set1_epi32(static_cast<int>(r.highKeys[k]));
    if constexpr (!Inverse) {
#pragma GCC unroll 4
      for (std::size_t q = 0; q < kVectors; ++q) {
        const __m256i a = mix32x8(_mm256_xor_si256(lv[q], lowKey));
        lu[q] = _mm256_and_si256(_mm256_add_epi32(lu[q], _mm256_srl_epi32(a, shift)), mask);
      }
#pragma GCC unroll 4
      for (std::size_t q = 0; q < kVectors; ++q) {
        const __m256i b = mix32x8(_mm256_xor_si256(lu[q], highKey));
        lv[q] = _mm256_add_epi32(lv[q], scaleDown(b, high));
        lv[q] =
            _mm256_sub_epi32(lv[q], _mm256_and_si256(_mm256_cmpgt_epi32(lv[q], highLess1), high));
      }
    } else {
#pragma GCC unroll 4
      for (std::size_t q = 0; q < kVectors; ++q) {
        const __m256i b = mix32x8(_mm256_xor_si256(lu[q], highKey));
        lv[q] = _mm256_sub_epi32(lv[q], scaleDown(b, high));
        lv[q] = _mm256_add_epi32(lv[q], _mm256_and_si256(_mm256_cmpgt_epi32(zero, lv[q]), high));
      }
#pragma GCC unroll 4
      for (std::size_t q = 0; q < kVectors; ++q) {
        const __m256i a = mix32x8(_mm256_xor_si256(lv[q], lowKey));
        lu[q] = _mm256_and_si256(_mm256_sub_epi32(lu[q], _mm256_srl_epi32(a, shift)), mask);
      }
    }
  }
  for (std::size_t q = 0; q < kVectors; ++q) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(u + 8 * q), lu[q]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v + 8 * q), lv[q]);
  }
}

// permute (or its inverse) of indexAt(0), indexAt(1), ... into out, a batch at a time.
template <bool Inverse, typename IndexAt>
__attribute__((target("avx2"))) void permuteRun(const Rounds& rounds, IndexAt indexAt,
                                                std::span<std::uint64_t> out) {
  alignas(32) std::uint32_t u[kBatch], v[kBatch];
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(rounds.lowBits));
  for (std::size_t k = 0; k < out.size(); k += kBatch) {
    const std::size_t count = std::min(kBatch, out.size() - k);
    for (std::size_t l = 0; l < kBatch; ++l) {
      const std::uint64_t x = indexAt(k + std::min(l, count - 1));
      u[l] = static_cast<std::uint32_t>(x) & rounds.lowMask;
      v[l] = static_cast<std::uint32_t>(x >> rounds.lowBits);
    }
    permuteBatch<Inverse>(rounds, u, v);
    if (count < kBatch) {
      for (std::size_t l = 0; l < count; ++l)
        out[k + l] = (std::uint64_t{v[l]} << rounds.lowBits) | u[l];
      break;
    }
    // v * A + u, widened to 64 bits four at a time.
    for (std::size_t l = 0; l < kBatch; l += 4) {
      const __m256i low =
          _mm256_cvtepu32_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(u + l)));
      const __m256i high =
          _mm256_cvtepu32_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(v + l)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data() + k + l),
                          _mm256_or_si256(_mm256_sll_epi64(high, shift), low));
    }
  }
}
#endif

}  // namespace

KeyedOrder::KeyedOrder(const LayoutKey& orderKey, std::uint64_t elements) : elements_(elements) {
  if (elements == 0) throw std::invalid_argument("no elements to order");
  const auto bits = static_cast<unsigned>(std::max<std::uint64_t>(2, std::bit_width(elements - 1)));
  lowBits_ = bits / 2;
  lowMask_ = static_cast<std::uint32_t>((std::uint64_t{1} << lowBits_) - 1);
  high_ = ((elements - 1) >> lowBits_) + 1;
  for (int r = 0; r < 4; ++r) {
    lowKeys_[r] = littleEndian32(orderKey, 8 * r);
    highKeys_[r] = littleEndian32(orderKey, 8 * r + 4);
  }
}

std::uint64_t KeyedOrder::permute(std::uint64_t x) const {
  std::uint32_t u = static_cast<std::uint32_t>(x) & lowMask_;
  std::uint64_t v = x >> lowBits_;
  for (int r = 0; r < 4; ++r) {
    u = (u + (mix32(static_cast<std::uint32_t>(v) ^ lowKeys_[r]) >> (32 - lowBits_))) & lowMask_;
    v += (std::uint64_t{mix32(u ^ highKeys_[r])} * high_) >> 32;
    if (v >= high_) v -= high_;
  }
  return (v << lowBits_) | u;
}

std::uint64_t KeyedOrder::unpermute(std::uint64_t x) const {
  std::uint32_t u = static_cast<std::uint32_t>(x) & lowMask_;
  std::uint64_t v = x >> lowBits_;
  for (int r = 3; r >= 0; --r) {
    const std::uint64_t d = (std::uint64_t{mix32(u ^ highKeys_[r])} * high_) >> 32;
    v = v >= d ? v - d : v + high_ - d;
    u = (u - (mix32(static_cast<std::uint32_t>(v) ^ lowKeys_[r]) >> (32 - lowBits_))) & lowMask_;
  }
  return (v << lowBits_) | u;
}

void KeyedOrder::elementsAt(std::uint64_t first, std::span<std::uint64_t> out) const {
#if VELMOOR_ORDER_AVX2
  if (high_ < kMostVectorHigh && __builtin_cpu_supports("avx2")) {
    const Rounds rounds{lowBits_, lowMask_, static_cast<std::uint32_t>(high_), lowKeys_, highKeys_};
    permuteRun<false>(rounds, [first](std::size_t k) { return first + k; }, out);
    for (std::uint64_t& x : out)
      while (x >= elements_) x = permute(x);
    return;
  }
#endif
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = (*this)[first + k];
}

void KeyedOrder::elementsAt(std::span<const std::uint64_t> places,
                            std::span<std::uint64_t> out) const {
  if (places.size() != out.size()) throw std::invalid_argument("one element for every place");
#if VELMOOR_ORDER_AVX2
  if (high_ < kMostVectorHigh && __builtin_cpu_supports("avx2")) {
    const Rounds rounds{lowBits_, lowMask_, static_cast<std::uint32_t>(high_), lowKeys_, highKeys_};
    permuteRun<false>(rounds, [places](std::size_t k) { return places[k]; }, out);
    for (std::uint64_t& x : out)
      while (x >= elements_) x = permute(x);
    return;
  }
#endif
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = (*this)[places[k]];
}

void KeyedOrder::placesOf(std::uint64_t first, std::uint64_t stride,
                          std::span<std::uint64_t> out) const {
#if VELMOOR_ORDER_AVX2
  if (high_ < kMostVectorHigh && __builtin_cpu_supports("avx2")) {
    const Rounds rounds{lowBits_, lowMask_, static_cast<std::uint32_t>(high_), lowKeys_, highKeys_};
    permuteRun<true>(rounds, [first, stride](std::size_t k) { return first + k * stride; }, out);
    for (std::uint64_t& x : out)
      while (x >= elements_) x = unpermute(x);
    return;
  }
#endif
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = placeOf(first + k * stride);
}

}  // namespace velmoor::adaptive
