// SPDX-License-Identifier: GPL-3.0-or-later
// One picture format: the facts the program knows about it and what its codec does (recognise,
// decode, encode; where it can, report rows done and compare a file with a picture row by row).
// Each codec defines its formats as a Codec; the registry (image/codecs/Codecs.h) lists them all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/FormatCode.h"
#include "image/Image.h"
#include "image/Progress.h"

namespace velmoor::image {

// What went wrong, for the code that decides what to do next; the text is for people.
enum class CodecErrorKind {
  NotThisFormat,  // the leading bytes are not this format's: the rest of the file cannot help
  Truncated,      // the data ends before the picture does
  TooLarge,       // more pixels than the program reads, or more than the format can hold
  Unsupported,    // a variant of the format, or a picture, this codec does not read or write
  Corrupt,        // any other breach of the format's rules
  Failed,         // the library or the system failed: no memory, no decoder, a write refused
};

// Thrown inside a codec for any content it cannot handle; the loader turns it into an error value.
class CodecError : public std::runtime_error {
 public:
  explicit CodecError(const std::string& reason, CodecErrorKind kind = CodecErrorKind::Corrupt)
      : std::runtime_error(reason), kind_(kind) {}
  CodecErrorKind kind() const { return kind_; }

 private:
  CodecErrorKind kind_;
};

struct Codec {
  std::string_view name;  // for people: "PNG", "JPEG 2000 code stream"
  // For names of files and programs: fuzz targets, seed folders, kept crashers ("tiff", "jpc").
  std::string_view id;
  FormatCode code;
  // The extensions the format is known by, in lower case; the first is its own, the one the
  // program's file choices name it by.
  std::span<const std::string_view> extensions;
  // True when the bytes plausibly hold this format (a magic number where the format has one).
  bool (*sniff)(std::span<const std::uint8_t> bytes);
  // Decodes a whole file. Throws CodecError with a short reason on anything it cannot read.
  Image (*decode)(std::span<const std::uint8_t> bytes);
  // Encodes losslessly: every red, green and blue value survives a decode of the result.
  // Throws CodecError when the picture cannot be written in this format.
  std::vector<std::uint8_t> (*encode)(const Image& image);
  bool canEncode = true;
  // Decodes as `decode` does, telling `progress` of the rows done; null for codecs whose library
  // cannot say.
  Image (*decodeReportingRows)(std::span<const std::uint8_t> bytes,
                               const ProgressCallback& progress) = nullptr;
  // Encodes as `encode` does, telling `progress` of the rows done; null as above.
  std::vector<std::uint8_t> (*encodeReportingRows)(const Image& image,
                                                   const ProgressCallback& progress) = nullptr;
  // Compares a file with a picture a row at a time, never holding the file's whole picture:
  // nothing when the size and every pixel's colour agree, else how they differ. Throws as
  // `decode` does. Null where the whole file is decoded and compared instead.
  std::optional<std::string> (*compare)(std::span<const std::uint8_t> bytes, const Image& expected,
                                        const ProgressCallback& progress) = nullptr;
};

// Whether row `ya` of `a` and row `yb` of `b`, of equal width, show the same colours (alpha
// aside), whether either holds a palette or not. For the codecs' `compare`.
bool sameColoursInRow(const Image& a, std::uint32_t ya, const Image& b, std::uint32_t yb);

// Checks a decoded size against kMaxPixels and zero; throws CodecError when it is not acceptable.
void checkDimensions(std::uint64_t width, std::uint64_t height);
// Refuses, before any raster is allocated, a file of `fileBytes` that cannot hold the `neededBytes`
// its declared width x height would take at the least: a short file never costs a large raster.
void checkDataCanFill(std::uint64_t width, std::uint64_t height, std::uint64_t neededBytes,
                      std::uint64_t fileBytes);
// As above for a file of `fileBytes` of which only `dataBytes` hold the picture's compressed data,
// which must come to `neededDataBytes` at the least.
void checkDataCanFill(std::uint64_t width, std::uint64_t height, std::uint64_t neededDataBytes,
                      std::uint64_t dataBytes, std::uint64_t fileBytes);

}  // namespace velmoor::image
