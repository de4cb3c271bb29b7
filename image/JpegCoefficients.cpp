// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing JPEG coefficients as values: the codec's exceptions end here.
#include "image/JpegCoefficients.h"

#include <array>
#include <fstream>
#include <new>
#include <stdexcept>

#include "files/AtomicFileWriter.h"
#include "files/FileReading.h"
#include "image/codecs/jpeg/JpegCoefficientCodec.h"

namespace velmoor::image {
namespace {

// Largest JPEG file read; a file within kMaxPixels is far smaller.
constexpr std::uint64_t kMaxJpegFileBytes = std::uint64_t{1} << 30;

}  // namespace

CoefficientsResult decodeJpegCoefficients(std::span<const std::uint8_t> bytes) {
  try {
    return {codecs::readJpegCoefficients(bytes), {}, CodecErrorKind::Failed};
  } catch (const CodecError& e) {
    return {std::nullopt, e.what(), e.kind()};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, "not enough memory for the picture's coefficients",
            CodecErrorKind::Failed};
  }
}

CoefficientsResult loadJpegCoefficients(const std::filesystem::path& path) {
  std::string error;
  const auto bytes = files::readWholeFile(path, kMaxJpegFileBytes, error);
  if (!bytes) return {std::nullopt, error, CodecErrorKind::Failed};
  return decodeJpegCoefficients(*bytes);
}

bool startsLikeJpeg(const std::filesystem::path& path) {
  // Opening a named pipe to read would wait for a writer: only a regular file is looked into.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  std::array<char, 3> start{};
  if (!file.read(start.data(), start.size())) return false;
  return static_cast<unsigned char>(start[0]) == 0xff &&
         static_cast<unsigned char>(start[1]) == 0xd8 &&
         static_cast<unsigned char>(start[2]) == 0xff;
}

CoefficientsEncodeResult encodeJpegCoefficients(const JpegCoefficients& coefficients) {
  try {
    return {codecs::writeJpegCoefficients(coefficients), {}};
  } catch (const CodecError& e) {
    return {{}, e.what()};
  } catch (const std::bad_alloc&) {
    return {{}, "not enough memory to write the picture"};
  }
}

std::optional<std::string> saveJpegCoefficients(const JpegCoefficients& coefficients,
                                                const std::filesystem::path& path) {
  CoefficientsEncodeResult encoded = encodeJpegCoefficients(coefficients);
  if (!encoded.error.empty()) return encoded.error;
  return files::writeFileAtomically(path, encoded.bytes);
}

}  // namespace velmoor::image
