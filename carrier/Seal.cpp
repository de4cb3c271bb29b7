// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/Seal.h"

#include <sodium.h>

#include "carrier/CarrierLayout.h"
#include "keying/Blake2b.h"

namespace velmoor::carrier {

namespace {

std::uint64_t sealFirstByte(const image::Image& carrier) {
  return 3 * (usableGroupCount(carrier.width(), carrier.height()) - kSealGroups);
}

}  // namespace

StoredRecord StoredRecord::of(std::span<const std::uint8_t> ciphertext) {
  return {ciphertext.first<kSealedHeadLength>(), ciphertext.subspan(kRecordHeadLength)};
}

bool sealFits(std::uint32_t width, std::uint32_t height, std::uint64_t recordLength) {
  const std::uint64_t usable = usableGroupCount(width, height);
  return usable >= kSealGroups && groupsFilled(recordLength) <= usable - kSealGroups;
}

Seal makeSeal(const keying::SealKey& key, const StoredRecord& record) {
  Seal seal;
  const std::span<std::uint8_t> marker = std::span(seal).first<kSealMarkerLength>();
  const std::span<std::uint8_t> tag = std::span(seal).last<kSealTagLength>();

  keying::Blake2b markerHash(kSealMarkerLength, key.bytes);
  markerHash.add(kSealMarkerDomain);
  markerHash.finish(marker);

  keying::Blake2b tagHash(kSealTagLength, key.bytes);
  tagHash.add(kSealTagDomain);
  tagHash.addLittleEndian(record.length(), 8);
  tagHash.add(record.head);
  tagHash.add(record.body);
  tagHash.finish(tag);
  return seal;
}

bool writeSeal(image::Image& carrier, const keying::SealKey& key, const StoredRecord& record) {
  LowBitWriter writer = LowBitWriter::replacement();
  return writeSeal(carrier, key, record, writer);
}

bool writeSeal(image::Image& carrier, const keying::SealKey& key, const StoredRecord& record,
               LowBitWriter& writer) {
  if (!sealFits(carrier.width(), carrier.height(), record.length())) return false;
  writeCarrierBytes(carrier, sealFirstByte(carrier), makeSeal(key, record), writer);
  return true;
}

SealVerdict checkSeal(const image::Image& carrier, const keying::SealKey& key,
                      const StoredRecord& record) {
  if (usableGroupCount(carrier.width(), carrier.height()) < kSealGroups) return SealVerdict::Absent;
  // The marker first, whatever the length says: a damaged length can make the record seem to
  // run into the seal's place, and must not make a sealed picture read as one without a seal.
  Seal stored;
  ReadCarrierBytes(carrier, sealFirstByte(carrier), stored);
  const Seal expected = makeSeal(key, record);
  if (sodium_memcmp(stored.data(), expected.data(), kSealMarkerLength) != 0)
    return SealVerdict::Absent;
  // This key's marker is there, so the record was hidden with a seal and ended before it.
  if (!sealFits(carrier.width(), carrier.height(), record.length())) return SealVerdict::Broken;
  static_assert(kSealTagLength == crypto_verify_16_BYTES);
  const bool tagRight =
      crypto_verify_16(stored.data() + kSealMarkerLength, expected.data() + kSealMarkerLength) == 0;
  return tagRight ? SealVerdict::Verified : SealVerdict::Broken;
}

}  // namespace velmoor::carrier
