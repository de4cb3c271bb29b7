#include "runs/KeyPicture.h"

#include "image/ImageFile.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

std::optional<image::Image> loadChosenPicture(const std::filesystem::path& path,
                                              image::FormatCode code) {
  image::LoadResult loaded = image::loadImage(path, code);
  return std::move(loaded.image);
}

std::string_view keyRefusal(const keying::KeyVerdicts& verdicts) {
  if (!verdicts.randomnessOk) return text::kPoorRandomness;
  if (!verdicts.tablesOk) return text::kPoorKey;
  return {};
}

void showBox(Interaction& ui, std::string_view text, bool failure) {
  ui.showMessage({MessageStyle::DialogBox, std::string(text), failure});
}

Outcome loadKeyPicture(Interaction& ui, const KeyPictureStep& step, keying::KeyMaterial& key,
                       std::shared_ptr<const image::Image>& keyImage, bool& keyReady) {
  ui.setStatus(step.prompt);
  const auto path =
      ui.chooseFile({FilePurpose::KeyImage, false, " Open Key Image  ", kPictureFilter, "jpg", ""});
  if (!path) {
    ui.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  keyImage.reset();
  std::optional<image::Image> picture =
      loadChosenPicture(*path, loadFormatForExtension(fileExtension(*path)));
  if (step.welcomeRightAfterLoad) ui.setStatus(text::kWelcome);
  if (!picture) {
    // The previous key picture is gone with the failed reload, so the flag goes too.
    keyReady = false;
    ui.setStatus(text::kWelcome);
    showBox(ui, text::kCannotLoad);
    return Outcome::Refused;
  }
  if (!picture->isGrayScale()) picture->promoteToTruecolour();
  keyImage = std::make_shared<const image::Image>(std::move(*picture));
  if (step.draw && !step.draw(*keyImage)) {
    ui.setStatus(text::kWelcome);
    return Outcome::Refused;
  }
  if (step.showPath) step.showPath(*path);

  const keying::KeyVerdicts verdicts = key.DeriveKeyMaterial(keyImage);
  if (const std::string_view refusal = keyRefusal(verdicts); !refusal.empty()) {
    if (!step.welcomeRightAfterLoad) ui.setStatus(text::kWelcome);
    showBox(ui, refusal);
    keyReady = false;
    keyImage.reset();
    return Outcome::Refused;
  }
  keyReady = true;
  ui.setStatus(text::kWelcome);
  return Outcome::Done;
}

}  // namespace velmoor::runs
