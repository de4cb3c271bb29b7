// SPDX-License-Identifier: GPL-3.0-or-later
// The whole extract run over arbitrary picture bytes with a fixed key picture: load, key, head,
// body, write. The input is written to a file with no known extension, so every decoder that
// recognises it gets a try, exactly as for a user's file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSetup.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

struct Paths {
  std::filesystem::path folder, picture, key, extracted;
};

const Paths& paths() {
  static const Paths p = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmoor-fuzz-XXXXXX").string();
    Paths made;
    made.folder = ::mkdtemp(pattern.data());
    made.picture = made.folder / "picture.input";
    made.key = made.folder / "key.png";
    made.extracted = made.folder / "extracted";
    if (image::saveImage(fuzz::keyPicture(), made.key, image::FormatCode::Png)) std::abort();
    return made;
  }();
  return p;
}

void clearOutputs(const Paths& p) {
  // Whatever the run wrote (the extracted file under any extension, or a stray temporary).
  for (const auto& entry : std::filesystem::directory_iterator(p.folder))
    if (entry.path() != p.picture && entry.path() != p.key) std::filesystem::remove(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Paths& p = paths();
  {
    std::ofstream out(p.picture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzz::FixedAnswers<runs::ExtractView> view;
  view.stegImage = p.picture;
  view.key = p.key;
  view.saveExtracted = p.extracted;
  keying::KeyMaterial key;
  runs::ExtractSession session(view, key);
  if (session.loadStegImage() == runs::Outcome::Done && session.loadKeyImage() == runs::Outcome::Done)
    session.extractMessageFile();
  clearOutputs(p);
  return 0;
}
