#include "carrier/LowBitWriter.h"

namespace velmoor::carrier {

std::uint8_t LowBitWriter::match(std::uint8_t value, unsigned bit) {
  const bool fits = (value & 1u) == bit;
  // At 0 and 255 only one step exists, and it stays inside the pair (0, 1) or (254, 255): on
  // its own that is exactly what replacing the bit does, and RS reads a clipped area as replaced.
  // A fitting clipped value therefore moves two steps inward half the time, so that 0 ends as
  // 0, 1 or 2 a quarter, a half and a quarter of the time: the spread ±1 writing gives a value
  // of 1, leaving nothing that pairs values the way replacement does.
  if (value == 0) return fits ? (coin() ? 2 : 0) : 1;
  if (value == 255) return fits ? (coin() ? 253 : 255) : 254;
  if (fits) return value;
  return static_cast<std::uint8_t>(coin() ? value + 1 : value - 1);
}

bool LowBitWriter::coin() {
  if (wordBits_ == 0) {
    if (poolAt_ == pool_.size()) {
      source_->fill(pool_);
      poolAt_ = 0;
    }
    word_ = 0;
    for (unsigned k = 0; k < 8; ++k) word_ |= std::uint64_t{pool_[poolAt_ + k]} << (8 * k);
    poolAt_ += 8;
    wordBits_ = 64;
  }
  const bool heads = word_ & 1;
  word_ >>= 1;
  --wordBits_;
  return heads;
}

}  // namespace velmoor::carrier
