// SPDX-License-Identifier: GPL-3.0-or-later
// The extract run's keyed layouts: the adaptive layout, looked for when the picture holds no
// classic record for the key picture, or in a JPEG file the jpeg layout alone; keyed by the key
// picture and, when the user gave one, the passphrase.
#include <new>
#include <stdexcept>

#include "adaptive/LayoutKeys.h"
#include "adaptive/PixelCover.h"
#include "adaptive/jpeg/CoefficientCover.h"
#include "cipher/Cipher.h"
#include "keying/SealKey.h"
#include "runs/ExtractSession.h"

namespace velmoor::runs {

std::optional<HiddenRecord> ExtractSession::readAdaptiveLayout(bool orWithoutIt) {
  const std::span<const std::uint8_t> passphrase =
      layoutPassphrase_ ? layoutPassphrase_->bytes() : std::span<const std::uint8_t>();
  const bool jpeg = carrier_->sourceFormat() == image::FormatCode::Jpeg;
  std::optional<std::vector<std::uint8_t>> envelope;
  try {
    std::optional<image::JpegCoefficients> coefficients;
    if (jpeg) {
      image::CoefficientsResult read = image::loadJpegCoefficients(carrierPath_);
      if (!read.coefficients) return std::nullopt;
      coefficients = std::move(read.coefficients);
    }
    const auto readWith = [&](const adaptive::LayoutKeys& keys) {
      return coefficients ? adaptive::jpeg::readFromCoefficients(*coefficients, keys)
                          : adaptive::readFromPixels(*carrier_, keys);
    };
    const auto sealKey = keying::deriveSealKey(*keySlot_.picture);
    envelope = readWith(adaptive::deriveLayoutKeys(sealKey, passphrase));
    if (!envelope && !passphrase.empty() && orWithoutIt)
      envelope = readWith(adaptive::deriveLayoutKeys(sealKey, {}));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::runtime_error&) {  // scrypt found no memory
    return std::nullopt;
  }
  if (!envelope) return std::nullopt;
  HiddenRecord record{std::string(envelope::kEnvelopeExtension),
                      static_cast<std::int32_t>(envelope->size()), std::move(*envelope),
                      carrier::SealVerdict::Absent, true};
  sealVerdict_ = record.seal;
  lastRecord_ = RecordFacts{record.extension, record.length, std::nullopt,
                            jpeg ? Layout::Jpeg : Layout::Adaptive};
  return record;
}

void ExtractSession::plainBody(const HiddenRecord& record,
                               const std::function<void(std::span<const std::uint8_t>)>& output) {
  if (record.adaptive)
    output(record.body);
  else
    cipher::DecipherBody(record.body, key_, output);
}

}  // namespace velmoor::runs
