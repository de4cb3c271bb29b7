// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/ExtractSession.h"

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"
#include "cipher/Cipher.h"
#include "image/FormatRegistry.h"
#include "keying/SealKey.h"
#include "runs/CarrierFacts.h"
#include "runs/KeyPicture.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"
#include "runs/StepProgress.h"

namespace velmoor::runs {

// Each call overwrites the weight and kind, so the closing box of extractMessageFile repeats the
// last notice given.
void ExtractSession::notice(FailureKind kind, std::string_view text, std::string reason,
                            Severity severity) {
  stoppedBy_ = severity;
  stoppedKind_ = kind;
  // The extraction has stopped: the status line no longer says it is under way.
  view_.setStatus(text::kWelcome);
  view_.showMessage(
      {MessageStyle::PlainNotice, std::string(text), true, std::move(reason), severity, kind});
}

void ExtractSession::noticeRefusal(const EnvelopeRefusal& refused) {
  notice(refused.kind, refused.text, refused.reason, refused.severity);
}

// Cancelling the dialog returns before the current picture is dropped, so it stays in use. Once a
// path is chosen the old picture is released before the new one is loaded, and a failed load
// leaves none.
Outcome ExtractSession::loadStegImage() {
  view_.setStatus(text::kSelectStegPrompt);
  const auto path = view_.chooseFile(
      {FilePurpose::StegImage, false, " Open Image With Hidden Message ", kStegFilter, "bmp", ""});
  if (!path) {
    view_.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  carrier_.reset();
  image::LoadResult loaded =
      loadChosenPicture(*path, stegFormatForExtension(image::extensionOf(*path)), &view_);
  view_.setStatus(text::kWelcome);
  if (!loaded.image) {
    carrierReady_ = false;  // the previous picture is gone with the failed reload
    showBox(view_, text::kCannotLoad, true, reasonAbout(*path, loaded.error), Severity::Warning,
            FailureKind::UnreadablePicture);
    return Outcome::Refused;
  }
  return adoptStegImage(std::move(*loaded.image), *path);
}

// The path and the ready flag are set only after the picture has been drawn and found large
// enough.
Outcome ExtractSession::adoptStegImage(image::Image picture, const std::filesystem::path& path) {
  carrier_ = std::move(picture);
  // Pictures that are not grey are brought to truecolour before their capacity is measured or a
  // record is read.
  if (!carrier_->isGrayScale()) carrier_->promoteToTruecolour();
  if (!view_.drawCarrier(*carrier_)) return Outcome::Refused;
  view_.showCarrierCaption();
  // Refused only when neither layout fits; room for one of them is enough.
  if (!carrierCapacity(*carrier_) && !adaptiveCarrierCapacity(*carrier_)) {
    showBox(view_, text::kNoHiddenMessage, true,
            reasonAbout(path, pixelCount(*carrier_) + std::string(text::kTooSmallForEither) +
                                  std::to_string(kNarrowestCarrier) +
                                  std::string(text::kPixelsWide) + ")"),
            Severity::Warning, FailureKind::NoHiddenFile);
    carrierReady_ = false;
    carrier_.reset();
    return Outcome::Refused;
  }
  carrierReady_ = true;
  carrierPath_ = path;
  view_.showCarrierPath(path);
  return Outcome::Done;
}

Outcome ExtractSession::loadKeyImage() {
  return loadKeyPicture(view_, {text::kSelectKeyPromptExtract, true}, key_, keySlot_);
}

// Asks for the hidden-message picture first, then the key picture, so the user is told of one lack
// at a time. Key material is rebuilt last, once per run, because deciphering a body moves the key
// stream on.
bool ExtractSession::readyToRead() {
  if (!carrierReady_ || !carrier_) {
    showBox(view_, text::kSelectSteg, true, {}, Severity::Warning, FailureKind::Usage);
    return false;
  }
  if (!keySlot_.ready || !keySlot_.picture) {
    showBox(view_, text::kSelectKey, true, {}, Severity::Warning, FailureKind::Usage);
    return false;
  }
  if (!key_.RebuildKeyMaterial()) {
    showBox(view_, text::kPoorKey, true, {}, Severity::Warning, FailureKind::KeyRefused);
    // A refused key picture no longer counts as ready, so the next attempt stops at the check
    // above and asks for a key picture.
    keySlot_.ready = false;
    return false;
  }
  return true;
}

// Resets what belongs to one run, lets ExtractToFile do the work, then reports. Notices during the
// run name the cause; the box at the end only closes the failure.
Outcome ExtractSession::extractMessageFile() {
  if (!readyToRead()) return Outcome::Refused;
  beginLongStep(view_, LongStep::Extracting);
  // A cancelled dialog gives no notice, so these values are what the closing box shows after a
  // plain cancel.
  stoppedBy_ = Severity::Warning;
  stoppedKind_ = FailureKind::Other;
  sealNote_ = {};
  cancelled_ = false;
  // Drops only a passphrase typed during an earlier extraction. One given through
  // findWithPassphrase stays for later runs.
  forgetAskedPassphrase();
  if (ExtractToFile()) {
    if (!sealNote_.empty()) view_.note(sealNote_);
    view_.showExtractedPath(extractedPath_);
    view_.setStatus(text::kWelcome);
    // Set only when an archive was restored into a folder; a single file leaves it empty and is
    // reported by its path.
    if (restored_) {
      const std::filesystem::path folder = restoredFolder();
      view_.showMessage({.text = std::string(text::kFilesRestored) + folder.string(),
                         .failure = false,
                         .folder = folder});
    } else {
      showBox(view_, std::string(text::kExtracted) + extractedPath_.string(), false);
    }
    return Outcome::Done;
  }
  view_.setStatus(text::kWelcome);
  // As heavy as what stopped it: a failure to write is critical, a refusal or a cancel is not.
  view_.showMessage({.text = std::string(text::kProblemExtracting),
                     .severity = stoppedBy_,
                     .kind = stoppedKind_,
                     .closesFailure = true,
                     .afterCancel = cancelled_});
  view_.setStatus(text::kWelcome);
  return cancelled_ ? Outcome::Cancelled : Outcome::Refused;
}

// For photos/a.jpg and photos/b.jpg in out, the shared first part is photos and 6 + 1 is less than
// 12, so the result is out/photos. For a.txt alone, 5 + 1 is not less than 5, and the result is
// out.
std::filesystem::path ExtractSession::restoredFolder() const {
  const std::filesystem::path folder = extractedPath_.lexically_normal();
  // Files that all came from one folder are in that folder, inside the chosen one.
  std::optional<std::string_view> top;
  bool below = false;
  for (const std::string& name : restored_->names) {
    const std::string_view whole = name;
    const std::string_view first = whole.substr(0, whole.find('/'));
    // Two different first parts mean no single folder holds everything, so the chosen folder is
    // the answer.
    if (top && *top != first) return folder;
    top = first;
    // The 1 stands for the slash: a bare folder entry such as photos/ has nothing after it and
    // does not count as a file below.
    below = below || (first.size() + 1 < whole.size());
  }
  return top && below ? folder / *top : folder;
}

// Clears the earlier results before any check, so they are gone even when the run is refused for
// want of a picture.
Outcome ExtractSession::inspectMessageFile() {
  sealVerdict_.reset();
  lastRecord_.reset();
  listed_.clear();
  envelopeListed_ = false;
  forgetAskedPassphrase();
  if (!readyToRead()) return Outcome::Refused;
  const std::optional<HiddenRecord> record = readRecord();
  if (!record) return Outcome::Refused;
  return inspectEnvelope(*record) ? Outcome::Done : Outcome::Refused;
}

// Folder names may be given with closing slashes: docs// becomes docs. A lone slash is kept, so no
// name is cut down to nothing.
void ExtractSession::selectMembers(std::vector<std::string> names) {
  for (std::string& name : names)
    while (name.size() > 1 && name.back() == '/') name.pop_back();
  selected_ = std::move(names);
}

bool ExtractSession::ExtractToFile() {
  sealVerdict_.reset();
  lastRecord_.reset();
  restored_.reset();
  written_ = 0;
  const std::optional<HiddenRecord> record = readRecord();
  // The classic seal is judged before anything is opened or written. A record from the adaptive
  // layout does not go through this check.
  if (!record || (!record->adaptive && !sealAllowsWriting(record->seal))) return false;
  // Tests whether there is an answer, not whether it is true: a refused envelope gives false and
  // must end the run here, not fall through to writing the body.
  if (const std::optional<bool> placed = placeEnvelope(*record)) return *placed;
  return writeRecordBody(*record);
}

// Searches in a fixed order: the classic record, then the keyed layouts with what is already
// known, then with passphrases the user types. Only "no record for this key" leads on to the next
// step; any other problem means a stop with its notice.
std::optional<HiddenRecord> ExtractSession::readRecord() {
  // A JPEG file is never written from pixels: it can hold a file only in its coefficients.
  auto read =
      carrier_->sourceFormat() == image::FormatCode::Jpeg
          ? std::variant<HiddenRecord, HiddenRecordProblem>(HiddenRecordProblem::NoRecordForThisKey)
          : readHiddenRecord(*carrier_, key_, keying::deriveSealKey(*keySlot_.picture));
  if (auto* record = std::get_if<HiddenRecord>(&read)) {
    sealVerdict_ = record->seal;
    // The lock stays empty here, since it can be told only from the deciphered body;
    // readEnvelopeLock fills it in.
    lastRecord_ = RecordFacts{record->extension, record->length, std::nullopt};
    return std::move(*record);
  }
  const HiddenRecordProblem problem = std::get<HiddenRecordProblem>(read);
  if (problem == HiddenRecordProblem::NoRecordForThisKey) {
    if (std::optional<HiddenRecord> adaptive = readAdaptiveLayout()) return adaptive;
    if (std::optional<HiddenRecord> found = findWithAskedPassphrase()) return found;
    // A failed prompt has cleared the passphrase again, so the reason then says that the search
    // was made without one. With a passphrase set beforehand no reason is added.
    notice(
        problemKind(problem), problemMessage(problem),
        layoutPassphrase_
            ? ""
            : reasonAbout(carrierPath_, text::kNoHiddenFileWithoutPassphrase.in(view_.frontEnd())));
    return std::nullopt;
  }
  notice(problemKind(problem), problemMessage(problem), {},
         problem == HiddenRecordProblem::NoMemory ? Severity::Critical : Severity::Warning);
  return std::nullopt;
}

// Each typed passphrase is put in layoutPassphrase_ before the search, as that is where the search
// and the later opening look for it. A wrong one is taken out again; the one that works stays and
// is marked as asked for, so the next extraction forgets it.
std::optional<HiddenRecord> ExtractSession::findWithAskedPassphrase() {
  if (layoutPassphrase_) return std::nullopt;  // looked for with it already
  // Empty at the first question; after a miss it tells the user why the question comes again.
  std::string_view why;
  while (std::optional<envelope::Passphrase> asked = view_.askPassphraseToFind(why)) {
    layoutPassphrase_ = std::move(asked);
    // The status line says the search goes on, as the first one did.
    beginLongStep(view_, LongStep::Extracting);
    // The search without a passphrase was made before the user was asked, so it is not repeated.
    if (std::optional<HiddenRecord> found = readAdaptiveLayout(false)) {
      passphraseAsked_ = true;
      return found;
    }
    layoutPassphrase_.reset();
    why = text::kPassphraseFindsNothing;
  }
  return std::nullopt;
}

// The two good verdicts are only stored, to be told after the file is written. A broken seal is
// announced at once, even when the session has been told to write anyway.
bool ExtractSession::sealAllowsWriting(carrier::SealVerdict seal) {
  switch (seal) {
    case carrier::SealVerdict::Verified:
      sealNote_ = text::kSealVerified;
      return true;
    case carrier::SealVerdict::Absent:
      sealNote_ = text::kNotSealed;
      return true;
    case carrier::SealVerdict::Broken:
      notice(FailureKind::Damaged, text::kSealBroken, {}, Severity::Critical);
      return ignoreBrokenSeal_;
  }
  // Reached only by a value outside the three verdicts, which allows no writing.
  return false;
}

// Asks for the place first: a cancel comes before any output file is opened. With a sink the
// chosen path is kept as given; an output file gets its name through withStoredExtension.
bool ExtractSession::writeRecordBody(const HiddenRecord& record,
                                     const std::vector<std::uint8_t>* deciphered) {
  const auto chosen =
      view_.chooseFile({FilePurpose::SaveExtracted, true, " Save The Extracted File At ",
                        kExtractedFilter, "", "", record.extension});
  if (!chosen) {
    cancelled_ = true;
    return false;
  }
  if (ExtractedFileSink* sink = view_.extractedFileSink()) {
    extractedPath_ = *chosen;
    return passToSink(*sink, record, deciphered);
  }
  extractedPath_ = withStoredExtension(*chosen, record.extension);
  OutputFile writer(view_, extractedPath_, keySlot_.path);
  const auto cannotWrite = [&] {
    const std::string why = writer.error();
    notice(writer.failureKind(), text::kProblemWriting,
           why.empty() ? "" : reasonAbout(extractedPath_, why), Severity::Critical);
    return false;
  };
  if (!writer.open()) return cannotWrite();
  bool written = true;
  StepProgress extracting(view_, LongStep::Extracting);
  std::size_t done = 0;
  const auto write = [&](std::span<const std::uint8_t> plain) {
    // After one failed write the later pieces are no longer written, though plainBody still runs
    // to its end. The failure is reported once, below.
    written = written && writer.write(plain);
    done += plain.size();
    extracting.report(done, record.body.size());
  };
  if (deciphered)
    write(*deciphered);
  else
    plainBody(record, write);
  // Commit is reached only when every piece was written, and the byte count is published only
  // after it succeeds.
  if (!written || !writer.commit()) return cannotWrite();
  extracting.finish();
  written_ = done;
  return true;
}

bool ExtractSession::passToSink(ExtractedFileSink& sink, const HiddenRecord& record,
                                const std::vector<std::uint8_t>* deciphered) {
  // The whole file first: a sink never sees part of a file.
  std::vector<std::uint8_t> file;
  if (!deciphered) {
    std::optional<std::vector<std::uint8_t>> whole = decipherWhole(record);
    if (!whole) return false;
    file = std::move(*whole);
  }
  // Both choices are existing vectors, so the span looks at the caller's bytes or at `file`, and
  // neither is copied. `file` must therefore live until the sink has returned.
  const std::span<const std::uint8_t> bytes = deciphered ? *deciphered : file;
  const bool taken = sink.take(bytes, {record.extension});
  if (!taken) notice(FailureKind::Io, text::kProblemWriting, sink.error(), Severity::Critical);
  // Stays at the zero set by ExtractToFile when the sink refuses the file.
  if (taken) written_ = bytes.size();
  return taken;
}

}  // namespace velmoor::runs
