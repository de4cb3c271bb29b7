// SPDX-License-Identifier: GPL-3.0-or-later
// The payload transform: the record is cut into units (cipher/CipherUnit.h: three head groups,
// a clear marker byte, body blocks of 256 bytes and one shorter final block); every unit is
// substituted, transposed and XORed with the key stream under its own pair of fresh permutations.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "cipher/CipherUnit.h"
#include "keying/KeyMaterial.h"

namespace velmoor::cipher {

// Key bytes one unit of n bytes draws: 256 for the substitution, n for the transposition, n
// for the XOR.
constexpr std::int64_t keyBytesPerUnit(int n) { return 256 + 2 * std::int64_t{n}; }

// Enciphers one unit u[0..n-1] (1 <= n <= 256) into o[0..n-1].
void EncipherUnit(std::span<const std::uint8_t> u, std::span<std::uint8_t> o,
                  keying::KeyMaterial& key);
// Enciphers the whole record (at least 15 bytes) into out, which has the record's length.
// KeyMaterial must have just been rebuilt. `bytesDone`, if given, hears after each unit how many
// bytes of the record are enciphered.
void EncipherRecord(std::span<const std::uint8_t> record, std::span<std::uint8_t> out,
                    keying::KeyMaterial& key,
                    const std::function<void(std::size_t bytesDone)>& bytesDone = {});

// Deciphers one unit c[0..n-1] (1 <= n <= 256) into u[0..n-1].
void DecipherUnit(std::span<const std::uint8_t> c, std::span<std::uint8_t> u,
                  keying::KeyMaterial& key);
// Deciphers the body ciphertext block by block, handing each block's plaintext to `output` in
// order. Does nothing for an empty body.
void DecipherBody(std::span<const std::uint8_t> body, keying::KeyMaterial& key,
                  const std::function<void(std::span<const std::uint8_t>)>& output);

}  // namespace velmoor::cipher
