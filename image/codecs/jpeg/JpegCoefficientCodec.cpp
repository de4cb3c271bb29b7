// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a JPEG file's quantized coefficients with jpeg_read_coefficients and writes changed ones
// with jpeg_write_coefficients, as a lossless transcoder does: the written file re-reads the
// source for its headers (jpeg_copy_critical_parameters), so the quantization tables, sampling,
// size and colour space are the source's by construction. libjpeg's errors:
// image/codecs/JpegLibraryErrors.h.
#include "image/codecs/jpeg/JpegCoefficientCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/codecs/JpegLibraryErrors.h"

namespace velmoor::image::codecs {
namespace {

bool openSource(jpeg_decompress_struct& info, JpegErrorManager& errors,
                std::span<const std::uint8_t> bytes) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Every APPn and COM marker whole: a marker's data is at most 65533 bytes.
  jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
  for (int n = 0; n < 16; ++n) jpeg_save_markers(&info, JPEG_APP0 + n, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  return true;
}

bool readCoefficients(jpeg_decompress_struct& info, JpegErrorManager& errors,
                      jvirt_barray_ptr*& arrays) {
  if (setjmp(errors.jump)) return false;
  arrays = jpeg_read_coefficients(&info);
  return arrays != nullptr;
}

// Hands `copy` each block row of libjpeg's array for one component with the plane's row of the
// same blocks; `writable` when libjpeg's row is to be changed.
template <class Plane, class Copy>
bool forEachBlockRow(jpeg_decompress_struct& info, JpegErrorManager& errors, jvirt_barray_ptr array,
                     Plane& plane, bool writable, Copy copy) {
  if (setjmp(errors.jump)) return false;
  static_assert(sizeof(JBLOCK) == kBlockCoefficients * sizeof(std::int16_t));
  const std::size_t bytes = std::size_t{plane.widthInBlocks} * sizeof(JBLOCK);
  for (JDIMENSION y = 0; y < plane.heightInBlocks; ++y) {
    JBLOCKARRAY rows = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), array, y,
                                                    1, writable ? TRUE : FALSE);
    copy(rows[0][0], plane.coefficients.data() + plane.blockOffset(0, y), bytes);
  }
  return true;
}

bool isApplicationMarker(const jpeg_saved_marker_ptr marker, int code, const char* name) {
  const std::size_t length = std::strlen(name) + 1;
  return marker->marker == code && marker->data_length >= length &&
         std::memcmp(marker->data, name, length) == 0;
}

bool sameHuffmanTable(const JHUFF_TBL& a, const JHUFF_TBL& b) {
  if (std::memcmp(a.bits, b.bits, sizeof a.bits) != 0) return false;
  int count = 0;
  for (int length = 1; length <= 16; ++length) count += a.bits[length];
  return count <= 256 && std::memcmp(a.huffval, b.huffval, static_cast<std::size_t>(count)) == 0;
}

// Whether every Huffman table the source defines is the one the standard suggests, which the
// writer uses unless told to compute its own: files with tables of their own get optimal ones.
bool usesStandardHuffmanTables(const jpeg_decompress_struct& source,
                               const jpeg_compress_struct& standard) {
  for (int n = 0; n < NUM_HUFF_TBLS; ++n) {
    for (auto [ours, theirs] :
         {std::pair{source.dc_huff_tbl_ptrs[n], standard.dc_huff_tbl_ptrs[n]},
          std::pair{source.ac_huff_tbl_ptrs[n], standard.ac_huff_tbl_ptrs[n]}})
      if (ours && (!theirs || !sameHuffmanTable(*ours, *theirs))) return false;
  }
  return true;
}

// The saved markers, but JFIF and Adobe headers, which libjpeg writes itself from the values it
// copied (it would otherwise write them twice).
void copyMarkers(const jpeg_decompress_struct& source, jpeg_compress_struct& info) {
  for (jpeg_saved_marker_ptr marker = source.marker_list; marker; marker = marker->next) {
    if (info.write_JFIF_header && isApplicationMarker(marker, JPEG_APP0, "JFIF")) continue;
    if (info.write_Adobe_marker && isApplicationMarker(marker, JPEG_APP0 + 14, "Adobe")) continue;
    jpeg_write_marker(&info, static_cast<int>(marker->marker), marker->data, marker->data_length);
  }
}

bool writeFile(jpeg_compress_struct& info, JpegErrorManager& errors, jpeg_decompress_struct& source,
               jvirt_barray_ptr* arrays, unsigned char*& buffer, unsigned long& size) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  jpeg_copy_critical_parameters(&source, &info);
  info.restart_interval = source.restart_interval;
  info.arith_code = source.arith_code;
  // The standard's progression for a progressive source: the scans' order is no part of the
  // picture, and libjpeg writes only scripts it can check.
  if (source.progressive_mode) jpeg_simple_progression(&info);
  info.optimize_coding = usesStandardHuffmanTables(source, info) ? FALSE : TRUE;
  jpeg_write_coefficients(&info, arrays);
  copyMarkers(source, info);
  jpeg_finish_compress(&info);
  return true;
}

JpegColourSpace colourSpaceOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return JpegColourSpace::Grey;
    case JCS_YCbCr:
      return JpegColourSpace::YCbCr;
    case JCS_RGB:
      return JpegColourSpace::Rgb;
    case JCS_CMYK:
      return JpegColourSpace::Cmyk;
    case JCS_YCCK:
      return JpegColourSpace::Ycck;
    default:
      return JpegColourSpace::Other;
  }
}

// A decoded source file: its header, saved markers and every coefficient, held by libjpeg.
class SourceFile {
 public:
  explicit SourceFile(std::span<const std::uint8_t> bytes) {
    useErrorManager(info_, errors_);
    // A constructor that throws runs no destructor: libjpeg's memory is given back here.
    try {
      read(bytes);
    } catch (...) {
      jpeg_destroy_decompress(&info_);
      throw;
    }
  }
  ~SourceFile() { jpeg_destroy_decompress(&info_); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::vector<CoefficientPlane> planes() {
    std::vector<CoefficientPlane> planes(static_cast<std::size_t>(info_.num_components));
    for (int c = 0; c < info_.num_components; ++c) {
      const jpeg_component_info& component = info_.comp_info[c];
      CoefficientPlane& plane = planes[static_cast<std::size_t>(c)];
      plane.widthInBlocks = component.width_in_blocks;
      plane.heightInBlocks = component.height_in_blocks;
      plane.horizontalSampling = component.h_samp_factor;
      plane.verticalSampling = component.v_samp_factor;
      const JQUANT_TBL* table = component.quant_table;
      if (!table) throw CodecError("JPEG: a component has no quantization table");
      std::copy(std::begin(table->quantval), std::end(table->quantval), plane.quantization.begin());
      plane.coefficients.resize(std::size_t{plane.widthInBlocks} * plane.heightInBlocks *
                                kBlockCoefficients);
      const auto toPlane = [](JCOEF* theirs, std::int16_t* ours, std::size_t bytes) {
        std::memcpy(ours, theirs, bytes);
      };
      if (!forEachBlockRow(info_, errors_, arrays_[c], plane, false, toPlane)) fail();
    }
    return planes;
  }

  std::vector<JpegMarker> markers() const {
    std::vector<JpegMarker> markers;
    for (jpeg_saved_marker_ptr marker = info_.marker_list; marker; marker = marker->next)
      markers.push_back({static_cast<std::uint8_t>(marker->marker),
                         {marker->data, marker->data + marker->data_length}});
    return markers;
  }

  JpegCoefficients::Header header() const {
    return {info_.image_width, info_.image_height, colourSpaceOf(info_.jpeg_color_space),
            info_.progressive_mode != 0, info_.restart_interval};
  }

  // Puts the planes' coefficients in place of the file's; the planes must be the file's own.
  void replaceCoefficients(const std::vector<CoefficientPlane>& planes) {
    if (planes.size() != static_cast<std::size_t>(info_.num_components))
      throw CodecError("JPEG: the coefficients do not fit their file", CodecErrorKind::Failed);
    for (int c = 0; c < info_.num_components; ++c) {
      const jpeg_component_info& component = info_.comp_info[c];
      const CoefficientPlane& plane = planes[static_cast<std::size_t>(c)];
      if (plane.widthInBlocks != component.width_in_blocks ||
          plane.heightInBlocks != component.height_in_blocks ||
          plane.coefficients.size() !=
              std::size_t{plane.widthInBlocks} * plane.heightInBlocks * kBlockCoefficients)
        throw CodecError("JPEG: the coefficients do not fit their file", CodecErrorKind::Failed);
      const auto fromPlane = [](JCOEF* theirs, const std::int16_t* ours, std::size_t bytes) {
        std::memcpy(theirs, ours, bytes);
      };
      if (!forEachBlockRow(info_, errors_, arrays_[c], plane, true, fromPlane)) fail();
    }
  }

  jpeg_decompress_struct& info() { return info_; }
  jvirt_barray_ptr* arrays() { return arrays_; }

 private:
  void read(std::span<const std::uint8_t> bytes) {
    if (!openSource(info_, errors_, bytes)) fail();
    checkDimensions(info_.image_width, info_.image_height);
    if (info_.data_precision != 8)
      throw CodecError("JPEG: only 8-bit samples are read", CodecErrorKind::Unsupported);
    refuseUnfillableJpeg(info_, bytes.size());
    if (!readCoefficients(info_, errors_, arrays_)) fail();
  }

  [[noreturn]] void fail() const {
    throw CodecError(std::string("JPEG: ") + (errors_.message[0] ? errors_.message : "unreadable"));
  }

  jpeg_decompress_struct info_{};
  JpegErrorManager errors_{};
  jvirt_barray_ptr* arrays_ = nullptr;
};

class CoefficientWriter {
 public:
  CoefficientWriter() { useErrorManager(info_, errors_); }
  ~CoefficientWriter() {
    jpeg_destroy_compress(&info_);
    std::free(buffer_);  // jpeg_mem_dest's buffer is the caller's to free
  }
  CoefficientWriter(const CoefficientWriter&) = delete;
  CoefficientWriter& operator=(const CoefficientWriter&) = delete;

  std::vector<std::uint8_t> write(SourceFile& source) {
    if (!writeFile(info_, errors_, source.info(), source.arrays(), buffer_, size_))
      throw CodecError(std::string("JPEG: ") + errors_.message, CodecErrorKind::Failed);
    return {buffer_, buffer_ + size_};
  }

 private:
  jpeg_compress_struct info_{};
  JpegErrorManager errors_{};
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

bool sniffJpeg(std::span<const std::uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

// libjpeg decodes whatever bit lengths a file's Huffman tables code, up to 15 bits: a crafted
// file gives coefficients an 8-bit JPEG cannot hold, which every reader of them (histograms by
// value, the costs, the moves' range) may take as impossible.
void refuseCoefficientsOutOfRange(const std::vector<CoefficientPlane>& planes) {
  for (const CoefficientPlane& plane : planes)
    if (std::ranges::any_of(plane.coefficients, [](std::int16_t c) {
          return c < kLeastCoefficient || c > kGreatestCoefficient;
        }))
      throw CodecError("a JPEG coefficient lies beyond what an 8-bit JPEG can hold (-1024..1023)",
                       CodecErrorKind::Corrupt);
}

}  // namespace

JpegCoefficients readJpegCoefficients(std::span<const std::uint8_t> bytes) {
  if (!sniffJpeg(bytes)) throw CodecError("not a JPEG file", CodecErrorKind::NotThisFormat);
  SourceFile source(bytes);
  std::vector<CoefficientPlane> planes = source.planes();
  refuseCoefficientsOutOfRange(planes);
  return JpegCoefficients(source.header(), std::move(planes), source.markers(),
                          {bytes.begin(), bytes.end()});
}

std::vector<std::uint8_t> writeJpegCoefficients(const JpegCoefficients& coefficients) {
  SourceFile source(coefficients.sourceFile());
  source.replaceCoefficients(coefficients.planes());
  CoefficientWriter writer;
  return writer.write(source);
}

}  // namespace velmoor::image::codecs
