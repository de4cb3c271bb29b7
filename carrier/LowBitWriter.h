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
    return match(value, bit);
  }

 private:
  LowBitWriter(Writing writing, RandomBits* source) : writing_(writing), source_(source) {}

  std::uint8_t match(std::uint8_t value, unsigned bit);
  bool coin();

  Writing writing_;
  RandomBits* source_;
  // Random bytes are fetched a pool at a time; one call per value would cost more than the write.
  std::array<std::uint8_t, 512> pool_{};
  std::size_t poolAt_ = pool_.size();
  std::uint64_t word_ = 0;
  unsigned wordBits_ = 0;
};

}  // namespace velmoor::carrier
