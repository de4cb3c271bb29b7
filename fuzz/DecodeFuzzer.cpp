// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to one decoder, chosen by its id when the fuzzer starts:
//   fuzz_decode --format=ID [libFuzzer flags and corpus folders]
// libFuzzer ignores flags that start with "--", and passes them on to the processes it starts.
// Any outcome but a picture or an error value (a crash, a sanitizer report, an escaping
// exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor::image;

// Set once, before the first input.
FormatCode decoderFormat = FormatCode::Unknown;

// Keeps the pixel reads below from being optimised away.
volatile unsigned pixelSum;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  constexpr std::string_view kFlag = "--format=";
  for (int i = 1; i < *argc; ++i) {
    const std::string_view argument = (*argv)[i];
    if (!argument.starts_with(kFlag)) continue;
    if (const Codec* codec = findCodecById(argument.substr(kFlag.size()))) {
      decoderFormat = codec->code;
      return 0;
    }
  }
  std::fprintf(stderr, "usage: %s --format=ID [libFuzzer flags] [CORPUS...]\nIDs:", (*argv)[0]);
  for (const Codec* codec : registeredCodecs())
    std::fprintf(stderr, " %.*s", static_cast<int>(codec->id.size()), codec->id.data());
  std::fprintf(stderr, "\n");
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LoadResult result = decodeImage(std::span(data, size), decoderFormat);
  if (result.image) {
    // Touch every pixel so that a decoder that returns a short raster is caught here.
    const Image& picture = *result.image;
    unsigned sum = 0;
    for (std::uint32_t y = 0; y < picture.height(); ++y)
      for (const std::uint8_t byte : picture.row(y)) sum += byte;
    pixelSum = sum;
  }
  return 0;
}
