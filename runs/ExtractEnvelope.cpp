// SPDX-License-Identifier: GPL-3.0-or-later
// The extract run's envelope steps: a hidden file stored as "age" is opened with the key
// picture's identity or a passphrase, and its files are restored into a folder, listed, or
// passed on as one file.
#include <sodium.h>

#include <new>

#include "cipher/Cipher.h"
#include "runs/ExtractSession.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

namespace {

// Plaintext leaves memory as it came: wiped.
struct WipedOnExit {
  std::vector<std::uint8_t>& bytes;
  ~WipedOnExit() {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ExtractSession::decipherWhole(const HiddenRecord& record) {
  std::vector<std::uint8_t> message;
  try {
    message.reserve(record.body.size());
  } catch (const std::bad_alloc&) {
    notice(text::kMemoryError, {}, Severity::Critical);
    return std::nullopt;
  }
  cipher::DecipherBody(record.body, key_, [&](std::span<const std::uint8_t> plain) {
    message.insert(message.end(), plain.begin(), plain.end());
  });
  return message;
}

std::optional<EnvelopeLock> ExtractSession::readEnvelopeLock(const HiddenRecord& record,
                                                             std::vector<std::uint8_t>& message) {
  if (record.extension != envelope::kEnvelopeExtension) return std::nullopt;
  auto deciphered = decipherWhole(record);
  if (!deciphered) return std::nullopt;
  message = std::move(*deciphered);
  const std::optional<EnvelopeLock> lock = envelopeLock(message);
  if (lastRecord_) lastRecord_->envelope = lock;
  return lock;
}

std::optional<envelope::OpenedEnvelope> ExtractSession::openEnvelopeMessage(
    std::span<const std::uint8_t> message, EnvelopeLock lock, bool& declined) {
  declined = false;
  auto opened = openHiddenEnvelope(view_, message, lock, *keySlot_.picture);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened)) return std::move(*envelope);
  if (auto* refused = std::get_if<EnvelopeRefusal>(&opened))
    notice(refused->text, std::move(refused->reason), refused->severity);
  else
    declined = true;
  return std::nullopt;
}

std::optional<bool> ExtractSession::placeEnvelope(const HiddenRecord& record) {
  if (envelopeHandling_ == EnvelopeHandling::Raw) return std::nullopt;
  std::vector<std::uint8_t> message;
  WipedOnExit wiped{message};
  const std::optional<EnvelopeLock> lock = readEnvelopeLock(record, message);
  // No memory to tell: written as it is, deciphered on the way.
  if (!lock && message.empty()) return std::nullopt;
  // The key stream has moved past the body: what is written as it is, is what was deciphered.
  if (!lock) return writeRecordBody(record, &message);
  bool declined = false;
  const std::optional<envelope::OpenedEnvelope> opened =
      openEnvelopeMessage(message, *lock, declined);
  if (opened) return placeOpenedEnvelope(*opened);
  if (!declined) return false;
  if (envelopeHandling_ == EnvelopeHandling::OpenOrKeepSealed)
    return writeRecordBody(record, &message);
  notice(text::kPassphraseNeeded);
  return false;
}

bool ExtractSession::placeOpenedEnvelope(const envelope::OpenedEnvelope& opened) {
  const bool files = opened.holdsArchive();
  // Plain bytes another tool sealed are one file without a name of its own: written as chosen.
  const auto chosen = view_.chooseFile(
      files ? FileDialogRequest{FilePurpose::RestoreFolder, true, " Restore The Hidden Files In ",
                                "", "", "", "", true}
            : FileDialogRequest{FilePurpose::SaveExtracted, true, " Save The Extracted File At ",
                                kExtractedFilter, "", ""});
  if (!chosen) return false;
  extractedPath_ = *chosen;
  if (ExtractedFileSink* sink = view_.extractedFileSink()) {
    std::vector<std::uint8_t> file;
    WipedOnExit wiped{file};
    const auto problem =
        envelope::writeSingleFile(opened, [&](std::span<const std::uint8_t> piece) {
          file.insert(file.end(), piece.begin(), piece.end());
          return true;
        });
    if (problem) {
      const EnvelopeRefusal refused = envelopeRefusal(*problem);
      notice(refused.text, refused.reason, refused.severity);
      return false;
    }
    if (sink->take(file, "")) return true;
    notice(text::kProblemWriting, sink->error(), Severity::Critical);
    return false;
  }
  if (!files) {
    OutputFile writer(view_, extractedPath_, keySlot_.path);
    if (writer.open() && writer.write(opened.plaintext()) && writer.commit()) return true;
    const std::string why = writer.error();
    notice(text::kProblemWriting, why.empty() ? "" : reasonAbout(extractedPath_, why),
           Severity::Critical);
    return false;
  }
  auto restored = envelope::restoreEnvelope(
      opened, extractedPath_,
      {.replaceExisting = view_.replacesRestoredFiles(),
       .protectedFiles = {{keySlot_.path, std::string(text::kIsTheKeyPicture)},
                          {carrierPath_, std::string(text::kIsThePictureRead)}}});
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&restored)) {
    const EnvelopeRefusal refused = envelopeRefusal(*problem);
    notice(refused.text, refused.reason, refused.severity);
    return false;
  }
  restored_ = std::move(std::get<envelope::RestoreReport>(restored));
  for (const std::string& name : restored_->names) view_.note(name);
  return true;
}

Outcome ExtractSession::listHiddenFiles() {
  sealVerdict_.reset();
  lastRecord_.reset();
  listed_.clear();
  if (!readyToRead()) return Outcome::Refused;
  const std::optional<HiddenRecord> record = readRecord();
  if (!record) return Outcome::Refused;
  if (record->seal == carrier::SealVerdict::Broken) {
    notice(text::kSealBroken);
    return Outcome::Refused;
  }
  std::vector<std::uint8_t> message;
  WipedOnExit wiped{message};
  const std::optional<EnvelopeLock> lock = readEnvelopeLock(*record, message);
  if (!lock) {
    notice(text::kNotAnEnvelope);
    return Outcome::Refused;
  }
  bool declined = false;
  const std::optional<envelope::OpenedEnvelope> opened =
      openEnvelopeMessage(message, *lock, declined);
  if (!opened) {
    if (declined) notice(text::kPassphraseNeeded);
    return Outcome::Refused;
  }
  if (!opened->holdsArchive()) {
    listed_.push_back({.name = "", .size = opened->plaintext().size()});
    return Outcome::Done;
  }
  auto members = envelope::listEnvelope(*opened);
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&members)) {
    const EnvelopeRefusal refused = envelopeRefusal(*problem);
    notice(refused.text, refused.reason, refused.severity);
    return Outcome::Refused;
  }
  listed_ = std::move(std::get<std::vector<envelope::ArchiveMember>>(members));
  return Outcome::Done;
}

}  // namespace velmoor::runs
