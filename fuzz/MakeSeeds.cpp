// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the generated seeds of the fuzz corpora: small pictures in every format the codecs can
// write (truecolour, grey and palette), and pictures that hide a short file under the fuzzers'
// fixed key, so that the extract fuzzer starts past the signature check.
//   fuzz_make_seeds OUTPUT_FOLDER
// gives OUTPUT_FOLDER/ID/ for each decoder (empty for a format the codecs do not write) and
// OUTPUT_FOLDER/extract/.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "FuzzSetup.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

image::Image noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  image::Image picture = image::Image::truecolour(width, height);
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (auto& byte : picture.row(y)) byte = static_cast<std::uint8_t>(random() & 0xFF);
  return picture;
}

// A 16-colour palette picture, or one with the 256-entry grey palette.
image::Image palettePicture(std::uint32_t width, std::uint32_t height, bool grey) {
  std::vector<image::Colour> palette;
  for (int i = 0; i < (grey ? 256 : 16); ++i) {
    const auto v = static_cast<std::uint8_t>(grey ? i : i * 16);
    palette.push_back(grey ? image::Colour{v, v, v}
                           : image::Colour{v, static_cast<std::uint8_t>(255 - v), 40});
  }
  image::Image picture = image::Image::paletted(width, height, palette);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.setIndex(x, y, static_cast<std::uint8_t>((x + 3 * y) % palette.size()));
  return picture;
}

bool save(const image::Image& picture, const std::filesystem::path& path, image::FormatCode code) {
  if (const auto error = image::saveImage(picture, path, code)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error->c_str());
    return false;
  }
  return true;
}

bool hideSeed(const std::filesystem::path& work, const std::filesystem::path& output,
              std::size_t messageLength) {
  fuzz::FixedAnswers<runs::HideView> view;
  view.original = work / "carrier.png";
  view.key = work / "key.png";
  view.message = work / "message.txt";
  view.saveImage = output;
  if (!save(noise(96, 12, 5), view.original, image::FormatCode::Png) ||
      !save(fuzz::keyPicture(), view.key, image::FormatCode::Png))
    return false;
  std::ofstream(view.message) << std::string(messageLength, 'm');
  keying::KeyMaterial key;
  runs::HideSession session(view, key);
  return session.loadOriginalImage() == runs::Outcome::Done &&
         session.loadKeyImage() == runs::Outcome::Done &&
         session.loadMessageFile() == runs::Outcome::Done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  bool ok = true;
  for (const image::Codec* codec : image::registeredCodecs()) {
    const auto folder = out / codec->id;
    std::filesystem::create_directories(folder);
    if (!codec->canEncode) continue;
    const std::string ext = "." + std::string(codec->extensions.front());
    ok &= save(noise(7, 5, 1), folder / ("generated-rgb" + ext), codec->code);
    ok &= save(palettePicture(9, 4, false), folder / ("generated-palette" + ext), codec->code);
    ok &= save(palettePicture(5, 3, true), folder / ("generated-grey" + ext), codec->code);
  }
  const auto extract = out / "extract";
  const auto work = out / "work";
  std::filesystem::create_directories(extract);
  std::filesystem::create_directories(work);
  for (const image::Codec* codec : image::registeredCodecs()) {
    if (!codec->canEncode) continue;
    for (const std::size_t length : {0, 5, 200}) {
      const std::string name =
          "hidden-" + std::to_string(length) + "." + std::string(codec->extensions.front());
      ok &= hideSeed(work, extract / name, length);
    }
  }
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
