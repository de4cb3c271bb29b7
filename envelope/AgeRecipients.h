// SPDX-License-Identifier: GPL-3.0-or-later
// The two native age recipient stanzas: "scrypt" (a passphrase) and "X25519" (an identity).
// Each wraps the 16-byte file key with ChaCha20-Poly1305 under a zero nonce.
#pragma once

#include <cstdint>
#include <vector>

#include "envelope/AgeFormat.h"
#include "envelope/AgeKeys.h"

namespace velmoor::envelope {

// What we write: 2^18, about a quarter of a gigabyte and a fraction of a second.
inline constexpr int kScryptWriteWorkFactor = 18;
// What we read: 2^20 takes a gibibyte and about 3 s, and covers what `age -p` writes by
// default; above it a file of a few bytes could make us spend gigabytes and minutes.
inline constexpr int kScryptMaxWorkFactor = 20;

Stanza scryptStanza(const SecretBytes& fileKey, const Passphrase& passphrase, int workFactor);
Stanza x25519Stanza(const SecretBytes& fileKey,
                    const std::array<std::uint8_t, kX25519Bytes>& recipient);

enum class UnwrapVerdict {
  Unwrapped,
  NoMatch,           // no stanza opens with this key: a wrong passphrase or identity
  Malformed,         // a stanza breaks the format's rules
  WorkFactorTooHigh  // a scrypt stanza asks for more work than we do
};

struct Unwrapping {
  UnwrapVerdict verdict = UnwrapVerdict::NoMatch;
  int scryptWorkFactor =
      0;  // with WorkFactorTooHigh, the factor asked for (100: three digits or more)
};

// Looks for a stanza that `key` opens and writes the file key it holds.
Unwrapping unwrapFileKey(const std::vector<Stanza>& stanzas, const AgeKey& key,
                         SecretBytes& fileKey);

}  // namespace velmoor::envelope
