// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/OutputFile.h"

#include "envelope/Restore.h"
#include "image/FormatRegistry.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

namespace {

constexpr std::string_view kExistsAlready = "already exists";

// Refuses at once an output that could not be written, or whose name is refused (`why`, when not
// empty).
Outcome checkOutput(Interaction& ui, const std::filesystem::path& target,
                    const std::filesystem::path& keyPicture, std::string why) {
  Severity severity = Severity::Critical;
  FailureKind kind = FailureKind::Usage;
  if (!why.empty()) {
    severity = Severity::Warning;  // the name chosen is refused; nothing failed
  } else {
    OutputFile probe(ui, target, keyPicture);  // opened and discarded: nothing is named
    if (probe.open()) return Outcome::Done;
    why = probe.error();
    kind = probe.failureKind();
  }
  showBox(ui, text::kCannotWriteImage, true, why.empty() ? "" : reasonAbout(target, why), severity,
          kind);
  return Outcome::Refused;
}

}  // namespace

bool OutputFile::open() {
  refusedKey_ = replacesKeyPicture();
  return !refusedKey_ && reported(writer_.open());
}

bool OutputFile::commit() {
  // The name may have come to stand for the key picture since it was opened.
  refusedKey_ = replacesKeyPicture();
  return !refusedKey_ && reported(writer_.commit());
}

std::string OutputFile::error() const {
  if (refusedKey_) return std::string(text::kIsTheKeyPicture);
  return writer_.keptExisting() ? std::string(kExistsAlready) : writer_.error();
}

FailureKind OutputFile::failureKind() const {
  if (refusedKey_) return FailureKind::Usage;  // never replaced, whatever the user says
  return writer_.keptExisting() ? FailureKind::Exists : FailureKind::Io;
}

bool OutputFile::reported(bool done) {
  if (!done && writer_.keptExisting()) ui_.existingFileKept(target_);
  return done;
}

// The same file by device and inode, whatever either name is.
bool OutputFile::replacesKeyPicture() {
  if (keyPicture_.empty()) return false;
  std::error_code error;
  return std::filesystem::equivalent(target_, keyPicture_, error) && !error;
}

Outcome checkPictureOutput(Interaction& ui, const std::filesystem::path& target,
                           const std::filesystem::path& keyPicture) {
  return checkOutput(ui, target, keyPicture,
                     ui.saveFormatFor(target) ? std::string()
                                              : unknownOutputType(image::extensionOf(target)));
}

Outcome checkJpegOutput(Interaction& ui, const std::filesystem::path& target,
                        const std::filesystem::path& keyPicture) {
  return checkOutput(ui, target, keyPicture,
                     namesJpegOutput(target) ? std::string() : std::string(text::kJpegOutputNeeded));
}

// `base` names a file (its stored extension still to come) or, for an envelope, the folder its
// files go into; which, the hidden file says. Refused only when neither could be written.
Outcome checkExtractedOutput(Notices& ui, const std::filesystem::path& base) {
  const auto fileProblem = files::folderProblem(base);
  if (!fileProblem) return Outcome::Done;
  const auto folderProblem = envelope::restoreFolderProblem(base);
  if (!folderProblem) return Outcome::Done;
  std::error_code error;
  const bool onlyAFolder =
      std::filesystem::is_directory(base, error) ||
      !std::filesystem::exists(base.has_parent_path() ? base.parent_path() : ".", error);
  ui.showMessage({MessageStyle::PlainNotice, std::string(text::kProblemWriting), true,
                  reasonAbout(base, onlyAFolder ? *folderProblem : *fileProblem),
                  Severity::Critical, FailureKind::Io});
  return Outcome::Refused;
}

}  // namespace velmoor::runs
