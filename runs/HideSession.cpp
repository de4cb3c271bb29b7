// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/HideSession.h"

#include <algorithm>
#include <future>
#include <new>
#include <system_error>

#include "analysis/JpegTrace.h"
#include "analysis/ReportRendering.h"
#include "analysis/WrittenReading.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"
#include "carrier/Seal.h"
#include "cipher/Cipher.h"
#include "files/FileReading.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"
#include "keying/SealKey.h"
#include "runs/CarrierFacts.h"
#include "runs/HiddenRecord.h"
#include "runs/KeyPicture.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"
#include "runs/StepProgress.h"

namespace velmoor::runs {

namespace {

// Small enough for a progress figure to move smoothly, large enough to cost nothing.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// The RS counts of the rows a record of `recordBytes` leaves alone, on a thread of its own where
// one can start. The carrier must not change until they are taken.
std::future<analysis::RsBeforeWriting> countCleanRows(const image::Image& carrier,
                                                      std::size_t recordBytes) {
  // The carrier is captured by reference, so it has to outlive the returned future; the record's
  // size is copied.
  const auto count = [&carrier, recordBytes] {
    return analysis::RsBeforeWriting(carrier, recordBytes);
  };
  try {
    return std::async(std::launch::async, count);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, count);
  }
}

bool writeReportingProgress(OutputFile& writer, std::span<const std::uint8_t> bytes,
                            ProgressListener& ui) {
  // A failed write returns at once without finish(), and the writer keeps the error for the caller
  // to report. Empty input skips the loop and counts as written.
  StepProgress writing(ui, LongStep::Writing);
  for (std::size_t at = 0; at < bytes.size(); at += kWriteChunk) {
    // The last piece is cut to what remains: 2.5 MiB goes out as 1, 1 and 0.5 MiB. The report
    // below is capped in the same way, so it ends exactly at the total.
    if (!writer.write(bytes.subspan(at, std::min(kWriteChunk, bytes.size() - at)))) return false;
    writing.report(std::min(at + kWriteChunk, bytes.size()), bytes.size());
  }
  writing.finish();
  return true;
}

}  // namespace

// Returns Refused whatever the failure, so a caller can show the box and leave in one statement.
// It does not touch savedShown_: its direct callers here run after forgetSaved, and the others go
// through refuseRun.
Outcome HideSession::refuse(FailureKind kind, std::string_view text, std::string reason,
                            Severity severity) {
  view_.setStatus(text::kWelcome);
  showBox(view_, text, true, std::move(reason), severity, kind);
  return Outcome::Refused;
}

Outcome HideSession::refuseTooLarge(SizeFigures figures) {
  savedShown_ = false;
  view_.setStatus(text::kWelcome);
  // Built by hand rather than through showBox so that the figures travel with the message as
  // numbers, not only as words in the reason.
  view_.showMessage({MessageStyle::DialogBox, std::string(text::kTooLarge) + capacityText(), true,
                     tooLargeReason(figures, view_.frontEnd()), Severity::Warning,
                     FailureKind::TooLarge, false, figures});
  return Outcome::Refused;
}

Outcome HideSession::refuseMessageOfAtLeast(std::uint64_t bytes) {
  // A message must be shorter than the capacity, so the most that fits is one less: 111999 for a
  // capacity of 112000. The max keeps a capacity of 0 from becoming -1 and then a huge unsigned
  // number.
  return refuseTooLarge({bytes, true, static_cast<std::uint64_t>(std::max(capacityBytes_ - 1, 0))});
}

SizeFigures HideSession::plainFileFigures(const std::filesystem::path& path,
                                          std::uint64_t read) const {
  // Starts from what is certain, that at least `read` bytes are needed. Each early return below
  // leaves that lower bound standing.
  SizeFigures figures{read, true, static_cast<std::uint64_t>(std::max(capacityBytes_ - 1, 0))};
  // A file's size is known; a pipe's copy holds only what was read.
  std::error_code error;
  // symlink_status does not follow links, so a link to a regular file keeps the lower bound too.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
    return figures;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) return figures;
  figures.needed = size;
  figures.neededAtLeast = false;
  // Compressing more than this to find out would cost more than the answer is worth.
  if (size / kMostLikelyCompression <= figures.fit)
    figures.compressedFits = envelopeSizeIfItFits(path, *keySlot_.picture, figures.fit);
  return figures;
}

std::string HideSession::capacityText() const {
  // Whole kilobytes, rounded down: 112000 bytes read as 109, so the figure never promises more
  // than there is.
  return std::string(text::kMaximumSize) + std::to_string(capacityBytes_ / 1024) +
         std::string(text::kKb);
}

// An empty result means there is no objection. The file's own format is asked first, and the
// pixels are searched for traces of JPEG only when that does not settle it. carrier_ must be
// loaded.
std::optional<std::string> HideSession::jpegSourceReason() const {
  if (!refuseJpegSources_) return std::nullopt;
  if (carrier_->sourceFormat() == image::FormatCode::Jpeg)
    return std::string(text::kJpegFileReason);
  if (analysis::readJpegTrace(*carrier_).origin == analysis::JpegOrigin::Decompressed)
    return std::string(text::kJpegPixelsReason);
  return std::nullopt;
}

Outcome HideSession::loadOriginalImage() {
  view_.setStatus(text::kSelectOriginalPrompt);
  // Nothing has been changed yet, so cancelling the dialog leaves an earlier original, its
  // capacity and any saved picture as they were.
  const auto path = view_.chooseFile({FilePurpose::OriginalImage, false,
                                      "Open Image Whose LOOK ALIKE Should be Created ",
                                      kPictureFilter, "jpg", ""});
  if (!path) {
    view_.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  return loadOriginalFrom(*path);
}

Outcome HideSession::loadOriginalFrom(const std::filesystem::path& path) {
  forgetSaved();
  if (layout_ == Layout::Jpeg) return loadJpegOriginal(path);
  // The old pictures are released before the new one is read, so the two need not fit in memory
  // together. The price is that a failed load leaves no original at all.
  carrier_.reset();
  originalPreview_.reset();
  jpegCarrier_.reset();
  jpegFacts_.reset();
  image::LoadResult loaded =
      loadChosenPicture(path, loadFormatForExtension(image::extensionOf(path)), &view_);
  carrier_ = std::move(loaded.image);
  if (!carrier_) {
    // The previous original is gone with the failed reload, so its flag and capacity go too.
    carrierReady_ = false;
    capacityBytes_ = 0;
    return refuse(FailureKind::UnreadablePicture, text::kCannotLoad,
                  reasonAbout(path, loaded.error));
  }
  // Asked before the promotion to 24 bits, while the carrier is still as it was loaded. An empty
  // answer means carry on; an outcome means the load has already ended, perhaps by way of
  // loadJpegOriginal.
  if (const std::optional<Outcome> instead = acceptJpegSource(path)) return *instead;
  // The preview keeps the original's pixels for the panel; a front end that shows no pictures
  // is spared the copy.
  if (view_.showsPictures()) originalPreview_ = *carrier_;

  carrierReady_ = true;
  // Every carrier becomes 24-bit, grey ones included: in a grey palette the hidden bits would
  // be lost to the nearest grey.
  carrier_->promoteToTruecolour();
  // The preview was copied before the carrier's promotion, so it needs its own. A grey preview
  // stays grey, because nothing is ever hidden in it.
  if (originalPreview_ && !originalPreview_->isGrayScale()) originalPreview_->promoteToTruecolour();
  if (originalPreview_ && !view_.drawOriginal(*originalPreview_)) {
    view_.setStatus(text::kWelcome);
    return Outcome::Refused;
  }
  if (!takeCapacity(path)) return Outcome::Refused;
  // Remembered only once the picture has been accepted. changeLayout loads from this path again,
  // and saveWritten makes its suggested name from it.
  originalPath_ = path;
  view_.showOriginalPath(path);
  view_.setStatus(text::kWelcome);
  showBox(view_, capacityText(), false);
  view_.setStatus(text::kWelcome);
  return Outcome::Done;
}

std::optional<Outcome> HideSession::acceptJpegSource(const std::filesystem::path& path) {
  // Cleared first, so that consent given for an earlier original does not carry over to this one.
  originalFromJpeg_ = false;
  const auto why = jpegSourceReason();
  if (!why) return std::nullopt;
  const bool jpegFile = carrier_->sourceFormat() == image::FormatCode::Jpeg;
  // The front end may answer with pixels, coefficients or no, or give no answer at all. Only the
  // choice of pixels lets the load go on with this carrier; each of the others drops it below.
  const std::optional<JpegSourceAnswer> answer = view_.hideDespiteJpegSource(
      {MessageStyle::DialogBox, std::string(text::kJpegSource), true, reasonAbout(path, *why),
       Severity::Warning, FailureKind::JpegSource},
      jpegFile);
  if (answer == JpegSourceAnswer::HideInPixels) {
    originalFromJpeg_ = true;
    return std::nullopt;
  }
  carrierReady_ = false;
  capacityBytes_ = 0;
  carrier_.reset();
  // Coefficients can be had only from a file that is itself a JPEG. A picture that was merely
  // decompressed from one has just pixels left, so for it this answer falls through to the
  // refusal.
  if (answer == JpegSourceAnswer::HideInCoefficients && jpegFile) {
    // The layout is switched before loading and the front end is told, so that its own display of
    // the layout follows.
    layout_ = Layout::Jpeg;
    view_.layoutChosen(layout_);
    return loadJpegOriginal(path);
  }
  if (answer == JpegSourceAnswer::No) {  // the user has read why, and said no
    view_.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  const WayOut& wayOut = jpegFile ? text::kJpegFileWayOut : text::kJpegSourceWayOut;
  // Reached without an answer, or when coefficients were chosen for a picture that has none. The
  // reason then also names the way out, in the front end's words.
  return refuse(FailureKind::JpegSource, text::kJpegSource,
                reasonAbout(path, *why + std::string(wayOut.in(view_.frontEnd()))));
}

bool HideSession::takeCapacity(const std::filesystem::path& path) {
  // The capacity depends on the layout as well as the picture, which is why changeLayout measures
  // again without loading anything.
  const std::optional<std::int32_t> capacity =
      layout_ == Layout::Adaptive ? adaptiveCarrierCapacity(*carrier_) : carrierCapacity(*carrier_);
  if (!capacity) {
    view_.setStatus(text::kWelcome);
    const std::string size =
        layout_ == Layout::Adaptive
            ? pixelCount(*carrier_) + std::string(text::kTooSmallForAdaptive)
            : std::to_string(carrier_->width()) + std::string(text::kNarrowerThan) +
                  std::to_string(kNarrowestCarrier) + std::string(text::kPixelsWide);
    // The reason was built from the carrier's size, so the box comes before the reset below.
    // Afterwards the flag, the capacity and both pictures are cleared together, and no later step
    // can find a capacity without a carrier.
    showBox(view_, text::kNotEnoughSpace, true, reasonAbout(path, size), Severity::Warning,
            FailureKind::NoCapacity);
    carrierReady_ = false;
    capacityBytes_ = 0;
    carrier_.reset();
    originalPreview_.reset();
    return false;
  }
  carrierReady_ = true;
  capacityBytes_ = *capacity;
  return true;
}

Outcome HideSession::changeLayout(Layout layout) {
  // Taken before useLayout, because the test below needs to know which side the old layout was on.
  const bool coefficientsBefore = layout_ == Layout::Jpeg;
  useLayout(layout);
  // With no accepted original there is nothing to measure; the new layout takes effect at the next
  // load.
  if (!carrierReady_ || originalPath_.empty()) return Outcome::Done;
  // The jpeg layout reads the original's coefficients, the others its pixels: loaded anew.
  if ((layout == Layout::Jpeg) != coefficientsBefore) return loadOriginalFrom(originalPath_);
  // Both layouts read pixels here, so the loaded carrier stays and only its capacity is worked out
  // again.
  if (!carrier_) return Outcome::Done;
  if (!takeCapacity(originalPath_)) return Outcome::Refused;
  view_.setStatus(text::kWelcome);
  showBox(view_, capacityText(), false);
  return Outcome::Done;
}

std::optional<EnvelopeRequest> HideSession::envelopeFor(
    const std::filesystem::path& messagePath) const {
  // An explicit request wins over the passphrase setting, and that over a keyed layout, which
  // always needs an envelope. An empty result means the file is hidden as it is.
  if (envelope_) return envelope_;
  if (sealWithPassphrase_) return EnvelopeRequest{{messagePath}, EnvelopeLock::Passphrase};
  if (isKeyedLayout(layout_)) return EnvelopeRequest{{messagePath}, EnvelopeLock::KeyPicture};
  return std::nullopt;
}

Outcome HideSession::loadKeyImage() {
  return loadKeyPicture(view_, {text::kSelectKeyPrompt, false}, key_, keySlot_);
}

// An empty result means the refusal has been shown and `outcome` says how the run ended; on
// success `outcome` is left alone.
std::optional<std::vector<std::uint8_t>> HideSession::readMessageFile(
    const std::filesystem::path& path, Outcome& outcome) {
  // Never more than capacity + 1 bytes are read, however long the file is.
  std::string error;
  // The cast comes before the + 1, so even the largest capacity cannot overflow its 32 bits.
  auto message = files::readFileHead(path, static_cast<std::uint64_t>(capacityBytes_) + 1, error);
  if (!message) {
    outcome = refuseRun(FailureKind::Io, text::kCannotOpenFile, reasonAbout(path, error),
                        Severity::Critical);
    return std::nullopt;
  }
  // With a capacity of 112000, a file of 111999 bytes passes and one of 112000 is refused. For a
  // longer file the size read here is only a lower bound, and plainFileFigures looks for the real
  // one.
  if (message->size() >= static_cast<std::size_t>(capacityBytes_)) {
    outcome = refuseTooLarge(plainFileFigures(path, message->size()));
    return std::nullopt;
  }
  return message;
}

std::optional<std::vector<std::uint8_t>> HideSession::sealEnvelopeMessage(
    const EnvelopeRequest& request, std::uint64_t room, Outcome& outcome) {
  // Cleared before anything can fail, so that a refused or cancelled run does not leave an earlier
  // envelope's description or passphrase behind.
  packed_.reset();
  packedPassphrase_.reset();
  bool declined = false;
  auto sealed = sealHiddenEnvelope(view_, request, *keySlot_.picture, room, declined);
  // Looked at before the result itself: declining is the user's choice and ends as Cancelled, with
  // no refusal shown.
  if (declined) {
    outcome = Outcome::Cancelled;
    view_.setStatus(text::kWelcome);
    return std::nullopt;
  }
  if (auto* refused = std::get_if<EnvelopeRefusal>(&sealed)) {
    // A refusal that carries sizes goes to the "too large" message with its figures; any other
    // keeps its own kind, text and severity.
    outcome = refused->size ? refuseTooLarge(*refused->size)
                            : refuseRun(refused->kind, refused->text, std::move(refused->reason),
                                        refused->severity);
    return std::nullopt;
  }
  auto& envelope = std::get<PackedEnvelope>(sealed);
  packed_ = HiddenMessage::Envelope{envelope.files, envelope.unpackedBytes, envelope.lock};
  packedPassphrase_ = std::move(envelope.passphrase);
  view_.note(envelopeSizeNote(envelope, static_cast<std::uint64_t>(capacityBytes_)));
  // Moved out last, once the note has read the envelope. The move has to be spelled out because
  // `envelope` is a reference into `sealed`, not a local that would be moved on return.
  return std::move(envelope.bytes);
}

void HideSession::forgetSaved() {
  savedShown_ = false;
  view_.clearSaved();
}

Outcome HideSession::refuseRun(FailureKind kind, std::string_view text, std::string reason,
                               Severity severity) {
  // What sets this apart from refuse: a run that fails after an earlier success must not leave
  // that saved picture marked as shown.
  savedShown_ = false;
  return refuse(kind, text, std::move(reason), severity);
}

Outcome HideSession::loadMessageFile() {
  // Either kind of carrier will do: carrier_ holds pixels, jpegCarrier_ belongs to the jpeg
  // layout. The order of the checks is the order in which the user is asked for things: original,
  // key picture, then message.
  if (!carrierReady_ || (!carrier_ && !jpegCarrier_)) {
    savedShown_ = false;
    showBox(view_, text::kSelectOriginal, true, {}, Severity::Warning, FailureKind::Usage);
    return Outcome::Refused;
  }
  if (!keySlot_.ready || !keySlot_.picture) {
    savedShown_ = false;
    showBox(view_, text::kSelectKey, true, {}, Severity::Warning, FailureKind::Usage);
    return Outcome::Refused;
  }
  view_.setStatus(text::kBrowseMessagePrompt);
  const auto messagePath = view_.chooseFile({FilePurpose::MessageFile, false,
                                             " Open Message File Which Should Be Hidden ",
                                             kMessageFilter, "txt", "*.*"});
  if (!messagePath) return Outcome::Cancelled;
  // Keyed layouts part ways here. What follows writes the record into the carrier's low bits.
  if (isKeyedLayout(layout_)) return hideAdaptive(*messagePath);
  const std::optional<EnvelopeRequest> envelope = envelopeFor(*messagePath);
  // Refused now rather than stored where no extraction would ever accept it.
  if (!envelope && !isSafeExtension(carrier::storedExtension(image::extensionOf(*messagePath))))
    return refuseRun(
        FailureKind::UnsafeName, text::kMessageExtensionUnsafe,
        reasonAbout(*messagePath, "its extension holds '/', '\\' or a control character"));

  // Forgotten before the work starts, so that a refusal below does not leave the previous run's
  // message described as the last one hidden.
  lastHidden_.reset();
  std::vector<std::uint8_t> ciphertext;
  std::future<analysis::RsBeforeWriting> cleanRows;
  // Everything up to the finished ciphertext happens in here, and none of it writes to the
  // carrier: running out of memory leaves the original unchanged.
  try {
    Outcome outcome = Outcome::Refused;
    // Shorter than the capacity, as every message must be.
    auto message =
        envelope
            ? sealEnvelopeMessage(
                  *envelope, static_cast<std::uint64_t>(std::max(capacityBytes_ - 1, 0)), outcome)
            : readMessageFile(*messagePath, outcome);
    if (!message) return outcome;
    beginLongStep(view_, LongStep::Enciphering);
    const std::vector<std::uint8_t> record = carrier::buildPayloadRecord(
        envelope ? std::string(envelope::kEnvelopeExtension)
                 : image::extensionOf(view_.storedNameFor(*messagePath)),
        *message);
    // The extension is read back out of the finished record, so what is reported is what was
    // stored, not what the path said. The message is marked unsealed until writeSeal has
    // succeeded.
    lastHidden_ = HiddenMessage{
        message->size(),
        carrier::extensionFromHead(
            std::span(record)
                .subspan<carrier::kExtensionBytes.first, carrier::kExtensionBytes.count>()),
        false,
        {},
        envelope ? packed_ : std::nullopt};
    // The record holds its own copy by now; releasing this one makes room for the ciphertext,
    // which is as large again.
    message.reset();
    // Rebuilt right before enciphering, because readHiddenRecord also starts from freshly rebuilt
    // material and both sides must begin at the same point of the key stream. A key that fails is
    // marked not ready, so the next attempt asks for a key picture.
    if (!key_.RebuildKeyMaterial()) {
      keySlot_.ready = false;
      return refuseRun(FailureKind::KeyRefused, text::kPoorKey);
    }
    ciphertext.resize(record.size());
    // The untouched rows' RS counts come on the other core while the record is enciphered.
    if (view_.showsNotes()) cleanRows = countCleanRows(*carrier_, record.size());
    StepProgress enciphering(view_, LongStep::Enciphering);
    cipher::EncipherRecord(record, ciphertext, key_,
                           [&](std::size_t done) { enciphering.report(done, record.size()); });
    enciphering.finish();
  } catch (const std::bad_alloc&) {
    return refuseRun(FailureKind::NoMemory, text::kMemoryError, {}, Severity::Critical);
  }
  carrier::SystemRandomBits randomBits;
  // One writer serves both the record and the seal, so that the two change the pixels in the same
  // manner.
  carrier::LowBitWriter writer = writing_ == Writing::Matching
                                     ? carrier::LowBitWriter::matching(randomBits)
                                     : carrier::LowBitWriter::replacement();
  carrier::EmbedRecord(*carrier_, ciphertext, writer);
  const keying::SealKey sealKey = keying::deriveSealKey(*keySlot_.picture);
  // The seal covers the ciphertext, as checkSeal expects when reading. Failing to write it does
  // not undo the hiding: the run goes on to save, and the user is told that the seal is absent.
  const bool sealed =
      carrier::writeSeal(*carrier_, sealKey, carrier::StoredRecord::of(ciphertext), writer);
  lastHidden_->sealed = sealed;
  std::vector<std::uint8_t>().swap(ciphertext);  // `= {}` would keep the capacity
  view_.setStatus(text::kWelcome);
  showBox(view_, text::kMessageWritten, false);
  if (cleanRows.valid())
    view_.note(analysis::renderWrittenRsLine(cleanRows.get().after(*carrier_)));
  if (!sealed)
    view_.showMessage({MessageStyle::PlainNotice, std::string(text::kHiddenWithoutSeal), false});
  // So far the message is hidden only in the picture in memory; no file exists until this
  // succeeds.
  return saveCarrier(*messagePath);
}

Outcome HideSession::saveCarrier(const std::filesystem::path& messagePath) {
  // Shared by the three functions below, which capture it by reference. The first one fills it
  // from the chosen name, and the other two dereference it, so saveWritten must ask for
  // refusedName before it encodes or reads back.
  std::optional<image::FormatCode> code;
  return saveWritten(
      messagePath,
      {kSaveFilter,
       "bmp",
       "png",
       &*carrier_,
       {},
       [&](const std::filesystem::path& target) -> std::optional<std::string> {
         code = view_.saveFormatFor(target);
         if (!code) return unknownOutputType(image::extensionOf(target));
         return std::nullopt;
       },
       [&](const image::ProgressCallback& progress) {
         return image::encodeImage(*carrier_, *code, progress);
       },
       // The file must show the picture in memory pixel for pixel: the record and its seal with it.
       [&](const std::filesystem::path& file, const image::ProgressCallback& progress) {
         // An empty result from compareWithFile means that no difference was found, hence the
         // negation.
         return !image::compareWithFile(*carrier_, file, *code, progress);
       }});
}

Outcome HideSession::saveWritten(const std::filesystem::path& messagePath,
                                 const PictureWriting& writing) {
  view_.setStatus(text::kSavePrompt);
  // An original called holiday.jpg with the extension png suggests holiday-hidden.png, so
  // accepting the suggestion does not land on the original's own name.
  const std::string suggested =
      originalPath_.stem().string() + "-hidden." + std::string(writing.suggestedExtension);
  const auto target = view_.chooseFile({FilePurpose::SaveImage, true, " Save Image AS ",
                                        writing.filter, writing.defaultExtension, suggested});
  if (!target) {
    forgetSaved();
    view_.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  view_.setStatus(text::kSavingPrompt);
  // Shared by each failure after a name was chosen. By default a failure is critical and of kind
  // Io; an empty `why` leaves the box without a reason.
  const auto cannotWrite = [&](std::string_view why, FailureKind kind = FailureKind::Io,
                               Severity severity = Severity::Critical) {
    return refuseRun(kind, text::kCannotWriteImage, why.empty() ? "" : reasonAbout(*target, why),
                     severity);
  };
  // A name the user chose that no writer takes is refused, not failed.
  if (const auto refused = writing.refusedName(*target))
    return cannotWrite(*refused, FailureKind::Usage, Severity::Warning);

  // Written as a file without a name, read back, and only then named: a picture that does not
  // carry the hidden file bit for bit never reaches the chosen name.
  OutputFile writer(view_, *target, keySlot_.path);
  if (!writer.open()) return cannotWrite(writer.error(), writer.failureKind());
  StepProgress encoding(view_, LongStep::Encoding);
  image::EncodeResult encoded = writing.encode(encoding.callback());
  if (!encoded.error.empty()) return cannotWrite(encoded.error);
  encoding.finish();
  if (!writeReportingProgress(writer, encoded.bytes, view_))
    return cannotWrite(writer.error(), writer.failureKind());
  // The encoded copy is on disk now; let it go before the read-back needs as much again.
  std::vector<std::uint8_t>().swap(encoded.bytes);
  StepProgress readingBack(view_, LongStep::ReadingBack);
  // Checked under the temporary path, after the last write and before commit. When it fails, the
  // function returns without naming the file.
  if (!writing.readsBack(writer.temporaryPath(), readingBack.callback()))
    return cannotWrite(text::kReadBackFailed);
  if (!writer.commit()) return cannotWrite(writer.error(), writer.failureKind());
  readingBack.finish();

  // Drawn only after the commit, so the panel does not show as saved a picture that never got its
  // name. Null means there is nothing to draw.
  if (writing.drawn) view_.drawSaved(*writing.drawn);
  savedShown_ = true;
  // lastHidden_ is dereferenced without a test, so whoever calls saveWritten must have filled it
  // in first, as loadMessageFile does.
  lastHidden_->savedAs = *target;
  view_.showSavedMessagePath(messagePath);
  view_.setStatus(text::kWelcome);
  showBox(view_, std::string(text::kImageSaved) + target->string(), false,
          std::string(writing.savedReason));
  return Outcome::Done;
}

}  // namespace velmoor::runs
