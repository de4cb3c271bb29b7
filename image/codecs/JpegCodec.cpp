// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG pictures through libjpeg(-turbo), decoded from memory; JPEG is never written (lossy).
//
// libjpeg's errors: image/codecs/JpegLibraryErrors.h; the picture is allocated between stages.
#include <cstring>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"
#include "image/codecs/JpegLibraryErrors.h"

namespace velmoor::image::codecs {
namespace {

struct Header {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
};

bool readHeader(jpeg_decompress_struct& info, JpegErrorManager& errors,
                std::span<const std::uint8_t> bytes, Header& header) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Grey stays grey, CMYK and YCCK arrive as CMYK, everything else as RGB.
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      break;
    default:
      info.out_color_space = JCS_RGB;
  }
  header.width = info.image_width;
  header.height = info.image_height;
  header.colourSpace = info.out_color_space;
  return true;
}

bool startDecompress(jpeg_decompress_struct& info, JpegErrorManager& errors) {
  if (setjmp(errors.jump)) return false;
  jpeg_start_decompress(&info);
  return true;
}

// Decodes the next `count` rows into `rows`, `stride` bytes apart.
bool readRows(jpeg_decompress_struct& info, JpegErrorManager& errors, std::uint8_t* rows,
              std::size_t stride, JDIMENSION count) {
  if (setjmp(errors.jump)) return false;
  for (JDIMENSION i = 0; i < count; ++i) {
    JSAMPROW row = rows + std::size_t{i} * stride;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  return true;
}

bool finishDecompress(jpeg_decompress_struct& info, JpegErrorManager& errors) {
  if (setjmp(errors.jump)) return false;
  jpeg_finish_decompress(&info);
  return true;
}

// Rows are decoded a band of about this many bytes at a time.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

class JpegReader {
 public:
  JpegReader() { useErrorManager(info_, errors_); }
  ~JpegReader() { jpeg_destroy_decompress(&info_); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  Image read(std::span<const std::uint8_t> bytes) {
    Header header;
    if (!readHeader(info_, errors_, bytes, header)) fail();
    checkDimensions(header.width, header.height);
    refuseUnfillableJpeg(info_, bytes.size());
    const std::size_t components = header.colourSpace == JCS_GRAYSCALE ? 1
                                   : header.colourSpace == JCS_CMYK    ? 4
                                                                       : 3;
    const std::size_t stride = components * header.width;
    if (!startDecompress(info_, errors_)) fail();
    if (static_cast<std::size_t>(info_.output_components) * info_.output_width != stride ||
        info_.output_height != header.height)
      throw CodecError("JPEG: unexpected output size");
    const auto bands = readBands(stride, header.height);
    if (!finishDecompress(info_, errors_)) fail();

    Image image = components == 1 ? Image::paletted(header.width, header.height, greyRamp(), 8)
                                  : Image::truecolour(header.width, header.height);
    for (JDIMENSION top = 0; top < header.height; ++top) {
      const std::vector<std::uint8_t>& band = bands[top / bandRows(stride)];
      const std::uint8_t* from = band.data() + (top % bandRows(stride)) * stride;
      std::span<std::uint8_t> to = image.row(header.height - 1 - top);
      if (components != 4) {
        std::memcpy(to.data(), from, stride);
        continue;
      }
      // CMYK from JPEG is taken as Adobe writes it, inverted (stored value = 255 - ink), the
      // way ImageMagick reads it: each colour is value * black value / 255, rounded.
      for (JDIMENSION x = 0; x < header.width; ++x, from += 4)
        for (int c = 0; c < 3; ++c)
          to[x * 3 + static_cast<unsigned>(c)] =
              static_cast<std::uint8_t>((unsigned{from[c]} * from[3] + 127u) / 255u);
    }
    return image;
  }

 private:
  static JDIMENSION bandRows(std::size_t stride) {
    return static_cast<JDIMENSION>(std::max<std::size_t>(1, kBandBytes / stride));
  }

  // The picture's rows, top first, a band at a time: the picture itself is allocated only once
  // every row has decoded, so a file that ends early costs no more than the rows it holds.
  std::vector<std::vector<std::uint8_t>> readBands(std::size_t stride, JDIMENSION height) {
    std::vector<std::vector<std::uint8_t>> bands;
    for (JDIMENSION top = 0; top < height; top += bandRows(stride)) {
      const JDIMENSION rows = std::min(bandRows(stride), height - top);
      std::vector<std::uint8_t>& band = bands.emplace_back(stride * rows);
      if (!readRows(info_, errors_, band.data(), stride, rows)) fail();
    }
    return bands;
  }

  [[noreturn]] void fail() const {
    throw CodecError(std::string("JPEG: ") + (errors_.message[0] ? errors_.message : "unreadable"));
  }

  jpeg_decompress_struct info_{};
  JpegErrorManager errors_{};
};

bool sniffJpeg(std::span<const std::uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

Image decodeJpeg(std::span<const std::uint8_t> bytes) {
  if (!sniffJpeg(bytes)) throw CodecError("not a JPEG file", CodecErrorKind::NotThisFormat);
  JpegReader reader;
  return reader.read(bytes);
}

std::vector<std::uint8_t> refuseJpeg(const Image&) {
  throw CodecError("JPEG is not written: it would lose the hidden bits",
                   CodecErrorKind::Unsupported);
}

constexpr std::string_view kExtensions[] = {"jpg", "jpeg"};

}  // namespace

const Codec kJpeg{"JPEG",    "jpeg",     FormatCode::Jpeg, kExtensions,
                  sniffJpeg, decodeJpeg, refuseJpeg,       false};

}  // namespace velmoor::image::codecs
