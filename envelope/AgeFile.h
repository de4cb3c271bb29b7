// SPDX-License-Identifier: GPL-3.0-or-later
// Whole age v1 files in memory: sealing a plaintext for one key, opening one with a key.
//
// Built on libsodium's primitives rather than a packaged library because Debian packages no
// age library for C or C++; the format is small and every rule here is checked against the age
// project's published test vectors (tests/fixtures/age-testkit).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "envelope/AgeKeys.h"

namespace velmoor::envelope {

// Seals `plaintext` with a fresh file key and payload nonce: for a passphrase, one scrypt stanza
// of work factor `scryptWorkFactor`; for an identity, one X25519 stanza to its recipient.
std::vector<std::uint8_t> sealAgeFile(std::span<const std::uint8_t> plaintext, const AgeKey& key,
                                      int scryptWorkFactor);

enum class AgeVerdict {
  Opened,
  NotAge,              // does not start as an age file
  UnsupportedVersion,  // an age file of another version
  Malformed,           // the header breaks the format's rules
  TooManyStanzas,      // more recipient stanzas than we read (kMaxStanzas)
  WrongKey,            // the header is sound, but no stanza opens with the key(s) given
  WorkFactorTooHigh,   // a scrypt stanza asks for more work than we are willing to do
  HeaderDamaged,       // a stanza opened, but the header's MAC does not match: changed since
  PayloadDamaged       // a chunk's tag fails, or chunks are missing or extra
};

struct AgeOpening {
  AgeVerdict verdict = AgeVerdict::Malformed;
  // The plaintext released: all of it when opened; after a payload failure, the chunks that
  // checked before it (never to be used as the file's content).
  std::vector<std::uint8_t> plaintext;
  int scryptWorkFactor = 0;  // with WorkFactorTooHigh, the factor the file asks for
};

// Tries each key in turn, as age tries several identities.
AgeOpening openAgeFile(std::span<const std::uint8_t> file, std::span<const AgeKey* const> keys);

}  // namespace velmoor::envelope
