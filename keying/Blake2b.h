// SPDX-License-Identifier: GPL-3.0-or-later
// BLAKE2b through libsodium: the one hash behind the seal key, the seal's marker and its tag.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace velmoor::keying {

class Blake2b {
 public:
  // A digest of 1..64 bytes; unkeyed when the key is empty, else keyed with its 16..64 bytes.
  // The first hash initialises libsodium; throws std::runtime_error if it cannot be set up.
  explicit Blake2b(std::size_t digestLength, std::span<const std::uint8_t> key = {});

  void add(std::span<const std::uint8_t> bytes);
  void add(std::string_view text);
  // The lowest `bytes` bytes of value, least significant first.
  void addLittleEndian(std::uint64_t value, std::size_t bytes);
  // out holds exactly the digest length.
  void finish(std::span<std::uint8_t> out);

 private:
  crypto_generichash_state state_{};
};

}  // namespace velmoor::keying
