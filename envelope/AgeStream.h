// SPDX-License-Identifier: GPL-3.0-or-later
// The age payload: a 16-byte nonce, then the plaintext in 64 KiB chunks, each sealed with
// ChaCha20-Poly1305 under an 11-byte big-endian counter and a last-chunk flag (STREAM).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "envelope/SecretBytes.h"

namespace velmoor::envelope {

inline constexpr std::size_t kPayloadNonceBytes = 16;
inline constexpr std::size_t kChunkBytes = 64 * 1024;
inline constexpr std::size_t kChunkTagBytes = 16;

// The payload key for a file key and the payload's nonce.
SecretBytes payloadKey(std::span<const std::uint8_t> fileKey,
                       std::span<const std::uint8_t, kPayloadNonceBytes> nonce);

// Appends the sealed chunks of `plaintext` (the nonce not included) to `out`.
void sealChunks(const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                std::vector<std::uint8_t>& out);

// Opens sealed chunks, appending each chunk's plaintext to `out` as soon as its tag checks: what
// was released before a failure stays in `out`. False when a tag fails, a chunk is cut short, the
// last chunk is not marked as such, something follows it, or an empty last chunk follows others.
bool openChunks(const SecretBytes& key, std::span<const std::uint8_t> sealed,
                std::vector<std::uint8_t>& out);

}  // namespace velmoor::envelope
