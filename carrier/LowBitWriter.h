// SPDX-License-Identifier: GPL-3.0-or-later
// How a value takes the lowest bit it must hold: by replacing that bit, or by moving the value one
// step up or down at random (±1 writing). Both leave the same lowest bits, so every reader reads
// the same record; ±1 writing does not pair 2k with 2k+1, which is what RS, sample pair analysis
// and the chi-square attack look for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "carrier/RandomBits.h"

namespace velmoor::carrier {

enum class Writing { Replacement, Matching };

class LowBitWriter {
 public:
  // Replacement needs no random bits; the source must outlive a ±1 writer.
  static LowBitWriter replacement() { return LowBitWriter(Writing::Replacement, nullptr); }
  static LowBitWriter matching(RandomBits& source) {
    return LowBitWriter(Writing::Matching, &source);
  }

  Writing writing() const { return writing_; }

  // `value` with lowest bit `bit` (0 or 1).
  std::uint8_t write(std::uint8_t value, unsigned bit) {
    if (writing_ == Writing::Replacement) return static_cast<std::uint8_t>((value & 0xFE) | bit);
    return matched(value, bit, coins() & 1);
  }

  // Bits 0..7 of `bits` into values[0], values[stride], .. values[7 x stride]: one byte of the
  // record over its group's eight pixels.
  void writeByte(std::uint8_t* values, std::size_t stride, unsigned bits) {
    if (writing_ == Writing::Replacement) {
      for (unsigned k = 0; k < 8; ++k)
        values[k * stride] =
            static_cast<std::uint8_t>((values[k * stride] & 0xFE) | ((bits >> k) & 1));
      return;
    }
    const unsigned flips = coins();
    for (unsigned k = 0; k < 8; ++k)
      values[k * stride] = matched(values[k * stride], (bits >> k) & 1, (flips >> k) & 1);
  }

 private:
  LowBitWriter(Writing writing, RandomBits* source) : writing_(writing), source_(source) {}

  // One coin per value, used or not, keeps the writing free of branches on the picture.
  static std::uint8_t matched(std::uint8_t value, unsigned bit, unsigned coin);
  // Eight coins.
  unsigned coins() {
    if (poolAt_ == pool_.size()) {
      source_->fill(pool_);
      poolAt_ = 0;
    }
    return pool_[poolAt_++];
  }

  Writing writing_;
  RandomBits* source_;
  // Random bytes are fetched a pool at a time; one call per value would cost more than the write.
  std::array<std::uint8_t, 4096> pool_{};
  std::size_t poolAt_ = pool_.size();
};

}  // namespace velmoor::carrier
