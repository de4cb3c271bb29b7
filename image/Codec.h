// The one interface every picture format implements: recognise, decode, encode.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/FormatCode.h"
#include "image/Image.h"

namespace velmoor::image {

// Thrown inside a codec for any content it cannot handle; the loader turns it into an error value.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Codec {
 public:
  virtual ~Codec() = default;

  virtual FormatCode code() const = 0;
  // True when the bytes plausibly hold this format (a magic number where the format has one).
  virtual bool sniff(std::span<const std::uint8_t> bytes) const = 0;
  // Decodes a whole file. Throws CodecError with a short reason on anything it cannot read.
  virtual Image decode(std::span<const std::uint8_t> bytes) const = 0;
  // Encodes losslessly: every red, green and blue value survives a decode of the result.
  // Throws CodecError when the picture cannot be written in this format.
  virtual std::vector<std::uint8_t> encode(const Image& image) const = 0;
  virtual bool canEncode() const { return true; }
};

// Checks a decoded size against kMaxPixels and zero; throws CodecError when it is not acceptable.
void checkDimensions(std::uint64_t width, std::uint64_t height);

}  // namespace velmoor::image
