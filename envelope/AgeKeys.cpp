// SPDX-License-Identifier: GPL-3.0-or-later
// Identities and passphrases.
#include "envelope/AgeKeys.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "envelope/Bech32.h"

namespace velmoor::envelope {

namespace {
// Turns key material into X25519 identities and back into text. A secret comes either from a seal
// key hash or from a Bech32 line, and both paths end in the private constructor, which works out
// the public half. The writers encode the two halves under different prefixes, and the identity
// file text joins them.
constexpr std::string_view kSecretPrefix = "age-secret-key-";
constexpr std::string_view kRecipientPrefix = "age";
}  // namespace

// Needs a 32-byte secret. The public point is computed from secret_, since the parameter has
// already been moved from.
AgeIdentity::AgeIdentity(SecretBytes secret) : secret_(std::move(secret)) {
  crypto_scalarmult_base(publicKey_.data(), secret_.data());
}

AgeIdentity AgeIdentity::fromSealKey(std::span<const std::uint8_t, kSealKeyBytes> sealKey) {
  SecretBytes secret(kX25519Bytes);
  crypto_generichash(secret.data(), secret.size(),
                     reinterpret_cast<const std::uint8_t*>(kIdentityDomain.data()),
                     kIdentityDomain.size(), sealKey.data(), sealKey.size());
  // Clamping clears the low three bits and bit 255 and sets bit 254: a first byte of 0xFF becomes
  // 0xF8, a last byte of 0xFF becomes 0x7F.
  secret.data()[0] &= 248;
  secret.data()[31] &= 127;
  secret.data()[31] |= 64;
  return AgeIdentity(std::move(secret));
}

std::optional<AgeIdentity> AgeIdentity::parse(std::string_view text) {
  auto decoded = decodeBech32(text);
  // The prefix compares in lower case because decodeBech32 lowers its input first.
  if (!decoded || decoded->prefix != kSecretPrefix || decoded->data.size() != kX25519Bytes)
    return std::nullopt;
  SecretBytes secret(kX25519Bytes);
  std::copy(decoded->data.begin(), decoded->data.end(), secret.data());
  // The decoded vector is ordinary heap memory, so its copy of the secret is wiped before it is
  // freed.
  sodium_memzero(decoded->data.data(), decoded->data.size());
  return AgeIdentity(std::move(secret));
}

std::string AgeIdentity::secretKeyText() const {
  std::string text = encodeBech32(kSecretPrefix, secret_.span());
  // The checksum is computed over lower case, and Bech32 allows all upper case too, so raising the
  // whole line keeps it valid.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string AgeIdentity::recipientText() const {
  return encodeBech32(kRecipientPrefix, publicKey_);
}

Passphrase::Passphrase(std::string_view text) : text_(text.size()) {
  std::copy(text.begin(), text.end(), text_.data());
}

std::string identityFileText(const AgeIdentity& identity) {
  return "# Velmoor key picture identity: SECRET. Whoever has this file opens every envelope\n"
         "# hidden with the key picture it was made from. Use: age -d -i THIS_FILE FILE.age\n"
         "# public key: " +
         identity.recipientText() + "\n" + identity.secretKeyText() + "\n";
}

}  // namespace velmoor::envelope
