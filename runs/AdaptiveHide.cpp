// SPDX-License-Identifier: GPL-3.0-or-later
// The hide run's keyed layouts: the message always travels as an envelope, keyed into the
// picture's colour values, or a JPEG photograph's coefficients, by the key picture (and the
// passphrase that seals the envelope).
#include <new>
#include <stdexcept>

#include "adaptive/LayoutKeys.h"
#include "adaptive/PixelCover.h"
#include "adaptive/jpeg/CoefficientCover.h"
#include "carrier/RandomBits.h"
#include "keying/SealKey.h"
#include "runs/HideSession.h"
#include "runs/Messages.h"
#include "runs/StepProgress.h"

namespace velmoor::runs {

Outcome HideSession::hideAdaptive(const std::filesystem::path& messagePath) {
  lastHidden_.reset();
  // The adaptive layout always has an envelope to hide.
  const EnvelopeRequest request = *envelopeFor(messagePath);
  try {
    Outcome outcome = Outcome::Refused;
    const auto room = static_cast<std::uint64_t>(std::max(capacityBytes_, 0));
    std::optional<std::vector<std::uint8_t>> message = sealEnvelopeMessage(request, room, outcome);
    if (!message) return outcome;
    beginLongStep(view_, LongStep::Enciphering);
    const std::span<const std::uint8_t> passphrase =
        packedPassphrase_ ? packedPassphrase_->bytes() : std::span<const std::uint8_t>();
    const adaptive::LayoutKeys keys =
        adaptive::deriveLayoutKeys(keying::deriveSealKey(*keySlot_.picture), passphrase);
    packedPassphrase_.reset();
    carrier::SystemRandomBits coins;
    if (jpegCarrier_)
      adaptive::jpeg::hideInCoefficients(*jpegCarrier_, keys, *message, coins, jpegCover_);
    else
      adaptive::hideInPixels(*carrier_, keys, *message, coins);
    lastHidden_ =
        HiddenMessage{message->size(), std::string(envelope::kEnvelopeExtension),     false, {},
                      packed_,         jpegCarrier_ ? Layout::Jpeg : Layout::Adaptive};
    if (jpegCarrier_) lastHidden_->jpegCosts = jpegCover_.costs;
  } catch (const std::bad_alloc&) {
    return refuseRun(FailureKind::NoMemory, text::kMemoryError, {}, Severity::Critical);
  } catch (const std::range_error&) {  // a coefficient the code needs may not move
    return refuseRun(FailureKind::TooLarge, text::kTooLarge,
                     reasonAbout(originalPath_, text::kJpegCoefficientStuck));
  } catch (const std::runtime_error&) {  // scrypt found no memory for the layout's key
    return refuseRun(FailureKind::NoMemory, text::kMemoryError, {}, Severity::Critical);
  }
  view_.setStatus(text::kWelcome);
  showBox(view_, text::kMessageWritten, false);
  return jpegCarrier_ ? saveJpegCarrier(messagePath) : saveCarrier(messagePath);
}

}  // namespace velmoor::runs
