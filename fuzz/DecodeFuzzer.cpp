// Feeds arbitrary bytes to one decoder, chosen at build time by its format code. Any outcome but
// a picture or an error value (a crash, a sanitizer report, an escaping exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/ImageFile.h"

// Keeps the pixel reads below from being optimised away.
volatile unsigned velmoorFuzzPixelSum;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmoor::image;
  const LoadResult result =
      decodeImage(std::span(data, size), static_cast<FormatCode>(VELMOOR_FUZZ_FORMAT));
  if (result.image) {
    // Touch every pixel so that a decoder that returns a short raster is caught here.
    const Image& picture = *result.image;
    unsigned sum = 0;
    for (std::uint32_t y = 0; y < picture.height(); ++y)
      for (const std::uint8_t byte : picture.row(y)) sum += byte;
    velmoorFuzzPixelSum = sum;
  }
  return 0;
}
