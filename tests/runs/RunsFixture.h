// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures on disk and scripted sessions for the run tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "image/ImageFile.h"
#include "support/ScriptedView.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace velmoor::testing {

// Supplies repeatable test data and runs complete sessions without a user. Pictures and messages
// are written into the test's own folder, and their paths become the scripted answers to the file
// dialogs. Answers are taken strictly in order, so they must match the order of the session's load
// calls.
inline std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed = 9) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

class RunsTest : public ::testing::Test {
 protected:
  // A picture written as PNG into the test folder.
  std::filesystem::path picture(const std::string& name, const image::Image& p) {
    const auto path = folder / name;
    // A failed save marks the test as failed but does not stop it; the path is returned either
    // way.
    const auto error = image::saveImage(p, path, image::FormatCode::Png);
    EXPECT_FALSE(error) << *error;
    return path;
  }
  std::filesystem::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    writeBytes(folder / name, bytes);
    return folder / name;
  }
  // The seed is part of the file name, so two keys in one test, such as key77.png and key78.png,
  // do not overwrite each other.
  std::filesystem::path keyPicture(std::uint32_t seed = 77) {
    return picture("key" + std::to_string(seed) + ".png", randomPicture(64, 64, seed));
  }

  // Hides `message` with the given pictures, saving under `output`; returns the hide's messages.
  Recorded hide(const std::filesystem::path& carrier, const std::filesystem::path& key,
                const std::filesystem::path& message, const std::filesystem::path& output) {
    ScriptedHide view;
    view.answers = {carrier, key, message, output};
    runs::HideSession session(view, keyMaterial);
    session.loadOriginalImage();
    session.loadKeyImage();
    // Takes the last two answers, the message and then the output path, and saves the picture.
    session.loadMessageFile();
    return view.seen;
  }

  Recorded extract(const std::filesystem::path& picture, const std::filesystem::path& key,
                   std::optional<std::filesystem::path> output) {
    ScriptedExtract view;
    view.answers = {picture, key, output};
    runs::ExtractSession session(view, keyMaterial);
    session.loadStegImage();
    session.loadKeyImage();
    session.extractMessageFile();
    return view.seen;
  }

  TempFolder folder;
  keying::KeyMaterial keyMaterial;
};

}  // namespace velmoor::testing
