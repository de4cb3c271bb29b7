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
#include "runs/KeyPicture.h"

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
  Outcome loadKeyImage();
  Outcome extractMessageFile();

  const image::Image* carrierImage() const { return carrier_ ? &*carrier_ : nullptr; }
  const image::Image* keyImage() const { return keyImage_.get(); }
  bool carrierReady() const { return carrierReady_; }
  bool keyReady() const { return keyReady_; }
  // The file the last extraction wrote or tried to write.
  const std::filesystem::path& extractedPath() const { return extractedPath_; }

 private:
  // The deciphered head of a record that may be extracted.
  struct RecordHead {
    std::string extension;
    std::int32_t length = 0;
  };

  // Reads the head and, when it can be used, writes the body to the file the user chooses.
  bool ExtractToFile();
  // Reads and deciphers the head piece by piece; nothing (after its notice) when the signature
  // does not match or the head cannot be used.
  std::optional<RecordHead> readRecordHead();
  // Asks for the file's name, then reads, deciphers and writes the body.
  bool writeRecordBody(const RecordHead& head);
  void notice(std::string_view text);

  ExtractView& view_;
  keying::KeyMaterial& key_;
  std::optional<image::Image> carrier_;
  std::shared_ptr<const image::Image> keyImage_;
  bool carrierReady_ = false;
  bool keyReady_ = false;
  std::filesystem::path extractedPath_;
};

// True when a deciphered extension can be appended to a path: no separator, no control byte.
bool isSafeExtension(std::string_view extension);

}  // namespace velmoor::runs
