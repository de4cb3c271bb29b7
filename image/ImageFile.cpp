// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/ImageFile.h"

#include <algorithm>
#include <new>

#include "files/AtomicFileWriter.h"
#include "files/FileReading.h"
#include "image/Codec.h"
#include "image/FormatRegistry.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {

namespace {

// Largest picture file read at all; far beyond any picture within kMaxPixels.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{2} << 30;

LoadResult decodeWith(const Codec& codec, std::span<const std::uint8_t> bytes,
                      const ProgressCallback& progress) {
  try {
    Image image = progress && codec.decodeReportingRows ? codec.decodeReportingRows(bytes, progress)
                                                        : codec.decode(bytes);
    if (!image.isValid()) return {std::nullopt, "empty picture"};
    image.setSourceFormat(codec.code);
    return {std::move(image), {}};
  } catch (const CodecError& e) {
    return {std::nullopt, e.what()};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, "not enough memory for the picture"};
  } catch (const std::length_error&) {
    return {std::nullopt, "picture too large"};
  }
}

bool sameColours(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (std::uint32_t y = 0; y < a.height(); ++y)
    if (!sameColoursInRow(a, y, b, y)) return false;
  return true;
}

}  // namespace

bool sameColoursInRow(const Image& a, std::uint32_t ya, const Image& b, std::uint32_t yb) {
  if (!a.hasPalette() && !b.hasPalette()) return std::ranges::equal(a.row(ya), b.row(yb));
  for (std::uint32_t x = 0; x < a.width(); ++x)
    if (a.pixel(x, ya) != b.pixel(x, yb)) return false;
  return true;
}

void checkDimensions(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) throw CodecError("picture has no pixels");
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
    throw CodecError("picture too large (more than 128 Mi pixels)", CodecErrorKind::TooLarge);
}

void checkDataCanFill(std::uint64_t width, std::uint64_t height, std::uint64_t neededBytes,
                      std::uint64_t fileBytes) {
  checkDataCanFill(width, height, neededBytes, fileBytes, fileBytes);
}

void checkDataCanFill(std::uint64_t width, std::uint64_t height, std::uint64_t neededDataBytes,
                      std::uint64_t dataBytes, std::uint64_t fileBytes) {
  if (dataBytes < neededDataBytes)
    throw CodecError("file declares " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels but holds " + std::to_string(fileBytes) + " bytes",
                     CodecErrorKind::Truncated);
}

LoadResult decodeImage(std::span<const std::uint8_t> bytes, FormatCode code,
                       const ProgressCallback& progress) {
  if (code != FormatCode::Unknown) {
    const Codec* codec = findCodec(code);
    if (!codec) return {std::nullopt, "unknown format code"};
    return decodeWith(*codec, bytes, progress);
  }
  std::string firstError = "unrecognised picture format";
  for (const Codec* codec : registeredCodecs()) {
    if (!codec->sniff(bytes)) continue;
    LoadResult result = decodeWith(*codec, bytes, progress);
    if (result.image) return result;
    if (firstError == "unrecognised picture format") firstError = result.error;
  }
  return {std::nullopt, firstError};
}

// Enough leading bytes for every codec's sniff.
constexpr std::uint64_t kHeadBytes = 4096;

// The refusal a file gets from its first bytes alone, so that a large file that is no picture of
// the kind asked for is not read whole first. Nothing when the whole file must be decoded.
std::optional<LoadResult> refusalFromHead(std::span<const std::uint8_t> head, FormatCode code) {
  if (code == FormatCode::Unknown) {
    for (const Codec* codec : registeredCodecs())
      if (codec->sniff(head)) return std::nullopt;
    return LoadResult{std::nullopt, "unrecognised picture format"};
  }
  const Codec* codec = findCodec(code);
  if (!codec || codec->sniff(head)) return std::nullopt;
  // The decoders that check the leading bytes themselves refuse the head as they would the file.
  try {
    codec->decode(head);
  } catch (const CodecError& e) {
    if (e.kind() == CodecErrorKind::NotThisFormat) return LoadResult{std::nullopt, e.what()};
  } catch (const std::bad_alloc&) {  // the head's size says nothing of the format: the file decides
  } catch (const std::length_error&) {
  }
  return std::nullopt;
}

LoadResult loadImage(const std::filesystem::path& path, FormatCode code,
                     const ProgressCallback& progress) {
  std::string error;
  const auto head = files::readFileHead(path, kHeadBytes, error);
  if (!head) return {std::nullopt, error};
  if (head->size() < kHeadBytes)
    return decodeImage(*head, code, progress);  // the whole file already
  if (auto refused = refusalFromHead(*head, code)) return std::move(*refused);
  const auto bytes = files::readWholeFile(path, kMaxFileBytes, error);
  if (!bytes) return {std::nullopt, error};
  return decodeImage(*bytes, code, progress);
}

std::optional<std::string> compareWithFile(const Image& expected, const std::filesystem::path& path,
                                           FormatCode code, const ProgressCallback& progress) {
  const Codec* codec = findCodec(code);
  if (!codec) return "unknown format code";
  if (!codec->compare) {
    LoadResult loaded = loadImage(path, code, progress);
    if (!loaded.image) return loaded.error;
    return sameColours(*loaded.image, expected) ? std::nullopt
                                                : std::optional<std::string>("the picture differs");
  }
  std::string error;
  const auto bytes = files::readWholeFile(path, kMaxFileBytes, error);
  if (!bytes) return error;
  try {
    return codec->compare(*bytes, expected, progress);
  } catch (const CodecError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "not enough memory for the picture";
  }
}

bool canSave(FormatCode code) {
  const Codec* codec = findCodec(code);
  return codec && codec->canEncode;
}

EncodeResult encodeImage(const Image& image, FormatCode code, const ProgressCallback& progress) {
  const Codec* codec = findCodec(code);
  if (!codec || !codec->canEncode) return {{}, "this format cannot be written"};
  if (!image.isValid()) return {{}, "no picture to write"};
  try {
    if (progress && codec->encodeReportingRows)
      return {codec->encodeReportingRows(image, progress), {}};
    return {codec->encode(image), {}};
  } catch (const CodecError& e) {
    return {{}, e.what()};
  } catch (const std::bad_alloc&) {
    return {{}, "not enough memory to encode the picture"};
  }
}

std::optional<std::string> saveImage(const Image& image, const std::filesystem::path& path,
                                     FormatCode code) {
  EncodeResult encoded = encodeImage(image, code);
  if (!encoded.error.empty()) return encoded.error;
  return files::writeFileAtomically(path, encoded.bytes);
}

}  // namespace velmoor::image
