// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/HiddenRecord.h"

#include <array>
#include <new>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"
#include "cipher/Cipher.h"
#include "runs/Messages.h"

namespace velmoor::runs {

namespace {

// Reads one head group's ciphertext into its place in `head` and deciphers it as one unit.
void readHeadGroup(const image::Image& picture, keying::KeyMaterial& key, carrier::ByteRange group,
                   std::span<std::uint8_t> head, std::span<std::uint8_t> plain) {
  // The ciphertext keeps the same offset in `head` as in the carrier, because the seal is checked
  // over the head as it was stored. Only `plain` receives the deciphered bytes.
  const auto ciphertext = head.subspan(group.first, group.count);
  carrier::ReadCarrierBytes(picture, group.first, ciphertext);
  cipher::DecipherUnit(ciphertext, plain, key);
}

}  // namespace

std::string_view problemMessage(HiddenRecordProblem problem) {
  switch (problem) {
    case HiddenRecordProblem::NoRecordForThisKey:
      return text::kNoMessageOrWrongKey;
    case HiddenRecordProblem::UnsafeExtension:
      return text::kUnsafeExtension;
    case HiddenRecordProblem::LengthDoesNotFit:
      return text::kLengthDoesNotFit;
    case HiddenRecordProblem::NoMemory:
      return text::kMemoryError;
  }
  // Reached only by a value that is none of the enumerators. Without a default label, compilers
  // can warn when a new problem is missing from the switch.
  return {};
}

FailureKind problemKind(HiddenRecordProblem problem) {
  switch (problem) {
    case HiddenRecordProblem::NoRecordForThisKey:
      return FailureKind::NoHiddenFile;
    case HiddenRecordProblem::UnsafeExtension:
      return FailureKind::UnsafeName;
    case HiddenRecordProblem::LengthDoesNotFit:
      // The signature was right, so something is hidden here, but its stored length contradicts
      // the picture: that is damage, not absence.
      return FailureKind::Damaged;
    case HiddenRecordProblem::NoMemory:
      return FailureKind::NoMemory;
  }
  return FailureKind::Other;
}

bool isSafeExtension(std::string_view extension) {
  for (std::size_t i = 0; i < extension.size(); ++i) {
    // As a signed char, any byte from 0x80 up would be negative and so below 0x20, and every
    // accented letter would be refused.
    const auto byte = static_cast<unsigned char>(extension[i]);
    if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) return false;
    // A C1 control written in UTF-8 (U+0080..U+009F), which terminals obey.
    const auto next = i + 1 < extension.size() ? static_cast<unsigned char>(extension[i + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return false;
  }
  return true;
}

std::variant<HiddenRecord, HiddenRecordProblem> readHiddenRecord(const image::Image& picture,
                                                                 keying::KeyMaterial& key,
                                                                 const keying::SealKey& sealKey) {
  // The head's ciphertext before the clear marker byte, which nothing reads; the seal covers it.
  std::array<std::uint8_t, carrier::kSealedHeadLength> head{};

  // The signature decides whether anything else happens at all.
  std::array<std::uint8_t, carrier::kSignatureBytes.count> signature;
  // Signature, extension and length are deciphered in this order from one key stream; changing the
  // order, or skipping a group, would leave the stream in the wrong place for the body.
  readHeadGroup(picture, key, carrier::kSignatureBytes, head, signature);
  if (!carrier::CheckSignature(signature)) return HiddenRecordProblem::NoRecordForThisKey;
  std::array<std::uint8_t, carrier::kExtensionBytes.count> extension;
  readHeadGroup(picture, key, carrier::kExtensionBytes, head, extension);
  std::array<std::uint8_t, carrier::kLengthBytes.count> length;
  readHeadGroup(picture, key, carrier::kLengthBytes, head, length);

  HiddenRecord record{carrier::extensionFromHead(extension),
                      carrier::lengthFromHead(length),
                      {},
                      carrier::SealVerdict::Absent};
  // A head that passed the signature can still be unusable.
  if (!isSafeExtension(record.extension)) return HiddenRecordProblem::UnsafeExtension;
  // Has to come before the resize, where a negative length cast to size_t would become enormous. A
  // length equal to the capacity is refused as well; zero passes and gives an empty body.
  if (record.length < 0 ||
      record.length >= carrier::ComputeCapacity(picture.width(), picture.height()))
    return HiddenRecordProblem::LengthDoesNotFit;

  try {
    record.body.resize(static_cast<std::size_t>(record.length));
  } catch (const std::bad_alloc&) {
    return HiddenRecordProblem::NoMemory;
  }
  carrier::ReadCarrierBytes(picture, carrier::kRecordHeadLength, record.body);
  // The seal is checked over ciphertext, so the body need not be deciphered first. A bad verdict
  // is no problem value: it travels in the record, and the caller decides what to make of it.
  record.seal = carrier::checkSeal(picture, sealKey, {head, record.body});
  return record;
}

std::variant<HiddenRecord, HiddenRecordProblem> lookForHiddenFile(const image::Image& picture,
                                                                  const image::Image& keyPicture,
                                                                  keying::KeyMaterial& key) {
  // Rebuilding comes right before the read because the key stream must stand at its beginning when
  // the signature is deciphered.
  if (!key.RebuildKeyMaterial()) return HiddenRecordProblem::NoRecordForThisKey;
  return readHiddenRecord(picture, key, keying::deriveSealKey(keyPicture));
}

}  // namespace velmoor::runs
