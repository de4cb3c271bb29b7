// SPDX-License-Identifier: GPL-3.0-or-later
// A file the user chose to write: the atomic writer under the front end's replace policy, which
// tells the front end when it kept an existing file rather than replace it.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "files/AtomicFileWriter.h"
#include "runs/Interaction.h"

namespace velmoor::runs {

class OutputFile {
 public:
  // `keyPicture`, when given, is the run's key picture, which the output may never replace.
  OutputFile(OutputPolicy& ui, const std::filesystem::path& target,
             const std::filesystem::path& keyPicture = {})
      : ui_(ui),
        target_(target),
        keyPicture_(keyPicture),
        writer_(target, ui.replacesExistingFiles() ? files::ReplacePolicy::ReplaceExisting
                                                   : files::ReplacePolicy::KeepExisting) {}

  bool open();
  bool write(std::span<const std::uint8_t> bytes) { return writer_.write(bytes); }
  bool commit();
  const std::filesystem::path& temporaryPath() const { return writer_.temporaryPath(); }
  // Why the last step failed, and its kind: Exists for a file kept rather than replaced.
  std::string error() const;
  FailureKind failureKind() const;

 private:
  bool reported(bool done);
  bool replacesKeyPicture();

  OutputPolicy& ui_;
  std::filesystem::path target_;
  std::filesystem::path keyPicture_;
  files::AtomicFileWriter writer_;
  bool refusedKey_ = false;
};

// Checks made before a run's work starts (the command line makes them; the desktop keeps its
// order of steps): an output that could not be written is refused at once, with the message the
// run would end with and the writer's own reason. Done when the output can be written.
Outcome checkPictureOutput(Interaction& ui, const std::filesystem::path& target,
                           const std::filesystem::path& keyPicture = {});
// The same for a JPEG photograph written from its coefficients: the name must say .jpg or .jpeg.
Outcome checkJpegOutput(Interaction& ui, const std::filesystem::path& target,
                        const std::filesystem::path& keyPicture = {});
// For extraction, where the name's extension is known only at the end: its folder, or for an
// envelope the folder restored into (which need not exist yet).
Outcome checkExtractedOutput(Notices& ui, const std::filesystem::path& base);

}  // namespace velmoor::runs
