#include "carrier/Seal.h"

#include <sodium.h>

#include "carrier/CarrierLayout.h"
#include "keying/Sodium.h"

namespace velmoor::carrier {

namespace {

class KeyedBlake2b {
 public:
  KeyedBlake2b(const keying::SealKey& key, std::size_t digestLength, std::string_view domain)
      : digestLength_(digestLength) {
    keying::requireSodium();
    crypto_generichash_init(&state_, key.bytes.data(), key.bytes.size(), digestLength);
    add(std::span(reinterpret_cast<const std::uint8_t*>(domain.data()), domain.size()));
  }
  void add(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
  }
  void finishInto(std::span<std::uint8_t> out) {
    crypto_generichash_final(&state_, out.data(), digestLength_);
  }

 private:
  crypto_generichash_state state_{};
  std::size_t digestLength_;
};

std::uint64_t sealFirstByte(const image::Image& carrier) {
  return 3 * (usableGroupCount(carrier.width(), carrier.height()) - kSealGroups);
}

}  // namespace

StoredRecord StoredRecord::of(std::span<const std::uint8_t> ciphertext) {
  return {ciphertext.first<kSealedHeadLength>(), ciphertext.subspan(kRecordHeadLength)};
}

bool sealFits(std::uint32_t width, std::uint32_t height, std::uint64_t recordLength) {
  const std::uint64_t usable = usableGroupCount(width, height);
  return usable >= kSealGroups && (recordLength + 2) / 3 <= usable - kSealGroups;
}

Seal makeSeal(const keying::SealKey& key, const StoredRecord& record) {
  Seal seal;
  const std::span<std::uint8_t> marker = std::span(seal).first<kSealMarkerLength>();
  const std::span<std::uint8_t> tag = std::span(seal).last<kSealTagLength>();

  KeyedBlake2b(key, kSealMarkerLength, kSealMarkerDomain).finishInto(marker);

  KeyedBlake2b tagHash(key, kSealTagLength, kSealTagDomain);
  std::array<std::uint8_t, 8> length;
  for (std::size_t i = 0; i < length.size(); ++i)
    length[i] = static_cast<std::uint8_t>(record.length() >> (8 * i));
  tagHash.add(length);
  tagHash.add(record.head);
  tagHash.add(record.body);
  tagHash.finishInto(tag);
  return seal;
}

bool writeSeal(image::Image& carrier, const keying::SealKey& key, const StoredRecord& record) {
  if (!sealFits(carrier.width(), carrier.height(), record.length())) return false;
  writeCarrierBytes(carrier, sealFirstByte(carrier), makeSeal(key, record));
  return true;
}

SealVerdict checkSeal(const image::Image& carrier, const keying::SealKey& key,
                      const StoredRecord& record) {
  // A record that reaches the seal's place was hidden without one; whatever lies there is its own.
  if (!sealFits(carrier.width(), carrier.height(), record.length())) return SealVerdict::Absent;
  Seal stored;
  ReadCarrierBytes(carrier, sealFirstByte(carrier), stored);
  const Seal expected = makeSeal(key, record);
  if (sodium_memcmp(stored.data(), expected.data(), kSealMarkerLength) != 0)
    return SealVerdict::Absent;
  static_assert(kSealTagLength == crypto_verify_16_BYTES);
  return crypto_verify_16(stored.data() + kSealMarkerLength, expected.data() + kSealMarkerLength) ==
                 0
             ? SealVerdict::Verified
             : SealVerdict::Broken;
}

}  // namespace velmoor::carrier
