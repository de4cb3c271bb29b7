// SPDX-License-Identifier: GPL-3.0-or-later
// The extract run's envelope steps: a hidden file stored as "age" is opened with the key
// picture's identity or a passphrase, and its files are restored into a folder, listed, or
// passed on as one file.
#include <sodium.h>

#include <new>

#include "cipher/Cipher.h"
#include "envelope/MemberName.h"
#include "runs/ExtractSession.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

namespace {

// Plaintext leaves memory as it came: wiped.
struct WipedOnExit {
  // Held by reference, so the buffer must be declared before its guard: the guard is then
  // destroyed first, while the bytes still exist. It wipes what the vector holds at that moment,
  // including bytes moved into it after the guard was made.
  std::vector<std::uint8_t>& bytes;
  ~WipedOnExit() {
    // The compiler may drop a plain memset on memory that is about to be freed; sodium_memzero is
    // made not to be dropped. An empty vector may have a null data pointer, so it is skipped.
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

}  // namespace

// Collects the pieces plainBody puts out into one buffer. For a classic record this uses up the
// key stream for the body, so callers must pass the result on instead of deciphering the record
// again.
std::optional<std::vector<std::uint8_t>> ExtractSession::decipherWhole(const HiddenRecord& record) {
  std::vector<std::uint8_t> message;
  try {
    // Room for the whole body is taken before any deciphering, so running out of memory here is
    // reported while the key stream still stands at the start of the body.
    message.reserve(record.body.size());
  } catch (const std::bad_alloc&) {
    notice(FailureKind::NoMemory, text::kMemoryError, {}, Severity::Critical);
    return std::nullopt;
  }
  plainBody(record, [&](std::span<const std::uint8_t> plain) {
    message.insert(message.end(), plain.begin(), plain.end());
  });
  return message;
}

// Leaves `message` empty when the extension is another one or memory ran out, and filled when the
// body was deciphered, even if it then proves to be no age file. placeEnvelope tells these cases
// apart by that.
std::optional<EnvelopeLock> ExtractSession::readEnvelopeLock(const HiddenRecord& record,
                                                             std::vector<std::uint8_t>& message) {
  // Checked first, so a file with any other extension is not deciphered here and can still be
  // streamed to its output.
  if (record.extension != envelope::kEnvelopeExtension) return std::nullopt;
  auto deciphered = decipherWhole(record);
  if (!deciphered) return std::nullopt;
  message = std::move(*deciphered);
  const std::optional<EnvelopeLock> lock = envelopeLock(message);
  if (lastRecord_) lastRecord_->envelope = lock;
  return lock;
}

// Turns the four results of openHiddenEnvelope into an opened envelope or one reason. Only a
// refusal is reported here; for the other two reasons the caller decides whether they are a
// failure, since extraction may write the sealed file and a listing cannot.
std::variant<envelope::OpenedEnvelope, ExtractSession::LeftClosed>
ExtractSession::openEnvelopeMessage(std::span<const std::uint8_t> message, EnvelopeLock lock) {
  // The passphrase that keyed the layout search, when there is one, is offered for the envelope as
  // well.
  auto opened = openHiddenEnvelope(view_, message, lock, *keySlot_.picture,
                                   layoutPassphrase_ ? &*layoutPassphrase_ : nullptr);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened)) return std::move(*envelope);
  if (auto* refused = std::get_if<EnvelopeRefusal>(&opened)) {
    noticeRefusal(*refused);
    return LeftClosed::Refused;
  }
  if (std::holds_alternative<PassphraseDeclined>(opened)) return LeftClosed::NoPassphrase;
  // The header alone suggested another lock; the attempt to open it settled the matter, so the
  // recorded fact is corrected.
  if (lastRecord_) lastRecord_->envelope = EnvelopeLock::Other;
  return LeftClosed::ForOthers;
}

// The refused case adds no notice, as openEnvelopeMessage has given one. Without a passphrase, the
// notice appears only when the sealed file is not going to be written.
bool ExtractSession::keepsSealed(LeftClosed why) {
  switch (why) {
    case LeftClosed::ForOthers:
      // Hidden before envelopes existed, or for someone else: it leaves as it came in.
      view_.note(text::kAgeFileForOthers);
      return true;
    case LeftClosed::NoPassphrase:
      if (envelopeHandling_ == EnvelopeHandling::OpenOrKeepSealed) return true;
      notice(FailureKind::NoPassphrase, text::kPassphraseNeeded);
      return false;
    case LeftClosed::Refused:
      break;
  }
  return false;
}

// Nothing as a result means the body has not been used and the caller must write it. Once
// `message` is filled, each path below ends in true or false, so the caller does not decipher a
// second time.
std::optional<bool> ExtractSession::placeEnvelope(const HiddenRecord& record) {
  if (envelopeHandling_ == EnvelopeHandling::Raw) return std::nullopt;
  std::vector<std::uint8_t> message;
  WipedOnExit wiped{message};
  const std::optional<EnvelopeLock> lock = readEnvelopeLock(record, message);
  // No memory to tell: written as it is, deciphered on the way.
  if (!lock && message.empty()) return std::nullopt;
  // The key stream has moved past the body: what is written as it is, is what was deciphered.
  if (!lock) return writeRecordBody(record, &message);
  auto opened = openEnvelopeMessage(message, *lock);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened))
    return placeOpenedEnvelope(*envelope);
  if (!keepsSealed(std::get<LeftClosed>(opened))) return false;
  return writeRecordBody(record, &message);
}

// Takes one of three ways out: the front end's sink gets a single file, plain bytes go to one
// output file, and an archive is restored into a folder. Missing selected names are refused before
// the user is asked where to write.
bool ExtractSession::placeOpenedEnvelope(const envelope::OpenedEnvelope& opened) {
  const bool files = opened.holdsArchive();
  if (!files) view_.note(text::kEnvelopeHoldsNoArchive);
  if (!selected_.empty() && !selectionFound(opened)) return false;
  // Plain bytes another tool sealed are one file without a name of its own: written as chosen.
  const auto chosen = view_.chooseFile(
      files ? FileDialogRequest{FilePurpose::RestoreFolder, true, " Restore The Hidden Files In ",
                                "", "", "", "", true}
            : FileDialogRequest{FilePurpose::SaveExtracted, true, " Save The Extracted File At ",
                                kExtractedFilter, "", ""});
  if (!chosen) {
    cancelled_ = true;
    return false;
  }
  extractedPath_ = *chosen;
  if (ExtractedFileSink* sink = view_.extractedFileSink()) {
    std::vector<std::uint8_t> file;
    WipedOnExit wiped{file};
    std::string name;
    // The pieces are gathered in memory and the sink is called only after the last one came
    // without a problem, so a damaged envelope hands nothing over.
    const auto problem = envelope::writeSelectedFile(
        opened, selected_,
        [&](std::span<const std::uint8_t> piece) {
          file.insert(file.end(), piece.begin(), piece.end());
          return true;
        },
        name);
    if (problem) {
      noticeRefusal(envelopeRefusal(*problem));
      return false;
    }
    if (!sink->take(file, {{}, true, name})) {
      notice(FailureKind::Io, text::kProblemWriting, sink->error(), Severity::Critical);
      return false;
    }
    written_ = file.size();
    return true;
  }
  if (!files) {
    OutputFile writer(view_, extractedPath_, keySlot_.path);
    // Stops at the first step that fails; the writer's error and failure kind below then describe
    // that step.
    if (writer.open() && writer.write(opened.plaintext()) && writer.commit()) {
      written_ = opened.plaintext().size();
      return true;
    }
    const std::string why = writer.error();
    notice(writer.failureKind(), text::kProblemWriting,
           why.empty() ? "" : reasonAbout(extractedPath_, why), Severity::Critical);
    return false;
  }
  // The key picture and the picture being read are named as protected files, each with the text
  // that says why, because a member's stored name could lead to either of them inside the chosen
  // folder.
  auto restored = envelope::restoreEnvelope(
      opened, extractedPath_,
      {.replaceExisting = view_.replacesRestoredFiles(),
       .only = selected_,
       .protectedFiles = {{keySlot_.path, std::string(text::kIsTheKeyPicture)},
                          {carrierPath_, std::string(text::kIsThePictureRead)}}});
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&restored)) {
    noticeRefusal(envelopeRefusal(*problem));
    return false;
  }
  restored_ = std::move(std::get<envelope::RestoreReport>(restored));
  written_ = restored_->bytes;
  // Member names come from inside the envelope and may hold any characters, so they are shown in
  // escaped form.
  for (const std::string& name : restored_->names) view_.note(envelope::escapedName(name));
  return true;
}

// Without an archive the variant holds its first alternative, an empty member list, so every
// selected name counts as missing.
bool ExtractSession::selectionFound(const envelope::OpenedEnvelope& opened) {
  // Plain bytes hold no member of any name.
  auto members =
      opened.holdsArchive()
          ? envelope::listEnvelope(opened)
          : std::variant<std::vector<envelope::ArchiveMember>, envelope::EnvelopeProblem>{};
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&members)) {
    noticeRefusal(envelopeRefusal(*problem));
    return false;
  }
  const std::vector<std::string> missing =
      envelope::namesNotFound(std::get<std::vector<envelope::ArchiveMember>>(members), selected_);
  if (missing.empty()) return true;
  std::string names;
  // Builds a quoted list: for a and b missing, the first pass gives "a" and the second adds a
  // comma, giving "a", "b".
  for (const std::string& name : missing) names += (names.empty() ? "\"" : ", \"") + name + "\"";
  notice(FailureKind::NoSuchMember, text::kNoSuchMember, std::string(text::kNotInEnvelope) + names);
  return false;
}

// Earlier results are cleared before the first check, so a refused listing does not leave the last
// picture's files on show.
Outcome ExtractSession::listHiddenFiles() {
  sealVerdict_.reset();
  lastRecord_.reset();
  listed_.clear();
  envelopeListed_ = false;
  if (!readyToRead()) return Outcome::Refused;
  const std::optional<HiddenRecord> record = readRecord();
  if (!record) return Outcome::Refused;
  // Judged before the body is deciphered, and without asking ignoreBrokenSeal_.
  if (record->seal == carrier::SealVerdict::Broken) {
    notice(FailureKind::Damaged, text::kSealBroken);
    return Outcome::Refused;
  }
  std::vector<std::uint8_t> message;
  WipedOnExit wiped{message};
  const std::optional<EnvelopeLock> lock = readEnvelopeLock(*record, message);
  if (!lock) {
    notice(FailureKind::NotEnvelope, text::kNotAnEnvelope);
    return Outcome::Refused;
  }
  auto opened = openEnvelopeMessage(message, *lock);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened))
    return listOpenedEnvelope(*envelope) ? Outcome::Done : Outcome::Refused;
  // A listing has nothing to write instead.
  const LeftClosed why = std::get<LeftClosed>(opened);
  if (why == LeftClosed::NoPassphrase) notice(FailureKind::NoPassphrase, text::kPassphraseNeeded);
  if (why == LeftClosed::ForOthers) notice(FailureKind::OtherRecipient, text::kEnvelopeForOtherKey);
  return Outcome::Refused;
}

// The lock is read before the seal is judged, so the record's facts name what opens the envelope
// even when the broken seal then refuses it.
bool ExtractSession::inspectEnvelope(const HiddenRecord& record) {
  std::vector<std::uint8_t> message;
  WipedOnExit wiped{message};
  const std::optional<EnvelopeLock> lock = readEnvelopeLock(record, message);
  if (record.seal == carrier::SealVerdict::Broken) {
    notice(FailureKind::Damaged, text::kSealBroken, {}, Severity::Critical);
    return false;
  }
  // Nothing to open: extraction would write such a file as it is stored, so the answer is true.
  if (!lock || envelopeHandling_ == EnvelopeHandling::Raw) return true;
  auto opened = openEnvelopeMessage(message, *lock);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened))
    return listOpenedEnvelope(*envelope);
  return keepsSealed(std::get<LeftClosed>(opened));
}

bool ExtractSession::listOpenedEnvelope(const envelope::OpenedEnvelope& opened) {
  if (!opened.holdsArchive()) {
    // Bytes that are no archive are listed as one member with an empty name and their full size:
    // 1200 bytes give one entry of size 1200.
    listed_.push_back({.name = "", .size = opened.plaintext().size()});
    envelopeListed_ = true;
    return true;
  }
  auto members = envelope::listEnvelope(opened);
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&members)) {
    noticeRefusal(envelopeRefusal(*problem, EnvelopeStep::Listing));
    return false;
  }
  listed_ = std::move(std::get<std::vector<envelope::ArchiveMember>>(members));
  envelopeListed_ = true;
  return true;
}

}  // namespace velmoor::runs
