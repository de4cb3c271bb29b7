// SPDX-License-Identifier: GPL-3.0-or-later
// scrypt and X25519 stanzas over libsodium's scrypt, X25519 and ChaCha20-Poly1305.
#include "envelope/AgeRecipients.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "envelope/Base64.h"

namespace velmoor::envelope {

namespace {

// Wraps a file key for a passphrase or an X25519 public key, and finds the stanza that gives it
// back. Both kinds derive a 32-byte wrapping key, from scrypt or from a key agreement followed by
// HKDF, and share one pair of functions for the encryption itself. The sealing and opening sides
// must build the same salts byte for byte, or the tag check fails and the result is NoMatch.
// Opening checks a stanza's shape before it spends any work on deriving keys.
constexpr std::string_view kScryptType = "scrypt";
constexpr std::string_view kScryptSaltLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kScryptSaltBytes = 16;
constexpr std::string_view kX25519Type = "X25519";
constexpr std::string_view kX25519Info = "age-encryption.org/v1/X25519";

// A nonce must not repeat under one key. The zero nonce is acceptable because both callers derive
// wrapKey from fresh random bytes, so it encrypts a single message.
std::vector<std::uint8_t> wrap(const SecretBytes& wrapKey, const SecretBytes& fileKey) {
  std::vector<std::uint8_t> body(kWrappedFileKeyBytes);
  const std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> zeroNonce{};
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, fileKey.data(), fileKey.size(),
                                            nullptr, 0, nullptr, zeroNonce.data(), wrapKey.data());
  return body;
}

// Writes body.size() minus the 16-byte tag into fileKey without checking its size. Callers first
// make sure that the body is 32 bytes long, so fileKey must have room for 16. False means that the
// tag did not match.
bool unwrap(std::span<const std::uint8_t> wrapKey, const std::vector<std::uint8_t>& body,
            SecretBytes& fileKey) {
  const std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> zeroNonce{};
  return crypto_aead_chacha20poly1305_ietf_decrypt(fileKey.data(), nullptr, nullptr, body.data(),
                                                   body.size(), nullptr, 0, zeroNonce.data(),
                                                   wrapKey.data()) == 0;
}

std::optional<SecretBytes> scryptKey(const Passphrase& passphrase,
                                     std::span<const std::uint8_t> salt, int workFactor) {
  // The salt that scrypt sees is the label followed by the 16 random bytes. The stanza carries the
  // random part alone, so both sides add the label here.
  std::vector<std::uint8_t> labelledSalt(kScryptSaltLabel.begin(), kScryptSaltLabel.end());
  labelledSalt.insert(labelledSalt.end(), salt.begin(), salt.end());
  SecretBytes key(32);
  // The cost is N = 2^workFactor with r = 8 and p = 1, and memory is about 128 * r * N bytes:
  // factor 18 takes 2^28 bytes, or 256 MiB. The shift needs a factor from 0 to 63, which callers
  // must ensure.
  if (crypto_pwhash_scryptsalsa208sha256_ll(
          passphrase.bytes().data(), passphrase.bytes().size(), labelledSalt.data(),
          labelledSalt.size(), std::uint64_t{1} << workFactor, 8, 1, key.data(), key.size()) != 0)
    return std::nullopt;  // out of memory
  return key;
}

// Decimal digits without a leading zero. Numbers of three digits or more count as 100: far
// above anything we compute, and never overflowing.
std::optional<int> workFactor(std::string_view text) {
  // Empty text, "0" and "07" are all refused, so a factor has one spelling.
  if (text.empty() || text[0] == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // "18" gives 18, while "100" and "999999999999" both give 100. At most two digits reach stoi, so
  // it cannot throw.
  return text.size() > 2 ? 100 : std::stoi(std::string(text));
}

// The work factor is checked before any scrypt work is done.
Unwrapping unwrapScrypt(const Stanza& stanza, const Passphrase& passphrase, SecretBytes& fileKey) {
  // The three arguments are the type, the salt and the work factor, in the order scryptStanza
  // writes them.
  if (stanza.arguments.size() != 3) return {UnwrapVerdict::Malformed};
  const auto salt = decodeBase64(stanza.arguments[1], kScryptSaltBytes);
  const auto factor = workFactor(stanza.arguments[2]);
  if (!salt || !factor || stanza.body.size() != kWrappedFileKeyBytes)
    return {UnwrapVerdict::Malformed};
  // This bound also keeps the shift in scryptKey in range, as a factor read from a file could
  // otherwise be as high as 100.
  if (*factor > kScryptMaxWorkFactor) return {UnwrapVerdict::WorkFactorTooHigh, *factor};
  auto wrapKey = scryptKey(passphrase, *salt, *factor);
  // Running out of memory is reported like a factor that is too high, with the factor that was
  // asked for.
  if (!wrapKey) return {UnwrapVerdict::WorkFactorTooHigh, *factor};
  return {unwrap(wrapKey->span(), stanza.body, fileKey) ? UnwrapVerdict::Unwrapped
                                                        : UnwrapVerdict::NoMatch};
}

// `scratch` holds the shared secret and the wrapping key: one locked buffer for every stanza.
UnwrapVerdict unwrapX25519(const Stanza& stanza, const AgeIdentity& identity, SecretBytes& scratch,
                           SecretBytes& fileKey) {
  if (stanza.arguments.size() != 2) return UnwrapVerdict::Malformed;
  const auto share = decodeBase64(stanza.arguments[1], kX25519Bytes);
  if (!share || stanza.body.size() != kWrappedFileKeyBytes) return UnwrapVerdict::Malformed;
  // Bytes 0 to 31 of the scratch buffer take the shared secret and bytes 32 to 63 the wrapping
  // key. The two must not overlap, because HKDF reads the first while it writes the second.
  const auto shared = scratch.span().first<kX25519Bytes>();
  const auto wrapKey = scratch.span().subspan<kX25519Bytes, kHkdfBytes>();
  // libsodium refuses a share that gives the all-zero secret (a low-order point).
  if (crypto_scalarmult(shared.data(), identity.secret().data(), share->data()) != 0)
    return UnwrapVerdict::Malformed;
  // The salt is the sender's share followed by our own public key, the order x25519Stanza uses.
  std::vector<std::uint8_t> salt(*share);
  salt.insert(salt.end(), identity.publicKey().begin(), identity.publicKey().end());
  hkdfSha256(shared, salt, kX25519Info, wrapKey);
  return unwrap(wrapKey, stanza.body, fileKey) ? UnwrapVerdict::Unwrapped : UnwrapVerdict::NoMatch;
}

}  // namespace

Stanza scryptStanza(const SecretBytes& fileKey, const Passphrase& passphrase, int workFactor) {
  requireSodium();
  std::array<std::uint8_t, kScryptSaltBytes> salt{};
  randombytes_buf(salt.data(), salt.size());
  auto wrapKey = scryptKey(passphrase, salt, workFactor);
  // Here a failed derivation throws, whereas unwrapScrypt turns it into a verdict.
  if (!wrapKey) throw std::bad_alloc();
  return {{std::string(kScryptType), encodeBase64(salt), std::to_string(workFactor)},
          wrap(*wrapKey, fileKey)};
}

Stanza x25519Stanza(const SecretBytes& fileKey,
                    const std::array<std::uint8_t, kX25519Bytes>& recipient) {
  requireSodium();
  // A new key pair for each stanza: only its public half, the share, is written out. The random
  // bytes need no clamping here because libsodium clamps the scalar as it multiplies.
  SecretBytes ephemeral(kX25519Bytes);
  randombytes_buf(ephemeral.data(), ephemeral.size());
  std::array<std::uint8_t, kX25519Bytes> share{};
  crypto_scalarmult_base(share.data(), ephemeral.data());
  SecretBytes shared(kX25519Bytes);
  if (crypto_scalarmult(shared.data(), ephemeral.data(), recipient.data()) != 0)
    throw std::invalid_argument("an X25519 recipient of low order");
  std::vector<std::uint8_t> salt(share.begin(), share.end());
  salt.insert(salt.end(), recipient.begin(), recipient.end());
  const SecretBytes wrapKey = hkdfSha256(shared.span(), salt, kX25519Info);
  return {{std::string(kX25519Type), encodeBase64(share)}, wrap(wrapKey, fileKey)};
}

Unwrapping unwrapFileKey(const std::vector<Stanza>& stanzas, const AgeKey& key,
                         SecretBytes& fileKey) {
  // Each stanza must have at least one argument, since the type is read without a size check.
  requireSodium();
  // A passphrase file has its scrypt stanza alone: anything beside it could be a stranger's key.
  const bool hasScrypt = std::any_of(stanzas.begin(), stanzas.end(),
                                     [](const Stanza& s) { return s.arguments[0] == kScryptType; });
  if (hasScrypt && stanzas.size() != 1) return {UnwrapVerdict::Malformed};

  const auto* passphrase = std::get_if<Passphrase>(&key);
  const auto* identity = std::get_if<AgeIdentity>(&key);
  std::optional<SecretBytes> scratch;
  // Only an identity needs the 64 bytes of locked memory, and they are allocated once and
  // overwritten for each stanza.
  if (identity) scratch.emplace(kX25519Bytes + kHkdfBytes);
  for (const Stanza& stanza : stanzas) {
    // A stanza of another type leaves the default NoMatch and is passed over. Any other verdict
    // ends the search, so a malformed X25519 stanza stops it even when a later one would open.
    Unwrapping result;
    if (passphrase && stanza.arguments[0] == kScryptType)
      result = unwrapScrypt(stanza, *passphrase, fileKey);
    if (identity && stanza.arguments[0] == kX25519Type)
      result.verdict = unwrapX25519(stanza, *identity, *scratch, fileKey);
    if (result.verdict != UnwrapVerdict::NoMatch) return result;
  }
  return {UnwrapVerdict::NoMatch};
}

}  // namespace velmoor::envelope
