#include "runs/Interaction.h"

#include <algorithm>
#include <cctype>

#include "image/FormatRegistry.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

void showBox(Notices& ui, std::string_view text, bool failure, std::string reason,
             Severity severity) {
  ui.showMessage(
      {MessageStyle::DialogBox, std::string(text), failure, std::move(reason), severity});
}

std::filesystem::path withStoredExtension(const std::filesystem::path& chosen,
                                          std::string_view extension) {
  if (extension.empty()) return chosen;
  const std::string name = chosen.filename().string();
  const std::string ending = "." + std::string(extension);
  const auto sameLetter = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  // "report.TXT" names the file as surely as "report.txt" does.
  if (name.size() > ending.size() &&
      std::equal(ending.begin(), ending.end(),
                 name.end() - static_cast<std::ptrdiff_t>(ending.size()), sameLetter))
    return chosen;
  return std::filesystem::path(chosen.string() + ending);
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
