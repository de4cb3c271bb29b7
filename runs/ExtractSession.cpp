#include "runs/ExtractSession.h"

#include <array>
#include <new>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"
#include "cipher/Cipher.h"
#include "runs/KeyPicture.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

namespace {

// Reads one head group out of the carrier and deciphers it as one unit.
void readHeadGroup(const image::Image& picture, keying::KeyMaterial& key, carrier::ByteRange group,
                   std::span<std::uint8_t> plain) {
  std::array<std::uint8_t, carrier::kRecordHeadLength> ciphertext;
  const auto unit = std::span(ciphertext).first(group.count);
  carrier::ReadCarrierBytes(picture, static_cast<std::uint32_t>(group.first), unit);
  cipher::DecipherUnit(unit, plain, key);
}

}  // namespace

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
  carrier_ = loadChosenPicture(*path, stegFormatForExtension(fileExtension(*path))).image;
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
  return loadKeyPicture(view_, {text::kSelectKeyPromptExtract, true}, key_, keyImage_, keyReady_);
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
  beginLongStep(view_, LongStep::Extracting);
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
  const std::optional<RecordHead> head = readRecordHead();
  return head && writeRecordBody(*head);
}

std::optional<ExtractSession::RecordHead> ExtractSession::readRecordHead() {
  // The signature decides whether anything else happens at all.
  std::array<std::uint8_t, carrier::kSignatureBytes.count> signature;
  readHeadGroup(*carrier_, key_, carrier::kSignatureBytes, signature);
  if (!carrier::CheckSignature(signature)) {
    notice(text::kNoMessageOrWrongKey);
    return std::nullopt;
  }
  std::array<std::uint8_t, carrier::kExtensionBytes.count> extension;
  readHeadGroup(*carrier_, key_, carrier::kExtensionBytes, extension);
  std::array<std::uint8_t, carrier::kLengthBytes.count> length;
  readHeadGroup(*carrier_, key_, carrier::kLengthBytes, length);
  RecordHead head{carrier::extensionFromHead(extension), carrier::lengthFromHead(length)};

  // A head that passed the signature can still be unusable; refuse before asking anything.
  if (!isSafeExtension(head.extension)) {
    notice(text::kUnsafeExtension);
    return std::nullopt;
  }
  if (head.length < 0 ||
      head.length >= carrier::ComputeCapacity(carrier_->width(), carrier_->height())) {
    notice(text::kLengthDoesNotFit);
    return std::nullopt;
  }
  return head;
}

bool ExtractSession::writeRecordBody(const RecordHead& head) {
  const auto chosen = view_.chooseFile(
      {FilePurpose::SaveExtracted, true, " Save The Extracted File At ", kExtractedFilter, "", ""});
  if (!chosen) return false;
  extractedPath_ = chosen->string() + "." + head.extension;
  OutputFile writer(view_, extractedPath_);
  if (!writer.open()) {
    notice(text::kProblemWriting);
    return false;
  }
  std::vector<std::uint8_t> body;
  try {
    body.resize(static_cast<std::size_t>(head.length));
  } catch (const std::bad_alloc&) {
    notice(text::kMemoryError);
    return false;
  }
  carrier::ReadCarrierBytes(*carrier_, static_cast<std::uint32_t>(carrier::kRecordHeadLength),
                            body);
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
