#include "runs/Interaction.h"

#include "image/FormatRegistry.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

void showBox(Notices& ui, std::string_view text, bool failure, std::string reason) {
  ui.showMessage({MessageStyle::DialogBox, std::string(text), failure, std::move(reason)});
}

std::string reasonAbout(const std::filesystem::path& path, std::string_view why) {
  return path.string() + ": " + std::string(why);
}

std::optional<image::FormatCode> OutputPolicy::saveFormatFor(
    const std::filesystem::path& target) const {
  return saveFormatForExtension(image::extensionOf(target));
}

std::string_view longStepPrompt(LongStep step) {
  switch (step) {
    case LongStep::Enciphering:
      return text::kEncryptingPrompt;
    case LongStep::Extracting:
      return text::kExtractingPrompt;
    default:
      return {};
  }
}

std::string_view longStepName(LongStep step) {
  switch (step) {
    case LongStep::Decoding:
      return text::kDecodingStep;
    case LongStep::Enciphering:
      return text::kEncipheringStep;
    case LongStep::Encoding:
      return text::kEncodingStep;
    case LongStep::Writing:
      return text::kWritingStep;
    case LongStep::ReadingBack:
      return text::kReadingBackStep;
    case LongStep::Extracting:
      return text::kExtractingStep;
  }
  return {};
}

void beginLongStep(Interaction& ui, LongStep step) {
  ui.setStatus(longStepPrompt(step));
  ui.longStepBegins(step);
}

}  // namespace velmoor::runs
