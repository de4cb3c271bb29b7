// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/LayoutKeys.h"

#include <sodium.h>

#include <stdexcept>

#include "envelope/SecretBytes.h"
#include "keying/Blake2b.h"

namespace velmoor::adaptive {

namespace {

// Derives the layout's two keys in two steps: the seal key and, if given, the stretched passphrase
// are hashed into a layout key, which keyedHash then turns into one key per label. The layout key
// stays inside deriveLayoutKeys, held in SecretBytes.
LayoutKey keyedHash(std::span<const std::uint8_t> key, std::string_view label) {
  keying::Blake2b hash(kLayoutKeyLength, key);
  hash.add(label);
  LayoutKey out;
  hash.finish(out);
  return out;
}

}  // namespace

// Uses sodium_memzero because a compiler may drop a plain memset on memory about to die.
LayoutKeys::~LayoutKeys() {
  sodium_memzero(order.data(), order.size());
  sodium_memzero(whitening.data(), whitening.size());
}

LayoutKeys deriveLayoutKeys(const keying::SealKey& sealKey,
                            std::span<const std::uint8_t> passphrase) {
  envelope::SecretBytes layoutKey(kLayoutKeyLength);
  keying::Blake2b hash(kLayoutKeyLength, sealKey.bytes);
  hash.add(kLayoutKeyLabel);
  hash.addLittleEndian(passphrase.empty() ? 0 : 1, 1);
  if (!passphrase.empty()) {
    // Taking the salt from the seal key means nothing extra has to be stored, and one passphrase
    // stretches differently under different seal keys.
    std::array<std::uint8_t, 16> salt;
    keying::Blake2b saltHash(salt.size(), sealKey.bytes);
    saltHash.add(kPassphraseSaltLabel);
    saltHash.finish(salt);
    envelope::SecretBytes stretched(32);
    if (crypto_pwhash_scryptsalsa208sha256_ll(passphrase.data(), passphrase.size(), salt.data(),
                                              salt.size(), kScryptN, kScryptR, kScryptP,
                                              stretched.data(), stretched.size()) != 0)
      throw std::runtime_error("scrypt could not run");
    hash.add(stretched.span());
  }
  hash.finish(layoutKey.span());
  LayoutKeys keys;
  keys.order = keyedHash(layoutKey.span(), kOrderKeyLabel);
  keys.whitening = keyedHash(layoutKey.span(), kWhiteningKeyLabel);
  return keys;
}

}  // namespace velmoor::adaptive
