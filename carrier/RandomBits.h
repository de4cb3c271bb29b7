// SPDX-License-Identifier: GPL-3.0-or-later
// Where ±1 writing takes its coin flips from: the system's random bytes for a real hide, a seeded
// generator for tests and for simulated hides that must come out the same every time.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace velmoor::carrier {

class RandomBits {
 public:
  virtual ~RandomBits() = default;
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

// libsodium's randombytes_buf.
class SystemRandomBits final : public RandomBits {
 public:
  SystemRandomBits();
  void fill(std::span<std::uint8_t> bytes) override;
};

// The same seed gives the same bytes on every platform (the 64-bit Mersenne Twister is fixed
// by the standard).
class SeededRandomBits final : public RandomBits {
 public:
  explicit SeededRandomBits(std::uint64_t seed) : engine_(seed) {}
  void fill(std::span<std::uint8_t> bytes) override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace velmoor::carrier
