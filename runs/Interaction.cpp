// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/Interaction.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "image/FormatRegistry.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

// Supplies the shared helpers through which runs speak to their front end. Boxes are packed into
// one message, and an extracted file's name gets its stored extension. Long steps are looked up in
// a table indexed by the step's enum value, which yields both the status prompt and the progress
// name.
void showBox(Notices& ui, std::string_view text, bool failure, std::string reason,
             Severity severity, FailureKind kind) {
  ui.showMessage(
      {MessageStyle::DialogBox, std::string(text), failure, std::move(reason), severity, kind});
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
  // Appends rather than replaces, so "report.pdf" with "txt" becomes "report.pdf.txt".
  return std::filesystem::path(chosen.string() + ending);
}

std::string reasonAbout(const std::filesystem::path& path, std::string_view why) {
  return path.string() + ": " + std::string(why);
}

std::optional<image::FormatCode> OutputPolicy::saveFormatFor(
    const std::filesystem::path& target) const {
  return saveFormatForExtension(image::extensionOf(target));
}

namespace {

// Each long step's name in a progress figure, and the status prompt it runs under (none: the
// prompt of the moment), in the order of LongStep.
struct LongStepTexts {
  LongStep step;
  std::string_view name;
  std::string_view prompt;
};
constexpr std::array<LongStepTexts, 6> kLongSteps = {{
    {LongStep::Decoding, text::kDecodingStep, {}},
    {LongStep::Enciphering, text::kEncipheringStep, text::kEncryptingPrompt},
    {LongStep::Encoding, text::kEncodingStep, {}},
    {LongStep::Writing, text::kWritingStep, {}},
    {LongStep::ReadingBack, text::kReadingBackStep, {}},
    {LongStep::Extracting, text::kExtractingStep, text::kExtractingPrompt},
}};
static_assert(
    [] {
      // textsOf uses the enum value as the index, so a swapped row would give a step another's
      // texts; here it stops the build. A forgotten row is zero-filled, reads as Decoding and
      // fails too.
      for (std::size_t i = 0; i < kLongSteps.size(); ++i)
        if (kLongSteps[i].step != static_cast<LongStep>(i)) return false;
      return kLongSteps.back().step == LongStep::Extracting;
    }(),
    "one row for every long step, in their order");

const LongStepTexts& textsOf(LongStep step) {
  return kLongSteps.at(static_cast<std::size_t>(step));
}

}  // namespace

std::string_view longStepPrompt(LongStep step) { return textsOf(step).prompt; }

std::string_view longStepName(LongStep step) { return textsOf(step).name; }

void beginLongStep(Interaction& ui, LongStep step) {
  // Called even for steps without a prompt, so setStatus receives an empty text for Decoding,
  // Encoding, Writing and ReadingBack.
  ui.setStatus(longStepPrompt(step));
  ui.longStepBegins(step);
}

}  // namespace velmoor::runs
