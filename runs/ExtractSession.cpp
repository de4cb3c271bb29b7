#include "runs/ExtractSession.h"

#include <array>
#include <new>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "cipher/Cipher.h"
#include "image/Files.h"
#include "runs/KeyPicture.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

bool isSafeExtension(std::string_view extension) {
  for (const char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void ExtractSession::notice(std::string_view text) {
  view_.showMessage({MessageStyle::PlainNotice, std::string(text), true});
}

Outcome ExtractSession::loadStegImage() {
  view_.setStatus(text::kSelectStegPrompt);
  const auto path = view_.chooseFile(
      {FilePurpose::StegImage, false, " Open Image With Hidden Message ", kStegFilter, "bmp", ""});
  if (!path) {
    view_.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  carrier_.reset();
  carrier_ = loadChosenPicture(*path, stegFormatForExtension(fileExtension(*path)));
  view_.setStatus(text::kWelcome);
  if (!carrier_) {
    carrierReady_ = false;  // the previous picture is gone with the failed reload
    showBox(view_, text::kCannotLoad);
    return Outcome::Refused;
  }
  if (!carrier_->isGrayScale()) carrier_->promoteToTruecolour();
  if (!view_.drawCarrier(*carrier_)) return Outcome::Refused;
  view_.showCarrierCaption();
  if (carrier_->width() < carrier::kMinimumCarrierWidth) {
    showBox(view_, text::kNoHiddenMessage);
    carrierReady_ = false;
    carrier_.reset();
    return Outcome::Refused;
  }
  carrierReady_ = true;
  view_.showCarrierPath(*path);
  return Outcome::Done;
}

Outcome ExtractSession::loadKeyImage() {
  const KeyPictureStep step{text::kSelectKeyPromptExtract, true,
                            [this](const image::Image& p) { return view_.drawKey(p); },
                            [this](const std::filesystem::path& p) { view_.showKeyPath(p); }};
  return loadKeyPicture(view_, step, key_, keyImage_, keyReady_);
}

Outcome ExtractSession::extractMessageFile() {
  if (!carrierReady_ || !carrier_) {
    showBox(view_, text::kSelectSteg);
    return Outcome::Refused;
  }
  if (!keyReady_ || !keyImage_) {
    showBox(view_, text::kSelectKey);
    return Outcome::Refused;
  }
  if (!key_.RebuildKeyMaterial()) {
    showBox(view_, text::kPoorKey);
    keyReady_ = false;
    return Outcome::Refused;
  }
  view_.setStatus(text::kExtractingPrompt);
  if (ExtractToFile()) {
    view_.showExtractedPath(extractedPath_);
    showBox(view_, std::string(text::kExtracted) + extractedPath_.string(), false);
    view_.setStatus(text::kWelcome);
    return Outcome::Done;
  }
  view_.setStatus(text::kWelcome);
  showBox(view_, text::kProblemExtracting);
  view_.setStatus(text::kWelcome);
  return Outcome::Refused;
}

bool ExtractSession::ExtractToFile() {
  // The head is read and deciphered piece by piece: the signature decides whether anything
  // else happens at all.
  std::array<std::uint8_t, 6> cipher6, signature;
  carrier::ReadCarrierBytes(*carrier_, 0, cipher6);
  cipher::DecipherUnit(cipher6, signature, key_);
  if (!carrier::CheckSignature(signature)) {
    notice(text::kNoMessageOrWrongKey);
    return false;
  }
  std::array<std::uint8_t, 4> cipher4, extensionGroup, lengthGroup;
  carrier::ReadCarrierBytes(*carrier_, 6, cipher4);
  cipher::DecipherUnit(cipher4, extensionGroup, key_);
  carrier::ReadCarrierBytes(*carrier_, 10, cipher4);
  cipher::DecipherUnit(cipher4, lengthGroup, key_);
  const std::string extension = carrier::extensionFromHead(extensionGroup);
  const std::int32_t length = carrier::lengthFromHead(lengthGroup);

  // A head that passed the signature can still be unusable; refuse before asking anything.
  if (!isSafeExtension(extension)) {
    notice(text::kUnsafeExtension);
    return false;
  }
  if (length < 0 || length >= carrier::ComputeCapacity(carrier_->width(), carrier_->height())) {
    notice(text::kLengthDoesNotFit);
    return false;
  }

  const auto chosen = view_.chooseFile(
      {FilePurpose::SaveExtracted, true, " Save The Extracted File At ", kExtractedFilter, "", ""});
  if (!chosen) return false;
  extractedPath_ = chosen->string() + "." + extension;
  if (std::filesystem::exists(extractedPath_) && !view_.mayReplace(extractedPath_)) {
    notice(text::kProblemWriting);
    return false;
  }
  image::AtomicFileWriter writer(extractedPath_);
  if (!writer.open()) {
    notice(text::kProblemWriting);
    return false;
  }
  std::vector<std::uint8_t> body;
  try {
    body.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    notice(text::kMemoryError);
    return false;
  }
  carrier::ReadCarrierBytes(*carrier_, static_cast<std::uint32_t>(cipher::kHeadLength), body);
  bool written = true;
  cipher::DecipherBody(body, key_, [&](std::span<const std::uint8_t> plain) {
    written = written && writer.write(plain);
  });
  if (!written || !writer.commit()) {
    notice(text::kProblemWriting);
    return false;
  }
  return true;
}

}  // namespace velmoor::runs
