// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the generated seeds of the fuzz corpora: small pictures in every format the codecs can
// write (truecolour, grey and palette), and pictures that hide a short file under the fuzzers'
// fixed key, so that the extract fuzzer starts past the signature check; for the envelope fuzzer,
// envelopes sealed for its identity, a compressed tar stream and the published age vectors.
//   fuzz_make_seeds OUTPUT_FOLDER
// gives OUTPUT_FOLDER/ID/ for each decoder (empty for a format the codecs do not write),
// OUTPUT_FOLDER/extract/ and OUTPUT_FOLDER/envelope/.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>

#include "FuzzIdentity.h"
#include "FuzzSetup.h"
#include "envelope/AgeFile.h"
#include "envelope/Envelope.h"
#include "envelope/TarArchive.h"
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

void writeSeed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

bool envelopeSeeds(const std::filesystem::path& work, const std::filesystem::path& folder) {
  const auto tree = work / "Mappe";
  std::filesystem::create_directories(tree / "Unter");
  std::ofstream(tree / "Unter" / "Ärger.txt") << "ok";
  std::ofstream(tree / "leer");
  std::ofstream(tree / "notes.txt") << std::string(300, 'n');
  auto inputs = envelope::collectInputs({tree});
  if (!std::holds_alternative<std::vector<envelope::EnvelopeInput>>(inputs)) return false;
  const auto& files = std::get<std::vector<envelope::EnvelopeInput>>(inputs);
  const envelope::AgeKey identity = fuzz::envelopeIdentity();
  auto sealed = envelope::sealEnvelope(files, identity);
  auto archive = envelope::packArchive(files, 1 << 20);
  if (!std::holds_alternative<std::vector<std::uint8_t>>(sealed) ||
      !std::holds_alternative<std::vector<std::uint8_t>>(archive))
    return false;
  writeSeed(folder / "sealed-tree.age", std::get<std::vector<std::uint8_t>>(sealed));
  writeSeed(folder / "tree.tar.zst", std::get<std::vector<std::uint8_t>>(archive));
  const std::vector<std::uint8_t> plain = {'p', 'l', 'a', 'i', 'n'};
  writeSeed(folder / "sealed-plain.age", envelope::sealAgeFile(plain, identity, 10));
  // Each published vector is a few description lines, an empty line and the age file; the
  // deflated ones, and the folder's licence and read-me, are left out.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(VELMOOR_FIXTURES) / "age-testkit")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::size_t start = text.find("\n\n");
    if (!text.starts_with("expect: ") || start == std::string::npos ||
        text.find("\ncompressed: ") < start)
      continue;
    const std::string file = text.substr(start + 2);
    writeSeed(folder / ("testkit-" + entry.path().filename().string()),
              {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  }
  return true;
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
  std::filesystem::create_directories(out / "envelope");
  ok &= envelopeSeeds(work, out / "envelope");
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
