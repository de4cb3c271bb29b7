// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/Blake2b.h"

#include <stdexcept>

namespace velmoor::keying {

namespace {

void requireSodium() {
  // sodium_init is itself safe to call repeatedly and from several threads; the constant keeps
  // the outcome of the one call that counts.
  static const bool initialised = sodium_init() >= 0;
  if (!initialised) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

Blake2b::Blake2b(std::size_t digestLength, std::span<const std::uint8_t> key) {
  requireSodium();
  crypto_generichash_init(&state_, key.empty() ? nullptr : key.data(), key.size(), digestLength);
}

void Blake2b::add(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

void Blake2b::add(std::string_view text) {
  add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void Blake2b::addLittleEndian(std::uint64_t value, std::size_t bytes) {
  std::uint8_t little[8];
  for (std::size_t i = 0; i < bytes; ++i) little[i] = static_cast<std::uint8_t>(value >> (8 * i));
  add(std::span(little, bytes));
}

void Blake2b::finish(std::span<std::uint8_t> out) {
  crypto_generichash_final(&state_, out.data(), out.size());
}

}  // namespace velmoor::keying
