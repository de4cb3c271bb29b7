// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/RandomBits.h"

#include <sodium.h>

#include <stdexcept>

namespace velmoor::carrier {

SystemRandomBits::SystemRandomBits() {
  // Safe to call again; libsodium then picks its random source once for the process.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

void SystemRandomBits::fill(std::span<std::uint8_t> bytes) {
  randombytes_buf(bytes.data(), bytes.size());
}

void SeededRandomBits::fill(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t word = engine_();
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k)
      bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
}

}  // namespace velmoor::carrier
