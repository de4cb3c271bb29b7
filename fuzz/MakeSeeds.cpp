// Writes the generated seeds of the fuzz corpora: small pictures in every format the codecs can
// write (truecolour, grey and palette), and pictures that hide a short file under the fuzzers'
// fixed key, so that the extract fuzzer starts past the signature check.
//   fuzz_make_seeds OUTPUT_FOLDER
// gives OUTPUT_FOLDER/<format>/ for each decoder and OUTPUT_FOLDER/extract/.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "FuzzSetup.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

struct Written {
  const char* folder;
  const char* extension;
  image::FormatCode code;
};

const Written kFormats[] = {
    {"bmp", "bmp", image::FormatCode::Bmp}, {"gif", "gif", image::FormatCode::Gif},
    {"png", "png", image::FormatCode::Png}, {"tiff", "tif", image::FormatCode::Tiff},
    {"tga", "tga", image::FormatCode::Tga}, {"pcx", "pcx", image::FormatCode::Pcx},
    {"jp2", "jp2", image::FormatCode::Jp2}, {"jpc", "jpc", image::FormatCode::Jpc},
    {"pnm", "pnm", image::FormatCode::Pnm}, {"ras", "ras", image::FormatCode::Ras},
};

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
  for (const Written& format : kFormats) {
    const auto folder = out / format.folder;
    std::filesystem::create_directories(folder);
    const std::string ext = std::string(".") + format.extension;
    ok &= save(noise(7, 5, 1), folder / ("generated-rgb" + ext), format.code);
    ok &= save(palettePicture(9, 4, false), folder / ("generated-palette" + ext), format.code);
    ok &= save(palettePicture(5, 3, true), folder / ("generated-grey" + ext), format.code);
  }
  const auto extract = out / "extract";
  const auto work = out / "work";
  std::filesystem::create_directories(extract);
  std::filesystem::create_directories(work);
  for (const Written& format : kFormats)
    for (const std::size_t length : {0, 5, 200})
      ok &= hideSeed(work, extract / ("hidden-" + std::to_string(length) + "." + format.extension),
                     length);
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
