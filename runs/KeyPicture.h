// Choosing and judging a key picture: the step both dialogs share.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "image/Image.h"
#include "keying/KeyMaterial.h"
#include "runs/Interaction.h"

namespace velmoor::runs {

// Loads a picture with the format its extension selects. Empty when it gives no picture.
std::optional<image::Image> loadChosenPicture(const std::filesystem::path& path,
                                              image::FormatCode code);

// Why a key picture is refused, in the user's words; empty when it is accepted.
std::string_view keyRefusal(const keying::KeyVerdicts& verdicts);

// What differs between the hide and the extract dialog when a key picture is loaded.
struct KeyPictureStep {
  std::string_view prompt;
  bool welcomeRightAfterLoad = false;
  // Immediate draw of the key panel; false when it cannot be drawn.
  std::function<bool(const image::Image&)> draw;
  std::function<void(const std::filesystem::path&)> showPath;
};

// Asks for a key picture, loads it and derives the key material from it. `keyImage` is the
// key slot, `keyReady` the dialog's flag; both change as the dialogs describe.
Outcome loadKeyPicture(Interaction& ui, const KeyPictureStep& step, keying::KeyMaterial& key,
                       std::shared_ptr<const image::Image>& keyImage, bool& keyReady);

// The dialogs' message box.
void showBox(Interaction& ui, std::string_view text, bool failure = true);

}  // namespace velmoor::runs
