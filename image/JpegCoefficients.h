// SPDX-License-Identifier: GPL-3.0-or-later
// A JPEG file as its quantized DCT coefficients: the cover that is changed without ever being
// decoded to pixels. Read and written with libjpeg's coefficient interface; a written file repeats
// everything of the file it was read from (quantization tables, sampling, size, colour space,
// restart interval, baseline or progressive, the APPn and COM markers) but the coefficients.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/Codec.h"

namespace velmoor::image {

inline constexpr int kBlockCoefficients = 64;
// What a quantized coefficient of an 8-bit JPEG may hold: Huffman coding has no codes beyond.
inline constexpr std::int16_t kLeastCoefficient = -1024;
inline constexpr std::int16_t kGreatestCoefficient = 1023;

// The colour space the file's components are coded in.
enum class JpegColourSpace { Grey, YCbCr, Rgb, Cmyk, Ycck, Other };

// One component's coefficients: blocks row by row, 64 to a block in natural order (index
// 8 * vertical frequency + horizontal frequency). A row's last block and the last row of blocks
// may reach past the picture's edge; the blocks a file adds only to complete its last MCUs are
// not here (the writer makes them anew).
struct CoefficientPlane {
  std::uint32_t widthInBlocks = 0;
  std::uint32_t heightInBlocks = 0;
  int horizontalSampling = 1;  // the component's sampling factors, as the file gives them
  int verticalSampling = 1;
  std::array<std::uint16_t, kBlockCoefficients> quantization{};  // natural order
  std::vector<std::int16_t> coefficients;

  std::span<std::int16_t, kBlockCoefficients> block(std::uint32_t x, std::uint32_t y) {
    return std::span<std::int16_t, kBlockCoefficients>(coefficients.data() + blockOffset(x, y),
                                                       kBlockCoefficients);
  }
  std::span<const std::int16_t, kBlockCoefficients> block(std::uint32_t x, std::uint32_t y) const {
    return std::span<const std::int16_t, kBlockCoefficients>(
        coefficients.data() + blockOffset(x, y), kBlockCoefficients);
  }
  std::size_t blockOffset(std::uint32_t x, std::uint32_t y) const {
    return (std::size_t{y} * widthInBlocks + x) * kBlockCoefficients;
  }
};

// An APPn or COM marker as the file holds it (code 0xE0 to 0xEF, or 0xFE), without its length.
struct JpegMarker {
  std::uint8_t code = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const JpegMarker&) const = default;
};

class JpegCoefficients {
 public:
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  JpegColourSpace colourSpace() const { return colourSpace_; }
  bool isProgressive() const { return progressive_; }
  // MCUs between restart markers; 0 for none.
  unsigned restartInterval() const { return restartInterval_; }
  // In the file's component order: luminance first for YCbCr.
  std::vector<CoefficientPlane>& planes() { return planes_; }
  const std::vector<CoefficientPlane>& planes() const { return planes_; }
  // The APPn and COM markers in file order (JFIF, EXIF, ICC profile, Adobe, comments, ...).
  const std::vector<JpegMarker>& markers() const { return markers_; }
  // The file these were read from: a written file takes its headers from it.
  std::span<const std::uint8_t> sourceFile() const { return source_; }

  // Filled by the reader only; the planes' sizes must stay as read.
  struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    JpegColourSpace colourSpace = JpegColourSpace::Other;
    bool progressive = false;
    unsigned restartInterval = 0;
  };
  JpegCoefficients(const Header& header, std::vector<CoefficientPlane> planes,
                   std::vector<JpegMarker> markers, std::vector<std::uint8_t> source)
      : width_(header.width),
        height_(header.height),
        colourSpace_(header.colourSpace),
        progressive_(header.progressive),
        restartInterval_(header.restartInterval),
        planes_(std::move(planes)),
        markers_(std::move(markers)),
        source_(std::move(source)) {}

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  JpegColourSpace colourSpace_;
  bool progressive_;
  unsigned restartInterval_;
  std::vector<CoefficientPlane> planes_;
  std::vector<JpegMarker> markers_;
  std::vector<std::uint8_t> source_;
};

struct CoefficientsResult {
  std::optional<JpegCoefficients> coefficients;  // empty on failure
  std::string error;                             // why, when empty
  CodecErrorKind kind = CodecErrorKind::Failed;
};

// Reads a JPEG file's coefficients. Never throws for bad content: the error says why.
CoefficientsResult decodeJpegCoefficients(std::span<const std::uint8_t> bytes);
CoefficientsResult loadJpegCoefficients(const std::filesystem::path& path);
// Whether the file begins as every JPEG file does (a start-of-image marker and another marker):
// worth reading its coefficients. False when it cannot be read or is no regular file.
bool startsLikeJpeg(const std::filesystem::path& path);

struct CoefficientsEncodeResult {
  std::vector<std::uint8_t> bytes;
  std::string error;  // non-empty on failure
};
// Writes the coefficients as a JPEG file with every header of the file they were read from.
CoefficientsEncodeResult encodeJpegCoefficients(const JpegCoefficients& coefficients);
// Encodes and writes crash-safely, replacing an existing file. Returns an error text, or nothing.
std::optional<std::string> saveJpegCoefficients(const JpegCoefficients& coefficients,
                                                const std::filesystem::path& path);

}  // namespace velmoor::image
