// SPDX-License-Identifier: GPL-3.0-or-later
// Loads a picture and saves it again through the picture layer, as a hide run does with its
// carrier but with nothing hidden: the yardstick compare.sh measures a hide against.
//   velmoor_loadsave INPUT OUTPUT   (formats by their own extensions, as the runs choose them)
#include <cstdio>

#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

int main(int argc, char** argv) {
  using namespace velmoor;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  image::LoadResult loaded =
      image::loadImage(argv[1], image::formatOfOwnExtension(image::extensionOf(argv[1])));
  if (!loaded.image) {
    std::fprintf(stderr, "%s: %s\n", argv[1], loaded.error.c_str());
    return 1;
  }
  loaded.image->promoteToTruecolour();
  const image::FormatCode code = image::formatOfOwnExtension(image::extensionOf(argv[2]));
  if (!image::canSave(code)) {
    std::fprintf(stderr, "%s: not a format pictures are saved in\n", argv[2]);
    return 1;
  }
  if (const auto error = image::saveImage(*loaded.image, argv[2], code)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error->c_str());
    return 1;
  }
  return 0;
}
