#include "runs/OutputFile.h"

#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

Outcome checkPictureOutput(Interaction& ui, const std::filesystem::path& target) {
  std::string why;
  if (!ui.saveFormatFor(target)) {
    why = unknownOutputType(fileExtension(target));
  } else {
    OutputFile probe(ui, target);  // opened and discarded: nothing is named
    if (probe.open()) return Outcome::Done;
    why = probe.error();
  }
  showBox(ui, text::kCannotWriteImage, true, why.empty() ? "" : reasonAbout(target, why));
  return Outcome::Refused;
}

Outcome checkExtractedOutput(Interaction& ui, const std::filesystem::path& base) {
  const auto why = files::folderProblem(base);
  if (!why) return Outcome::Done;
  ui.showMessage({MessageStyle::PlainNotice, std::string(text::kProblemWriting), true,
                  reasonAbout(base, *why)});
  return Outcome::Refused;
}

}  // namespace velmoor::runs
