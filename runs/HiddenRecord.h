// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a hidden record out of a picture without writing anything: the head piece by piece
// (the signature first), the enciphered body, and the seal's verdict on both. The extract run
// and the command line's look into a picture share it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "carrier/Seal.h"
#include "image/Image.h"
#include "keying/KeyMaterial.h"
#include "runs/FailureKind.h"

namespace velmoor::runs {

// What the seal says of a record; front ends report it.
using carrier::SealVerdict;

struct HiddenRecord {
  std::string extension;
  std::int32_t length = 0;
  std::vector<std::uint8_t> body;  // still enciphered: the caller deciphers it in one go
  carrier::SealVerdict seal = carrier::SealVerdict::Absent;
  // Read from the adaptive layout: the body is the envelope itself, whitening undone, and the
  // envelope's own authentication stands for the seal.
  bool adaptive = false;
};

enum class HiddenRecordProblem {
  NoRecordForThisKey,  // the signature does not decipher: wrong key picture, or nothing hidden
  UnsafeExtension,     // the stored extension cannot be appended to a file name
  LengthDoesNotFit,    // the stored length is negative or beyond what the picture can hold
  NoMemory,            // no buffer for the body
};

// The message a user sees for each problem, and its kind.
std::string_view problemMessage(HiddenRecordProblem problem);
FailureKind problemKind(HiddenRecordProblem problem);

// Reads and deciphers the head, then reads the body and checks the seal. The key material must
// have just been rebuilt; afterwards its stream stands where the body's deciphering begins.
std::variant<HiddenRecord, HiddenRecordProblem> readHiddenRecord(const image::Image& picture,
                                                                 keying::KeyMaterial& key,
                                                                 const keying::SealKey& sealKey);

// Looks into a picture with a judged key picture, as an extraction would up to its save dialog,
// and writes nothing. The key material is rebuilt first; a key whose tables fail the rebuild is
// reported as holding nothing for it.
std::variant<HiddenRecord, HiddenRecordProblem> lookForHiddenFile(const image::Image& picture,
                                                                  const image::Image& keyPicture,
                                                                  keying::KeyMaterial& key);

// True when a deciphered extension can be appended to a path: no separator, no control (C0, DEL,
// or C1 written in UTF-8).
bool isSafeExtension(std::string_view extension);

}  // namespace velmoor::runs
