#include "runs/Interaction.h"

#include "runs/Messages.h"

namespace velmoor::runs {

void showBox(Interaction& ui, std::string_view text, bool failure, std::string reason) {
  ui.showMessage({MessageStyle::DialogBox, std::string(text), failure, std::move(reason)});
}

std::string reasonAbout(const std::filesystem::path& path, std::string_view why) {
  return path.string() + ": " + std::string(why);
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
