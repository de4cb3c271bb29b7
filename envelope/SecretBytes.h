// SPDX-License-Identifier: GPL-3.0-or-later
// Key material in memory that neither swap nor a core dump should see, wiped when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmoor::envelope {

// Makes libsodium ready; safe to call from any thread, any number of times. Throws when the
// library cannot start (no source of randomness).
void requireSodium();

// A fixed-size buffer from sodium_malloc: guard pages around it, locked in memory where the
// system allows, zeroed when freed. Its contents start zeroed.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t size);  // throws std::bad_alloc
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {bytes_, size_}; }
  std::span<const std::uint8_t> span() const { return {bytes_, size_}; }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velmoor::envelope
