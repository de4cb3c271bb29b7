// SPDX-License-Identifier: GPL-3.0-or-later
// What the extract fuzzer and the seed maker share: the fixed key picture and a view that
// answers the run's file choices from fixed paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>

#include "image/Image.h"
#include "runs/ExtractSession.h"
#include "runs/HideSession.h"

namespace velmoor::fuzz {

// The fixed key picture: random colours, which every key test accepts.
inline image::Image keyPicture() {
  image::Image picture = image::Image::truecolour(64, 64);
  std::mt19937 random(77);
  for (std::uint32_t y = 0; y < picture.height(); ++y)
    for (auto& byte : picture.row(y)) byte = static_cast<std::uint8_t>(random() & 0xFF);
  return picture;
}

// Answers every file choice by purpose; stays silent otherwise.
template <class View>
class FixedAnswers final : public View {
 public:
  std::filesystem::path original, key, message, saveImage, stegImage, saveExtracted;

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& r) override {
    switch (r.purpose) {
      case runs::FilePurpose::OriginalImage: return original;
      case runs::FilePurpose::KeyImage: return key;
      case runs::FilePurpose::MessageFile: return message;
      case runs::FilePurpose::SaveImage: return saveImage;
      case runs::FilePurpose::StegImage: return stegImage;
      case runs::FilePurpose::SaveExtracted: return saveExtracted;
      case runs::FilePurpose::RestoreFolder: break;  // the fuzzed runs write no envelopes
    }
    return std::nullopt;
  }
  void showMessage(const runs::Message&) override {}
  void setStatus(std::string_view) override {}
};

}  // namespace velmoor::fuzz
