// SPDX-License-Identifier: GPL-3.0-or-later
// sodium_malloc'd key material.
#include "envelope/SecretBytes.h"

#include <sodium.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace velmoor::envelope {

void requireSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

SecretBytes::SecretBytes(std::size_t size) : size_(size) {
  requireSodium();
  // sodium_malloc(0) still returns a guarded block; one byte keeps data() distinct from null.
  bytes_ = static_cast<std::uint8_t*>(sodium_malloc(size == 0 ? 1 : size));
  if (bytes_ == nullptr) throw std::bad_alloc();
  sodium_memzero(bytes_, size == 0 ? 1 : size);
}

SecretBytes::~SecretBytes() { sodium_free(bytes_); }  // wipes before freeing

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    sodium_free(bytes_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace velmoor::envelope
