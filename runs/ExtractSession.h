// SPDX-License-Identifier: GPL-3.0-or-later
// The extract dialog's work: choose the steganographed picture and the key picture, read and
// decipher the record, and write the hidden file back. Plain code, driven by the desktop dialog
// and by the command line alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "image/Image.h"
#include "keying/KeyMaterial.h"
#include "runs/EnvelopeMessage.h"
#include "runs/HiddenRecord.h"
#include "runs/KeyPicture.h"
#include "runs/Layout.h"

namespace velmoor::runs {

// What the extract dialog shows besides messages and the status line. Defaults show nothing.
class ExtractView : public KeyPictureView {
 public:
  virtual bool drawCarrier(const image::Image&) { return true; }
  virtual void showCarrierCaption() {}
  virtual void showCarrierPath(const std::filesystem::path&) {}
  virtual void showExtractedPath(const std::filesystem::path&) {}
};

class ExtractSession {
 public:
  // `key` outlives the session: it is the application's one key material.
  ExtractSession(ExtractView& view, keying::KeyMaterial& key) : view_(view), key_(key) {}

  Outcome loadStegImage();
  // Takes a picture the front end has already loaded from `path` as the steganographed picture,
  // with the checks loadStegImage makes after loading.
  Outcome adoptStegImage(image::Image picture, const std::filesystem::path& path);
  Outcome loadKeyImage();
  Outcome extractMessageFile();
  // Everything extractMessageFile does up to the save dialog, refusing as it would, and writes
  // nothing: a broken seal is refused, whatever ignoreBrokenSeal says. An envelope is opened as
  // extraction opens it (unless handled Raw) and its files listed.
  Outcome inspectMessageFile();
  // Everything extractMessageFile does up to opening an envelope, then lists its files and
  // writes nothing. Refused for a hidden file that is no envelope.
  Outcome listHiddenFiles();

  const image::Image* carrierImage() const { return carrier_ ? &*carrier_ : nullptr; }
  const image::Image* keyImage() const { return keySlot_.picture.get(); }
  bool carrierReady() const { return carrierReady_; }
  bool keyReady() const { return keySlot_.ready; }
  // The file the last extraction wrote or tried to write.
  const std::filesystem::path& extractedPath() const { return extractedPath_; }
  // The seal's verdict on the last record read.
  std::optional<carrier::SealVerdict> sealVerdict() const { return sealVerdict_; }
  // The stored extension and length of the last record read.
  struct RecordFacts {
    std::string extension;
    std::int32_t length = 0;
    // For an envelope (an age file stored as "age"): what opens it. Known once the body is
    // deciphered; inspectMessageFile deciphers it for this alone.
    std::optional<EnvelopeLock> envelope;
    Layout layout = Layout::Classic;
  };
  const std::optional<RecordFacts>& lastRecord() const { return lastRecord_; }
  // Looks for an adaptive layout keyed with this passphrase too, and opens the envelope with it.
  void findWithPassphrase(envelope::Passphrase passphrase) {
    layoutPassphrase_ = std::move(passphrase);
  }
  // Writes the file even when its seal says it was changed (after the warning).
  void ignoreBrokenSeal(bool ignore) { ignoreBrokenSeal_ = ignore; }
  // Whether an envelope is opened and its files restored, or written as NAME.age.
  void handleEnvelopes(EnvelopeHandling handling) { envelopeHandling_ = handling; }
  // What the last extraction restored from an envelope; nothing when it wrote one file.
  const std::optional<envelope::RestoreReport>& restored() const { return restored_; }
  // Restores, or passes on as one file, only these of an envelope's members (and what is in the
  // folders among them); none: all.
  void selectMembers(std::vector<std::string> names);
  // The bytes the last extraction wrote: the file, or the envelope member's, or all restored.
  std::uint64_t writtenBytes() const { return written_; }
  // The files listHiddenFiles or inspectMessageFile found, and whether they listed any envelope.
  const std::vector<envelope::ArchiveMember>& listedFiles() const { return listed_; }
  bool envelopeListed() const { return envelopeListed_; }

 private:
  // Where the restored files are: the chosen folder, or the one folder inside it that every
  // restored file came from.
  std::filesystem::path restoredFolder() const;
  // Complains about a missing picture or a key that fails to rebuild; true when neither.
  bool readyToRead();
  // Reads the record and, its head can be used and its seal allows, writes the body to the
  // file the user chooses.
  bool ExtractToFile();
  // The record with its seal's verdict; nothing (after its notice) when the signature does not
  // match or the head cannot be used.
  std::optional<HiddenRecord> readRecord();
  // The envelope the adaptive layout holds for the key picture (and the passphrase, when one was
  // given), or for a JPEG file the jpeg layout in its coefficients; nothing when it holds none.
  // `orWithoutIt`: a passphrase given for an age file inside need not key the layout, so the
  // layout is also looked for without it; a passphrase asked for after that search found nothing
  // is tried alone.
  std::optional<HiddenRecord> readAdaptiveLayout(bool orWithoutIt = true);
  // When nothing is found for the key picture alone and the front end asks: the keyed layouts
  // looked for with the passphrase the user types, asked again until one finds a file or the
  // user declines. The passphrase that found it opens the envelope too.
  std::optional<HiddenRecord> findWithAskedPassphrase();
  // A passphrase asked for one extraction keys no other picture's search.
  void forgetAskedPassphrase() {
    if (passphraseAsked_) layoutPassphrase_.reset();
    passphraseAsked_ = false;
  }
  // The body in plain bytes, piece by piece: deciphered for a classic record, as it is for the
  // adaptive layout's envelope.
  void plainBody(const HiddenRecord& record,
                 const std::function<void(std::span<const std::uint8_t>)>& output);
  // Tells the seal's verdict; false for a broken seal unless told to write anyway.
  bool sealAllowsWriting(carrier::SealVerdict seal);
  // Asks for the file's name, then deciphers and writes the body, or writes `deciphered` when
  // the body was deciphered already (the key stream cannot go over it twice).
  bool writeRecordBody(const HiddenRecord& record,
                       const std::vector<std::uint8_t>* deciphered = nullptr);
  // Deciphers the whole body, unless given it deciphered, then hands it to the front end's sink.
  bool passToSink(ExtractedFileSink& sink, const HiddenRecord& record,
                  const std::vector<std::uint8_t>* deciphered);
  void notice(FailureKind kind, std::string_view text, std::string reason = {},
              Severity severity = Severity::Warning);
  void noticeRefusal(const EnvelopeRefusal& refused);
  // The body deciphered whole, in memory; nothing after the notice when memory runs out.
  std::optional<std::vector<std::uint8_t>> decipherWhole(const HiddenRecord& record);
  // For an envelope: reads what opens it into the record's facts; nothing for any other file.
  std::optional<EnvelopeLock> readEnvelopeLock(const HiddenRecord& record,
                                               std::vector<std::uint8_t>& message);
  // Opens an envelope the session is told to open and restores or writes what it holds: true
  // when done, false after a refusal, nothing when it is to be written as NAME.age instead.
  std::optional<bool> placeEnvelope(const HiddenRecord& record);
  bool placeOpenedEnvelope(const envelope::OpenedEnvelope& opened);
  // True when every member asked for is in the envelope; else false after the notice.
  bool selectionFound(const envelope::OpenedEnvelope& opened);
  // Why an envelope stayed closed.
  enum class LeftClosed {
    Refused,      // after its notice
    ForOthers,    // an age file for other recipients: written as stored, as any hidden file
    NoPassphrase  // the user gave none
  };
  std::variant<envelope::OpenedEnvelope, LeftClosed> openEnvelopeMessage(
      std::span<const std::uint8_t> message, EnvelopeLock lock);
  // Whether an envelope left closed is written as it was stored; tells why not when it is not.
  bool keepsSealed(LeftClosed why);
  // inspectMessageFile's envelope step: the lock read, the seal judged, the envelope opened
  // and listed, as extraction would; true when extraction would go on to write.
  bool inspectEnvelope(const HiddenRecord& record);
  // The opened envelope's files into listed_; false after the notice when they cannot be.
  bool listOpenedEnvelope(const envelope::OpenedEnvelope& opened);

  ExtractView& view_;
  keying::KeyMaterial& key_;
  std::optional<image::Image> carrier_;
  KeySlot keySlot_;
  bool carrierReady_ = false;
  std::filesystem::path carrierPath_;  // the picture being read
  std::filesystem::path extractedPath_;
  std::optional<carrier::SealVerdict> sealVerdict_;
  std::optional<RecordFacts> lastRecord_;
  bool ignoreBrokenSeal_ = false;
  EnvelopeHandling envelopeHandling_ = EnvelopeHandling::Raw;
  std::optional<envelope::RestoreReport> restored_;
  std::vector<envelope::ArchiveMember> listed_;
  bool envelopeListed_ = false;
  std::optional<envelope::Passphrase> layoutPassphrase_;
  bool passphraseAsked_ = false;  // layoutPassphrase_ was asked for by the last extraction
  // The weight and kind of the last notice of the extraction under way, which its closing box
  // repeats.
  Severity stoppedBy_ = Severity::Warning;
  FailureKind stoppedKind_ = FailureKind::Other;
  // The seal's verdict, told once the file is written: a verified seal and then a refusal of what
  // it holds would read as a contradiction.
  std::string_view sealNote_;
  bool cancelled_ = false;  // the user cancelled the save dialog of the extraction under way
  std::vector<std::string> selected_;
  std::uint64_t written_ = 0;
};

}  // namespace velmoor::runs
