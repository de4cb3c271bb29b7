// SPDX-License-Identifier: GPL-3.0-or-later
// Row filters written as plain loops over bytes, without branches, so that the compiler turns
// each into vector code (image/CMakeLists.txt asks GCC to do so at -O2 as well). For a pixel at
// byte i: a is the byte one pixel to the left, b the byte above, c the byte above and left.
#include "image/codecs/png/PngRowFilter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmoor::image::codecs {
namespace {

enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

using Byte = std::uint8_t;

// Each filter from the second pixel on: `row` and `above` start one pixel before the bytes
// filtered, so a = row[i], b = above[i + bpp], c = above[i].
void sub(const Byte* __restrict row, std::size_t n, std::size_t bpp, Byte* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Byte>(row[i + bpp] - row[i]);
}

void up(const Byte* __restrict row, const Byte* __restrict above, std::size_t n, std::size_t bpp,
        Byte* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Byte>(row[i + bpp] - above[i + bpp]);
}

void average(const Byte* __restrict row, const Byte* __restrict above, std::size_t n,
             std::size_t bpp, Byte* __restrict out) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<Byte>(row[i + bpp] - ((unsigned{row[i]} + above[i + bpp]) >> 1));
}

// The Paeth predictor with its ties broken as the format requires (a, then b, then c), in
// 16-bit arithmetic and selects instead of branches.
void paeth(const Byte* __restrict row, const Byte* __restrict above, std::size_t n, std::size_t bpp,
           Byte* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::int16_t a = row[i], b = above[i + bpp], c = above[i];
    const auto toB = static_cast<std::int16_t>(b - c);  // p - a
    const auto toA = static_cast<std::int16_t>(a - c);  // p - b
    const auto toC = static_cast<std::int16_t>(toB + toA);
    const std::int16_t pa = toB < 0 ? static_cast<std::int16_t>(-toB) : toB;
    const std::int16_t pb = toA < 0 ? static_cast<std::int16_t>(-toA) : toA;
    const std::int16_t pc = toC < 0 ? static_cast<std::int16_t>(-toC) : toC;
    const std::int16_t nearer = pb < pa ? b : a;
    const std::int16_t distance = pb < pa ? pb : pa;
    out[i] = static_cast<Byte>(row[i + bpp] - (pc < distance ? c : nearer));
  }
}

// Sum of the bytes read as signed values, each taken as its magnitude: the smaller of v and -v.
std::uint64_t magnitude(std::span<const Byte> bytes) {
  // Summed in 32 bits, which 16 MiB of bytes of at most 128 each cannot overflow.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  std::uint64_t total = 0;
  for (std::size_t start = 0; start < bytes.size(); start += kChunk) {
    const Byte* chunk = bytes.data() + start;
    const std::size_t n = std::min(kChunk, bytes.size() - start);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Byte v = chunk[i];
      const auto negated = static_cast<Byte>(-v);
      sum += v < negated ? v : negated;
    }
    total += sum;
  }
  return total;
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, unsigned bytesPerPixel, bool adaptive)
    : rowBytes_(rowBytes),
      bytesPerPixel_(bytesPerPixel),
      adaptive_(adaptive),
      candidates_(adaptive ? 4 * rowBytes : 0) {}

void PngRowFilter::filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                          std::span<std::uint8_t> out) {
  if (!adaptive_) {
    out[0] = kNone;
    std::memcpy(out.data() + 1, row.data(), rowBytes_);
    return;
  }
  const std::size_t bpp = std::min<std::size_t>(bytesPerPixel_, rowBytes_);
  const std::size_t rest = rowBytes_ - bpp;
  const std::array<Byte*, 4> candidate = {candidates_.data(), candidates_.data() + rowBytes_,
                                          candidates_.data() + 2 * rowBytes_,
                                          candidates_.data() + 3 * rowBytes_};
  // The first pixel has nothing to its left: a = c = 0, so Paeth predicts b.
  for (std::size_t i = 0; i < bpp; ++i) {
    candidate[0][i] = row[i];
    candidate[1][i] = static_cast<Byte>(row[i] - above[i]);
    candidate[2][i] = static_cast<Byte>(row[i] - (above[i] >> 1));
    candidate[3][i] = static_cast<Byte>(row[i] - above[i]);
  }
  sub(row.data(), rest, bpp, candidate[0] + bpp);
  up(row.data(), above.data(), rest, bpp, candidate[1] + bpp);
  average(row.data(), above.data(), rest, bpp, candidate[2] + bpp);
  paeth(row.data(), above.data(), rest, bpp, candidate[3] + bpp);

  Filter best = kNone;
  std::uint64_t bestSum = magnitude(row.first(rowBytes_));
  for (Filter f : {kSub, kUp, kAverage, kPaeth}) {
    const std::uint64_t sum = magnitude({candidate[f - 1], rowBytes_});
    if (sum < bestSum) {
      best = f;
      bestSum = sum;
    }
  }
  out[0] = best;
  std::memcpy(out.data() + 1, best == kNone ? row.data() : candidate[best - 1], rowBytes_);
}

}  // namespace velmoor::image::codecs
