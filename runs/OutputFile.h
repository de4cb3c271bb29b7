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
  OutputFile(Interaction& ui, const std::filesystem::path& target)
      : ui_(ui),
        target_(target),
        writer_(target, ui.replacesExistingFiles() ? files::ReplacePolicy::ReplaceExisting
                                                   : files::ReplacePolicy::KeepExisting) {}

  bool open() { return reported(writer_.open()); }
  bool write(std::span<const std::uint8_t> bytes) { return writer_.write(bytes); }
  bool commit() { return reported(writer_.commit()); }
  const std::filesystem::path& temporaryPath() const { return writer_.temporaryPath(); }
  // Why the last step failed; empty when the front end was told of a file it kept.
  std::string error() const { return writer_.keptExisting() ? std::string() : writer_.error(); }

 private:
  bool reported(bool done) {
    if (!done && writer_.keptExisting()) ui_.existingFileKept(target_);
    return done;
  }

  Interaction& ui_;
  std::filesystem::path target_;
  files::AtomicFileWriter writer_;
};

// Checks made before a run's work starts (the command line makes them; the desktop keeps its
// order of steps): an output that could not be written is refused at once, with the message the
// run would end with and the writer's own reason. Done when the output can be written.
Outcome checkPictureOutput(Interaction& ui, const std::filesystem::path& target);
// For extraction, where the name's extension is known only at the end: its folder.
Outcome checkExtractedOutput(Interaction& ui, const std::filesystem::path& base);

}  // namespace velmoor::runs
