// SPDX-License-Identifier: GPL-3.0-or-later
// Header, stanzas and payload put together.
#include "envelope/AgeFile.h"

#include <sodium.h>

#include <array>

#include "envelope/AgeFormat.h"
#include "envelope/AgeRecipients.h"
#include "envelope/AgeStream.h"

namespace velmoor::envelope {

namespace {

// What each verdict of the header's parse and of the stanzas' unwrapping means for the file, in
// their enums' order.
AgeVerdict fromHeaderVerdict(HeaderVerdict verdict) {
  // Indexed by the verdict's number, so a value added to HeaderVerdict needs its entry at the same
  // place here. With at(), a number past the end throws instead of reading beyond the table.
  constexpr std::array<AgeVerdict, 5> kMeaning = {
      AgeVerdict::Opened, AgeVerdict::NotAge, AgeVerdict::UnsupportedVersion, AgeVerdict::Malformed,
      AgeVerdict::TooManyStanzas};
  return kMeaning.at(static_cast<std::size_t>(verdict));
}
AgeVerdict fromUnwrapVerdict(UnwrapVerdict verdict) {
  constexpr std::array<AgeVerdict, 4> kMeaning = {AgeVerdict::Opened, AgeVerdict::WrongKey,
                                                  AgeVerdict::Malformed,
                                                  AgeVerdict::WorkFactorTooHigh};
  return kMeaning.at(static_cast<std::size_t>(verdict));
}

}  // namespace

std::vector<std::uint8_t> sealAgeFile(std::span<const std::uint8_t> plaintext, const AgeKey& key,
                                      int scryptWorkFactor) {
  requireSodium();
  // The payload is sealed under keys derived from this random file key. The passphrase or
  // recipient only wraps the file key, in the stanza.
  SecretBytes fileKey(kFileKeyBytes);
  randombytes_buf(fileKey.data(), fileKey.size());
  const Stanza stanza = std::holds_alternative<Passphrase>(key)
                            ? scryptStanza(fileKey, std::get<Passphrase>(key), scryptWorkFactor)
                            : x25519Stanza(fileKey, std::get<AgeIdentity>(key).publicKey());
  // The file key goes in as well, because the header ends with a MAC keyed from it.
  std::vector<std::uint8_t> file = writeAgeHeader({stanza}, fileKey.span());

  std::array<std::uint8_t, kPayloadNonceBytes> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  // An upper bound used only to reserve room: an empty plaintext counts one chunk, and one of
  // exactly two chunks counts three.
  const std::size_t chunks = plaintext.size() / kChunkBytes + 1;
  file.reserve(file.size() + nonce.size() + plaintext.size() + chunks * kChunkTagBytes);
  file.insert(file.end(), nonce.begin(), nonce.end());
  sealChunks(payloadKey(fileKey.span(), nonce), plaintext, file);
  return file;
}

AgeOpening openAgeFile(std::span<const std::uint8_t> file, std::span<const AgeKey* const> keys) {
  AgeOpening opening;
  const HeaderParse parsed = parseAgeHeader(file);
  opening.verdict = fromHeaderVerdict(parsed.verdict);
  if (opening.verdict != AgeVerdict::Opened) return opening;
  const AgeHeader& header = parsed.header;

  SecretBytes fileKey(kFileKeyBytes);
  // Stands if no keys were given at all.
  opening.verdict = AgeVerdict::WrongKey;
  for (const AgeKey* key : keys) {
    const Unwrapping unwrapped = unwrapFileKey(header.stanzas, *key, fileKey);
    opening.verdict = fromUnwrapVerdict(unwrapped.verdict);
    opening.scryptWorkFactor = unwrapped.scryptWorkFactor;
    // Only a wrong key moves on to the next one. A malformed stanza or too high a work factor ends
    // the search, and its verdict is the one reported.
    if (opening.verdict != AgeVerdict::WrongKey) break;
  }
  if (opening.verdict != AgeVerdict::Opened) return opening;

  // The MAC can be checked only now, since its key derives from the file key just unwrapped. It
  // covers the header up to and including the "---", not the MAC text itself.
  const auto mac = headerMac(fileKey.span(), file.first(header.macInputBytes));
  // Compares in constant time, so the duration does not tell how many bytes matched.
  if (sodium_memcmp(mac.data(), header.mac.data(), mac.size()) != 0) {
    opening.verdict = AgeVerdict::HeaderDamaged;
    return opening;
  }
  // A payload shorter than its nonce is a broken header rather than a broken payload.
  const auto payload = file.subspan(header.payloadOffset);
  if (payload.size() < kPayloadNonceBytes) {
    opening.verdict = AgeVerdict::Malformed;
    return opening;
  }
  const auto nonce = payload.first<kPayloadNonceBytes>();
  // The payload also holds the nonce and the tags, so its size is more than the plaintext needs,
  // and the vector need not grow while chunks are added.
  opening.plaintext.reserve(payload.size());
  const bool complete = openChunks(payloadKey(fileKey.span(), nonce),
                                   payload.subspan(kPayloadNonceBytes), opening.plaintext);
  opening.verdict = complete ? AgeVerdict::Opened : AgeVerdict::PayloadDamaged;
  return opening;
}

}  // namespace velmoor::envelope
