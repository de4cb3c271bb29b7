// SPDX-License-Identifier: GPL-3.0-or-later
// STREAM chunking over libsodium's ChaCha20-Poly1305 (IETF).
#include "envelope/AgeStream.h"

#include <sodium.h>

#include <array>

#include "envelope/AgeFormat.h"

namespace velmoor::envelope {

namespace {

constexpr std::size_t kSealedChunkBytes = kChunkBytes + kChunkTagBytes;
using ChunkNonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;

ChunkNonce chunkNonce(std::uint64_t counter, bool last) {
  ChunkNonce nonce{};  // bytes 0..2 of the 11-byte counter stay zero: no payload reaches 2^64
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[11] = last ? 1 : 0;
  return nonce;
}

bool openChunk(const SecretBytes& key, std::span<const std::uint8_t> sealed, std::uint64_t counter,
               bool last, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + sealed.size() - kChunkTagBytes);
  const ChunkNonce nonce = chunkNonce(counter, last);
  if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data() + start, nullptr, nullptr, sealed.data(),
                                                sealed.size(), nullptr, 0, nonce.data(),
                                                key.data()) != 0) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace

SecretBytes payloadKey(std::span<const std::uint8_t> fileKey,
                       std::span<const std::uint8_t, kPayloadNonceBytes> nonce) {
  return hkdfSha256(fileKey, nonce, "payload");
}

void sealChunks(const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                std::vector<std::uint8_t>& out) {
  requireSodium();
  std::uint64_t counter = 0;
  std::size_t at = 0;
  do {  // an empty plaintext still gets its one, empty, last chunk
    const std::size_t length = std::min(kChunkBytes, plaintext.size() - at);
    const bool last = at + length == plaintext.size();
    const std::size_t start = out.size();
    out.resize(start + length + kChunkTagBytes);
    const ChunkNonce nonce = chunkNonce(counter++, last);
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + start, nullptr, plaintext.data() + at,
                                              length, nullptr, 0, nullptr, nonce.data(),
                                              key.data());
    at += length;
  } while (at < plaintext.size());
}

bool openChunks(const SecretBytes& key, std::span<const std::uint8_t> sealed,
                std::vector<std::uint8_t>& out) {
  requireSodium();
  for (std::uint64_t counter = 0;; ++counter) {
    if (sealed.size() < kChunkTagBytes) return false;
    if (sealed.size() < kSealedChunkBytes) {
      // A short chunk must be the last; it may be empty only when it is the only one.
      return (sealed.size() > kChunkTagBytes || counter == 0) &&
             openChunk(key, sealed, counter, true, out);
    }
    // A full chunk's flag says whether it is the last; both ways round, its plaintext is
    // released once its tag checks, and only then is what follows it judged.
    const auto chunk = sealed.first(kSealedChunkBytes);
    sealed = sealed.subspan(kSealedChunkBytes);
    if (openChunk(key, chunk, counter, false, out)) {
      if (sealed.empty()) return false;  // the last chunk is missing
      continue;
    }
    return openChunk(key, chunk, counter, true, out) && sealed.empty();
  }
}

}  // namespace velmoor::envelope
