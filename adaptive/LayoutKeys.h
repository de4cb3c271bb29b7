// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive layout's keys, all from the key picture's seal key and, for a passphrase
// envelope, the passphrase: the order of the cover's elements and the whitening keystream.
// Each is a keyed BLAKE2b of its own label, so that no key stands for another.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "keying/SealKey.h"

namespace velmoor::adaptive {

inline constexpr std::string_view kLayoutKeyLabel = "Velmoor adaptive layout key 1";
inline constexpr std::string_view kPassphraseSaltLabel = "Velmoor adaptive passphrase salt 1";
inline constexpr std::string_view kOrderKeyLabel = "Velmoor adaptive order 1";
inline constexpr std::string_view kWhiteningKeyLabel = "Velmoor adaptive whitening 1";

// scrypt's cost for the passphrase: 2^16 x 8 x 128 bytes = 64 MiB, a fraction of a second.
inline constexpr std::uint64_t kScryptN = std::uint64_t{1} << 16;
inline constexpr std::uint32_t kScryptR = 8;
inline constexpr std::uint32_t kScryptP = 1;

inline constexpr std::size_t kLayoutKeyLength = 32;
using LayoutKey = std::array<std::uint8_t, kLayoutKeyLength>;

// Wiped when they go: with them anyone finds and reads the hidden bytes.
struct LayoutKeys {
  LayoutKey order{};
  LayoutKey whitening{};
  ~LayoutKeys();
};

// layout key = BLAKE2b-256 keyed with the seal key over the label, one byte (0 without a
// passphrase, 1 with one) and, with one, scrypt(passphrase, salt, N, r, p) of 32 bytes, where the
// salt is BLAKE2b-128 keyed with the seal key over its label. The order and whitening keys are
// BLAKE2b-256 keyed with the layout key over their labels. An empty passphrase means none.
// Throws std::runtime_error when scrypt cannot get its memory.
LayoutKeys deriveLayoutKeys(const keying::SealKey& sealKey,
                            std::span<const std::uint8_t> passphrase);

}  // namespace velmoor::adaptive
