// SPDX-License-Identifier: GPL-3.0-or-later
// The hide dialog's work: choose the original picture, the key picture and the message file,
// encipher the file into the picture and save it. Plain code, driven by the desktop dialog and by
// the command line alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "carrier/LowBitWriter.h"
#include "image/Image.h"
#include "keying/KeyMaterial.h"
#include "runs/EnvelopeMessage.h"
#include "runs/KeyPicture.h"
#include "runs/Layout.h"

namespace velmoor::runs {

// How a hide run writes the record's lowest bits.
using carrier::Writing;

// What the hide dialog shows besides messages and the status line. Defaults show nothing.
class HideView : public KeyPictureView {
 public:
  // Immediate draws into the original's and the saved picture's panels; false when the picture
  // cannot be drawn.
  virtual bool drawOriginal(const image::Image&) { return true; }
  virtual bool drawSaved(const image::Image&) { return true; }
  // Caption and path box of the original picture, and after a save the captions of the saved
  // picture and of the hidden message file with the message's path.
  virtual void showOriginalPath(const std::filesystem::path&) {}
  virtual void showSavedMessagePath(const std::filesystem::path&) {}
  // The saved picture's panel is emptied: what it showed is not what the next save writes. Its
  // captions and the message's path go with it.
  virtual void clearSaved() {}
};

// What the last hide run put into the carrier, for front ends that report it.
struct HiddenMessage {
  std::uint64_t length = 0;
  std::string storedExtension;
  bool sealed = false;
  std::filesystem::path savedAs;  // empty until the picture is saved
  // When the message was an envelope: what it packed, and what sealed it.
  struct Envelope {
    std::size_t files = 0;
    std::uint64_t unpackedBytes = 0;
    EnvelopeLock lock = EnvelopeLock::KeyPicture;
  };
  std::optional<Envelope> envelope;
  Layout layout = Layout::Classic;
};

class HideSession {
 public:
  // `key` outlives the session: it is the application's one key material.
  HideSession(HideView& view, keying::KeyMaterial& key) : view_(view), key_(key) {}

  Outcome loadOriginalImage();
  Outcome loadKeyImage();
  // The hide run proper: message file, record, encipher, embed, save. It keeps the name of the
  // dialog's third button, which starts all of that by asking for the message file.
  Outcome loadMessageFile();
  // How the record's lowest bits are written: by replacing them (the default, the pixels every
  // implementation writes) or by ±1 steps, which give the same bits.
  void useWriting(Writing writing) { writing_ = writing; }
  // Hides these files in an envelope instead of the message file alone; the message file the
  // run asks for then only names what the saved picture's caption shows.
  void packAsEnvelope(EnvelopeRequest request) { envelope_ = std::move(request); }
  // Refuses a message the front end stopped reading at `bytes`, more than it could ever hide.
  Outcome refuseMessageOfAtLeast(std::uint64_t bytes);
  // Where the file goes: the classic record (the default), or the adaptive layout, which packs
  // even one message file into an envelope sealed for the key picture.
  void useLayout(Layout layout) { layout_ = layout; }
  // Refuses an original that is a JPEG file or whose pixels came out of a JPEG decompression:
  // a hide into such pixels is detectable with certainty. The desktop does not ask yet.
  void refuseJpegSources(bool refuse) { refuseJpegSources_ = refuse; }

  // What the panels show.
  const image::Image* originalPreview() const { return opt(originalPreview_); }
  const image::Image* keyImage() const { return keySlot_.picture.get(); }
  const image::Image* carrierImage() const { return opt(carrier_); }
  bool savedShown() const { return savedShown_; }

  bool carrierReady() const { return carrierReady_; }
  bool keyReady() const { return keySlot_.ready; }
  std::int32_t capacityBytes() const { return capacityBytes_; }
  const std::optional<HiddenMessage>& lastHidden() const { return lastHidden_; }

 private:
  static const image::Image* opt(const std::optional<image::Image>& p) { return p ? &*p : nullptr; }
  Outcome refuse(FailureKind kind, std::string_view text, std::string reason = {},
                 Severity severity = Severity::Warning);
  // Empties the saved panel, and has the view take its captions away.
  void forgetSaved();
  // A refused hide run also clears the saved panel.
  Outcome refuseRun(FailureKind kind, std::string_view text, std::string reason = {},
                    Severity severity = Severity::Warning);
  // "Too large", with the figures the command line gives.
  Outcome refuseTooLarge(SizeFigures figures);
  SizeFigures plainFileFigures(const std::filesystem::path& path, std::uint64_t read) const;
  std::string capacityText() const;
  // Why the loaded original may not carry a hide because of a JPEG in its past; nothing when
  // it may.
  std::optional<std::string> jpegSourceReason() const;
  std::optional<std::vector<std::uint8_t>> readMessageFile(const std::filesystem::path& path,
                                                           Outcome& outcome);
  // The envelope of the requested files, sealed; nothing after the refusal is shown.
  std::optional<std::vector<std::uint8_t>> sealEnvelopeMessage(const EnvelopeRequest& request,
                                                               std::uint64_t room,
                                                               Outcome& outcome);
  // The hide run for the adaptive layout, from the envelope to the save.
  Outcome hideAdaptive(const std::filesystem::path& messagePath);
  // Saves, reads the saved file back and puts it in place only when it shows the picture in
  // memory, which carries the record and any seal.
  Outcome saveCarrier(const std::filesystem::path& messagePath);

  HideView& view_;
  keying::KeyMaterial& key_;
  std::optional<image::Image> carrier_;
  std::optional<image::Image> originalPreview_;
  std::filesystem::path originalPath_;  // the accepted original's, for the name the save offers
  KeySlot keySlot_;
  bool carrierReady_ = false;
  std::int32_t capacityBytes_ = 0;
  bool savedShown_ = false;
  std::optional<HiddenMessage> lastHidden_;
  Writing writing_ = Writing::Replacement;
  bool refuseJpegSources_ = false;
  std::optional<EnvelopeRequest> envelope_;
  std::optional<HiddenMessage::Envelope> packed_;
  std::optional<envelope::Passphrase> packedPassphrase_;
  Layout layout_ = Layout::Classic;
};

}  // namespace velmoor::runs
