// SPDX-License-Identifier: GPL-3.0-or-later
// The hide dialog's work: choose the original picture, the key picture and the message file,
// encipher the file into the picture and save it. Plain code, driven by the desktop dialog and by
// the command line alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "adaptive/jpeg/CoefficientCover.h"
#include "carrier/LowBitWriter.h"
#include "image/Image.h"
#include "image/ImageFile.h"
#include "image/JpegCoefficients.h"
#include "keying/KeyMaterial.h"
#include "runs/CarrierFacts.h"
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
  // The run took another layout on the user's answer (the jpeg layout for a JPEG original).
  virtual void layoutChosen(Layout) {}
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
  // The jpeg layout's: what priced the coefficients' changes.
  std::optional<JpegCosts> jpegCosts = std::nullopt;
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
  // Hides the message file the run asks for, as before any envelope was asked for.
  void hideMessageFileAlone() { envelope_.reset(); }
  // Seals the message file the run asks for in an envelope with a passphrase, which the run
  // asks for; the files of packAsEnvelope are sealed as that request says.
  void sealWithPassphrase(bool on) { sealWithPassphrase_ = on; }
  // Refuses a message the front end stopped reading at `bytes`, more than it could ever hide.
  Outcome refuseMessageOfAtLeast(std::uint64_t bytes);
  // Where the file goes: the classic record (the default), or the adaptive layout, which packs
  // even one message file into an envelope sealed for the key picture. The jpeg layout reads the
  // original as a JPEG file's coefficients, hides in them and saves a JPEG; it takes no other
  // original, unless jpegLayoutForJpegsOnly.
  void useLayout(Layout layout) {
    layout_ = layout;
    if (layout != Layout::Jpeg) pixelLayout_ = layout;
  }
  // The jpeg layout as "JPEG photographs in their coefficients": an original that is no JPEG
  // file is loaded in its pixels under the layout last used for pixels, instead of refused.
  void jpegLayoutForJpegsOnly(bool on) { jpegLayoutForJpegsOnly_ = on; }
  // The layout chosen once an original may be loaded: its capacity follows the layout and is
  // shown again; an original too small for the new layout is refused as on loading.
  Outcome changeLayout(Layout layout);
  Layout layout() const { return layout_; }
  // What prices the jpeg layout's changes: J-UNIWARD (the default) or the faster UERD.
  void useJpegCosts(JpegCosts costs) { jpegCover_.costs = costs; }
  // Checks whether an original is a JPEG file or its pixels came out of a JPEG decompression:
  // a hide into such pixels is detectable with certainty. The front end is asked whether to go
  // on; one that does not ask has the original refused.
  void refuseJpegSources(bool refuse) { refuseJpegSources_ = refuse; }

  // What the panels show.
  const image::Image* originalPreview() const { return opt(originalPreview_); }
  const image::Image* keyImage() const { return keySlot_.picture.get(); }
  const image::Image* carrierImage() const { return opt(carrier_); }
  // The jpeg layout's photograph: its coefficients as loaded, and once hidden in, as written.
  const image::JpegCoefficients* jpegCarrier() const {
    return jpegCarrier_ ? &*jpegCarrier_ : nullptr;
  }
  // What the saved picture's panel draws: the carrier written, or for the jpeg layout the
  // original's pixels, which the changed coefficients leave as they looked.
  const image::Image* savedPreview() const {
    return jpegCarrier_ ? opt(originalPreview_) : opt(carrier_);
  }
  bool savedShown() const { return savedShown_; }

  bool carrierReady() const { return carrierReady_; }
  bool keyReady() const { return keySlot_.ready; }
  std::int32_t capacityBytes() const { return capacityBytes_; }
  // What the accepted original offers, as it was loaded; nothing before one is accepted.
  std::optional<CarrierFacts> carrierFacts() const;
  // The loaded original is or was a JPEG, and the user chose to hide in it all the same.
  bool originalFromJpeg() const { return originalFromJpeg_; }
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
  // The loaded original's capacity in the chosen layout; false after refusing it as too small.
  bool takeCapacity(const std::filesystem::path& path);
  // The envelope the run hides `messagePath` in: the one asked for, else one of its own when
  // the layout or a passphrase wants one; nothing for the message file alone.
  std::optional<EnvelopeRequest> envelopeFor(const std::filesystem::path& messagePath) const;
  // The original at `path`, loaded as the layout reads it.
  Outcome loadOriginalFrom(const std::filesystem::path& path);
  // Asks whether to hide in an original from a JPEG: nothing to go on with its pixels, else how
  // the loading ended (refused, declined, or the jpeg layout's original loaded instead).
  std::optional<Outcome> acceptJpegSource(const std::filesystem::path& path);
  // Why the loaded original may not carry a hide because of a JPEG in its past; nothing when
  // it may.
  std::optional<std::string> jpegSourceReason() const;
  std::optional<std::vector<std::uint8_t>> readMessageFile(const std::filesystem::path& path,
                                                           Outcome& outcome);
  // The envelope of the requested files, sealed; nothing after the refusal is shown.
  std::optional<std::vector<std::uint8_t>> sealEnvelopeMessage(const EnvelopeRequest& request,
                                                               std::uint64_t room,
                                                               Outcome& outcome);
  // The hide run for the adaptive and jpeg layouts, from the envelope to the save.
  Outcome hideAdaptive(const std::filesystem::path& messagePath);
  // The jpeg layout's original: a JPEG file's coefficients, and their capacity.
  Outcome loadJpegOriginal(const std::filesystem::path& path);
  // Writes the changed coefficients as a JPEG under the original's headers, reads the file back
  // and puts it in place only when every coefficient reads as it was written.
  Outcome saveJpegCarrier(const std::filesystem::path& messagePath);
  // Saves, reads the saved file back and puts it in place only when it shows the picture in
  // memory, which carries the record and any seal.
  Outcome saveCarrier(const std::filesystem::path& messagePath);
  // How a hidden carrier is saved: the save dialog's choices, why a chosen name is refused
  // (nothing when it is taken), the file's bytes, and whether a written file holds what is in
  // memory; the picture the saved panel draws, if any.
  struct PictureWriting {
    std::string_view filter, defaultExtension, suggestedExtension;
    const image::Image* drawn = nullptr;
    std::string_view savedReason = {};  // under the success box: what to mind with the file
    std::function<std::optional<std::string>(const std::filesystem::path&)> refusedName;
    std::function<image::EncodeResult(const image::ProgressCallback&)> encode;
    std::function<bool(const std::filesystem::path&, const image::ProgressCallback&)> readsBack;
  };
  // Asks where to save, writes the bytes there as a file without a name, and names it only when
  // it reads back as written.
  Outcome saveWritten(const std::filesystem::path& messagePath, const PictureWriting& writing);

  HideView& view_;
  keying::KeyMaterial& key_;
  std::optional<image::Image> carrier_;
  std::optional<image::JpegCoefficients> jpegCarrier_;  // the jpeg layout's original instead
  std::optional<CarrierFacts> jpegFacts_;               // the JPEG original's, before the hide
  std::optional<image::Image> originalPreview_;
  std::filesystem::path originalPath_;  // the accepted original's, for the name the save offers
  KeySlot keySlot_;
  bool carrierReady_ = false;
  std::int32_t capacityBytes_ = 0;
  bool savedShown_ = false;
  std::optional<HiddenMessage> lastHidden_;
  Writing writing_ = Writing::Replacement;
  bool refuseJpegSources_ = false;
  bool originalFromJpeg_ = false;
  bool sealWithPassphrase_ = false;
  std::optional<EnvelopeRequest> envelope_;
  std::optional<HiddenMessage::Envelope> packed_;
  std::optional<envelope::Passphrase> packedPassphrase_;
  Layout layout_ = Layout::Classic;
  Layout pixelLayout_ = Layout::Classic;  // what an original that is no JPEG file goes into
  bool jpegLayoutForJpegsOnly_ = false;
  adaptive::jpeg::CoefficientCoverOptions jpegCover_;
};

}  // namespace velmoor::runs
