// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and judging a key picture: the step both dialogs share, and the judgement the command
// line's key check gives.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "image/Image.h"
#include "image/ImageFile.h"
#include "keying/KeyMaterial.h"
#include "runs/Interaction.h"

namespace velmoor::runs {

// The key material a run derives from its key picture; front ends own one and lend it to runs.
using keying::KeyMaterial;

// Loads a picture with the format its extension selects; when it gives no picture, the result
// says why. `ui`, if given, hears how far the decoding is.
image::LoadResult loadChosenPicture(const std::filesystem::path& path, image::FormatCode code,
                                    ProgressListener* ui = nullptr);

// Why a key picture is refused, in the user's words; empty when it is accepted.
std::string_view keyRefusal(const keying::KeyVerdicts& verdicts);

// What a picture is worth as a key.
struct KeyJudgement {
  std::shared_ptr<const image::Image> picture;  // as loaded and promoted; empty when unreadable
  std::string loadError;                        // the decoder's reason when it is unreadable
  std::string_view refusal;                     // the user's message when it is refused
  bool stopped = false;  // the caller stopped it before the key material was derived

  bool accepted() const { return picture && !stopped && refusal.empty(); }
};

// Sees the loaded key picture before the key material is derived from it; false stops there.
using KeyPictureLoaded = std::function<bool(const std::shared_ptr<const image::Image>&)>;

// Judges a key picture: loads it by its extension, promotes it to 24 bits unless it is grey,
// derives `key` from it and turns the verdicts into the refusal the user sees. `ui`, if given,
// hears how far the decoding is.
KeyJudgement judgeKeyPicture(const std::filesystem::path& path, keying::KeyMaterial& key,
                             const KeyPictureLoaded& loaded = {}, ProgressListener* ui = nullptr);

// What both dialogs show of a key picture. Defaults show nothing.
class KeyPictureView : public Interaction {
 public:
  // Immediate draw into the key panel; false when the picture cannot be drawn.
  virtual bool drawKey(const image::Image&) { return true; }
  // Caption and path box of the key picture.
  virtual void showKeyPath(const std::filesystem::path&) {}
};

// What differs between the hide and the extract dialog when a key picture is loaded.
struct KeyPictureStep {
  std::string_view prompt;
  bool welcomeRightAfterLoad = false;
};

// The key picture a dialog holds: the picture, the file it came from (which no output may
// replace) and the dialog's flag.
struct KeySlot {
  std::shared_ptr<const image::Image> picture;
  std::filesystem::path path;
  bool ready = false;
};

// Asks for a key picture, loads it and derives the key material from it. The slot changes as
// the dialogs describe.
Outcome loadKeyPicture(KeyPictureView& ui, KeyPictureStep step, keying::KeyMaterial& key,
                       KeySlot& slot);

}  // namespace velmoor::runs
