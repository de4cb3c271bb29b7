// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/KeyPicture.h"

#include "image/FormatRegistry.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"
#include "runs/StepProgress.h"

namespace velmoor::runs {

// Without a listener the picture is decoded silently; with one, a StepProgress passes the
// decoder's progress on to it.
image::LoadResult loadChosenPicture(const std::filesystem::path& path, image::FormatCode code,
                                    ProgressListener* ui) {
  if (!ui) return image::loadImage(path, code);
  StepProgress decoding(*ui, LongStep::Decoding);
  image::LoadResult load = image::loadImage(path, code, decoding.callback());
  // A failed decode is not reported as a finished step.
  if (load.image) decoding.finish();
  return load;
}

// Randomness is looked at first, so a picture that fails both tests is refused for poor
// randomness.
std::string_view keyRefusal(const keying::KeyVerdicts& verdicts) {
  if (!verdicts.randomnessOk) return text::kPoorRandomness;
  if (!verdicts.tablesOk) return text::kPoorKey;
  return {};
}

// Works in a fixed order: load, promote, show to `loaded`, derive. An unreadable or stopped
// picture returns early, before `key` is touched.
KeyJudgement judgeKeyPicture(const std::filesystem::path& path, keying::KeyMaterial& key,
                             const KeyPictureLoaded& loaded, ProgressListener* ui) {
  KeyJudgement judgement;
  image::LoadResult load =
      loadChosenPicture(path, loadFormatForExtension(image::extensionOf(path)), ui);
  if (!load.image) {
    judgement.loadError = std::move(load.error);
    judgement.refusal = text::kCannotLoad;
    return judgement;
  }
  // Promotion has to come before the picture becomes a shared const image, which the callback and
  // the key derivation then both use.
  if (!load.image->isGrayScale()) load.image->promoteToTruecolour();
  judgement.picture = std::make_shared<const image::Image>(std::move(*load.image));
  // An empty callback is skipped, so a caller with nothing to show goes straight to the
  // derivation.
  if (loaded && !loaded(judgement.picture)) {
    judgement.stopped = true;
    return judgement;
  }
  judgement.refusal = keyRefusal(key.DeriveKeyMaterial(judgement.picture));
  return judgement;
}

// Fills the slot in stages: the picture while it is being judged, the flag and path only once it
// is accepted. Cancelling the file dialog leaves the slot as it was.
Outcome loadKeyPicture(KeyPictureView& ui, KeyPictureStep step, keying::KeyMaterial& key,
                       KeySlot& slot) {
  std::shared_ptr<const image::Image>& keyImage = slot.picture;
  bool& keyReady = slot.ready;
  ui.setStatus(step.prompt);
  const auto path =
      ui.chooseFile({FilePurpose::KeyImage, false, " Open Key Image  ", kPictureFilter, "jpg", ""});
  if (!path) {
    ui.setStatus(text::kWelcome);
    return Outcome::Cancelled;
  }
  // Released before the new file is read, so a failed load cannot leave the old picture in the
  // slot.
  keyImage.reset();
  // The dialogs show the picture before its key material is derived.
  const KeyJudgement judgement = judgeKeyPicture(
      *path, key,
      [&](const auto& picture) {
        // This runs inside judgeKeyPicture, so the slot already holds the picture when the
        // verdicts arrive.
        if (step.welcomeRightAfterLoad) ui.setStatus(text::kWelcome);
        keyImage = picture;
        if (!ui.drawKey(*picture)) return false;
        ui.showKeyPath(*path);
        return true;
      },
      &ui);
  if (!judgement.picture) {
    if (step.welcomeRightAfterLoad) ui.setStatus(text::kWelcome);
    // The previous key picture is gone with the failed reload, so the flag goes too.
    keyReady = false;
    ui.setStatus(text::kWelcome);
    showBox(ui, judgement.refusal, true, reasonAbout(*path, judgement.loadError), Severity::Warning,
            FailureKind::UnreadablePicture);
    return Outcome::Refused;
  }
  if (judgement.stopped) {
    ui.setStatus(text::kWelcome);
    return Outcome::Refused;
  }
  if (!judgement.refusal.empty()) {
    // With welcomeRightAfterLoad set, the callback has already put the welcome text back.
    if (!step.welcomeRightAfterLoad) ui.setStatus(text::kWelcome);
    showBox(ui, judgement.refusal, true, reasonAbout(*path, text::kKeyTooEven), Severity::Warning,
            FailureKind::KeyRefused);
    keyReady = false;
    // Takes back the picture the callback stored, so a refused key does not stay in the slot.
    keyImage.reset();
    return Outcome::Refused;
  }
  keyReady = true;
  // Recorded only on acceptance; after a refusal the slot still has the path of the last accepted
  // key picture.
  slot.path = *path;
  ui.setStatus(text::kWelcome);
  return Outcome::Done;
}

}  // namespace velmoor::runs
