// SPDX-License-Identifier: GPL-3.0-or-later
// What seals and opens an envelope: a passphrase (age's scrypt recipient) or an X25519 identity
// (age's native recipient), the one Velmoor derives from a key picture included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "envelope/SecretBytes.h"

namespace velmoor::envelope {

inline constexpr std::size_t kX25519Bytes = 32;
inline constexpr std::size_t kSealKeyBytes = 32;
// Hashed with the seed, so that this identity can never stand for any other key.
inline constexpr std::string_view kIdentityDomain = "Velmoor age identity 1";

// An X25519 identity: the secret scalar in locked memory and its public point (the recipient).
class AgeIdentity {
 public:
  // The identity of a key picture: BLAKE2b keyed with the picture's 32-byte seal key over the
  // domain text, clamped as X25519 scalars are. The same picture always gives the same identity.
  static AgeIdentity fromSealKey(std::span<const std::uint8_t, kSealKeyBytes> sealKey);
  // An "AGE-SECRET-KEY-1..." line as age-keygen writes it; nothing when it is not one.
  static std::optional<AgeIdentity> parse(std::string_view text);

  // "AGE-SECRET-KEY-1...": whoever holds it opens every envelope sealed for this identity.
  std::string secretKeyText() const;
  // "age1...": what `age -r` seals to.
  std::string recipientText() const;

  const SecretBytes& secret() const { return secret_; }
  const std::array<std::uint8_t, kX25519Bytes>& publicKey() const { return publicKey_; }

 private:
  explicit AgeIdentity(SecretBytes secret);
  SecretBytes secret_;
  std::array<std::uint8_t, kX25519Bytes> publicKey_{};
};

// A passphrase, as the bytes the user typed (age does not normalise them).
class Passphrase {
 public:
  explicit Passphrase(std::string_view text);
  std::span<const std::uint8_t> bytes() const { return text_.span(); }

 private:
  SecretBytes text_;
};

using AgeKey = std::variant<Passphrase, AgeIdentity>;

// The text of an identity file that `age -d -i FILE` reads: comments and the secret key line.
std::string identityFileText(const AgeIdentity& identity);

}  // namespace velmoor::envelope
