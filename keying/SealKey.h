// SPDX-License-Identifier: GPL-3.0-or-later
// The seal key: a hash of the key picture over exactly what the key derivation reads of it, so
// that every key picture giving the same key material gives the same seal key. It is never
// stored; a sealed picture carries only values keyed with it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "image/Image.h"

namespace velmoor::keying {

// Hashed first, so that this hash of a picture can never stand for any other one.
inline constexpr std::string_view kSealKeyDomain = "Velmoor seal key 1";
inline constexpr std::size_t kSealKeyLength = 32;

// Wiped when it goes: it opens the key picture's envelopes.
struct SealKey {
  std::array<std::uint8_t, kSealKeyLength> bytes{};
  ~SealKey();
};

// Unkeyed BLAKE2b with a 32-byte digest over: the domain text; width and height as unsigned
// 32-bit little-endian; red, green and blue of every pixel, x from 0 to width - 1 within y from 0
// (the bottom row) to height - 1; and, when width and height differ, red, green and blue of the
// colour the digest reads outside the picture (the transparent colour, else that of (0, 0)).
SealKey deriveSealKey(const image::Image& keyPicture);

}  // namespace velmoor::keying
