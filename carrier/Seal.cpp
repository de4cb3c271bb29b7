// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/Seal.h"

#include <sodium.h>

#include <algorithm>

#include "carrier/CarrierLayout.h"
#include "keying/Blake2b.h"

namespace velmoor::carrier {

namespace {

std::uint64_t sealFirstByte(const image::Image& carrier) {
  return 3 * (usableGroupCount(carrier.width(), carrier.height()) - kSealGroups);
}

using Marker = std::array<std::uint8_t, kSealMarkerLength>;

Marker markerOf(const keying::SealKey& key) {
  Marker marker;
  keying::Blake2b markerHash(kSealMarkerLength, key.bytes);
  markerHash.add(kSealMarkerDomain);
  markerHash.finish(marker);
  return marker;
}

bool holdsMarker(const image::Image& carrier, const keying::SealKey& key) {
  Marker stored;
  ReadCarrierBytes(carrier, sealFirstByte(carrier), stored);
  const Marker expected = markerOf(key);
  return sodium_memcmp(stored.data(), expected.data(), kSealMarkerLength) == 0;
}

// A record with no room for a seal reaches into the seal's place but may leave the end of it as
// an earlier hide with the same key wrote it: a sealed picture used again as a carrier. Should
// what is there still read as this key's marker, the new record would be refused as damaged, so
// one lowest bit past the record's end is changed. Nowhere else does a hide without a seal write
// outside its record.
void breakLeftoverMarker(image::Image& carrier, const keying::SealKey& key,
                         std::uint64_t recordLength, LowBitWriter& writer) {
  if (usableGroupCount(carrier.width(), carrier.height()) < kSealGroups) return;
  const std::uint64_t lastMarkerByte = sealFirstByte(carrier) + kSealMarkerLength - 1;
  if (recordLength > lastMarkerByte || !holdsMarker(carrier, key)) return;
  std::array<std::uint8_t, 1> changed;
  ReadCarrierBytes(carrier, lastMarkerByte, changed);
  changed[0] ^= 1;
  writeCarrierBytes(carrier, lastMarkerByte, changed, writer);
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

  const Marker markerBytes = markerOf(key);
  std::copy(markerBytes.begin(), markerBytes.end(), marker.begin());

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
  if (!sealFits(carrier.width(), carrier.height(), record.length())) {
    breakLeftoverMarker(carrier, key, record.length(), writer);
    return false;
  }
  writeCarrierBytes(carrier, sealFirstByte(carrier), makeSeal(key, record), writer);
  return true;
}

SealVerdict checkSeal(const image::Image& carrier, const keying::SealKey& key,
                      const StoredRecord& record) {
  if (usableGroupCount(carrier.width(), carrier.height()) < kSealGroups) return SealVerdict::Absent;
  // The marker first, whatever the length says: a damaged length can make the record seem to
  // run into the seal's place, and must not make a sealed picture read as one without a seal.
  if (!holdsMarker(carrier, key)) return SealVerdict::Absent;
  // This key's marker is there, so the record was hidden with a seal and ended before it.
  if (!sealFits(carrier.width(), carrier.height(), record.length())) return SealVerdict::Broken;
  Seal stored;
  ReadCarrierBytes(carrier, sealFirstByte(carrier), stored);
  const Seal expected = makeSeal(key, record);
  static_assert(kSealTagLength == crypto_verify_16_BYTES);
  const bool tagRight =
      crypto_verify_16(stored.data() + kSealMarkerLength, expected.data() + kSealMarkerLength) == 0;
  return tagRight ? SealVerdict::Verified : SealVerdict::Broken;
}

}  // namespace velmoor::carrier
