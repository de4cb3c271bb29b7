#include "runs/Interaction.h"

#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

void showBox(Interaction& ui, std::string_view text, bool failure) {
  ui.showMessage({MessageStyle::DialogBox, std::string(text), failure});
}

std::optional<image::FormatCode> Interaction::saveFormatFor(
    const std::filesystem::path& target) const {
  return saveFormatForExtension(fileExtension(target));
}

std::string_view longStepPrompt(LongStep step) {
  switch (step) {
    case LongStep::Enciphering:
      return text::kEncryptingPrompt;
    case LongStep::Extracting:
      return text::kExtractingPrompt;
  }
  return {};
}

void beginLongStep(Interaction& ui, LongStep step) {
  ui.setStatus(longStepPrompt(step));
  ui.longStepBegins(step);
}

}  // namespace velmoor::runs
