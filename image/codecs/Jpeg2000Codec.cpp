// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG 2000 pictures through OpenJPEG, as JP2 files and as bare J2K code streams.
//
// Decoding rules where the format leaves a choice:
// - samples of any precision become 8 bits as round(v * 255 / (2^prec - 1)); signed samples are
//   shifted by 2^(prec-1) first;
// - one component (plus alpha) is grey, three (plus alpha) are RGB; sub-sampled components are
//   stretched to the picture's grid by repeating samples;
// - YCC and CMYK colour spaces are refused rather than shown in wrong colours;
// - the header's size is checked against kMaxPixels before anything is decoded, and the code
//   stream must hold every tile and every tile-part it declares whole.
// Saving is lossless: reversible 5/3 wavelet, one layer without a rate limit.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "image/codecs/ByteReader.h"
#include "image/codecs/Codecs.h"
#include "image/codecs/Jpeg2000TileParts.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint8_t kJp2Signature[] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20};
constexpr std::uint8_t kCodeStreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// A memory buffer behind an OpenJPEG stream: read from `input`, or write into `output`.
struct MemoryStream {
  std::span<const std::uint8_t> input;
  std::vector<std::uint8_t>* output = nullptr;
  std::size_t position = 0;

  std::size_t size() const { return output ? output->size() : input.size(); }
};

OPJ_SIZE_T readFrom(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->position >= s->input.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t n = std::min<std::size_t>(count, s->input.size() - s->position);
  std::memcpy(buffer, s->input.data() + s->position, n);
  s->position += n;
  return n;
}

OPJ_SIZE_T writeTo(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  auto& out = *s->output;
  if (out.size() < s->position + count) out.resize(s->position + count);
  std::memcpy(out.data() + s->position, buffer, count);
  s->position += count;
  return count;
}

OPJ_OFF_T skipBy(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (count < 0) {
    if (static_cast<std::size_t>(-count) > s->position) return -1;
  } else if (!s->output && s->position + static_cast<std::size_t>(count) > s->input.size()) {
    const auto skipped = static_cast<OPJ_OFF_T>(s->input.size() - s->position);
    s->position = s->input.size();
    return skipped;
  }
  s->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s->position) + count);
  if (s->output && s->output->size() < s->position) s->output->resize(s->position);
  return count;
}

OPJ_BOOL seekTo(OPJ_OFF_T position, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (position < 0 || (!s->output && static_cast<std::size_t>(position) > s->input.size()))
    return OPJ_FALSE;
  s->position = static_cast<std::size_t>(position);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

StreamPtr makeStream(MemoryStream& memory, bool input) {
  StreamPtr stream(opj_stream_create(64 * 1024, input ? OPJ_TRUE : OPJ_FALSE));
  if (!stream) throw CodecError("out of memory", CodecErrorKind::Failed);
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  if (input) {
    opj_stream_set_user_data_length(stream.get(), memory.input.size());
    opj_stream_set_read_function(stream.get(), readFrom);
  } else {
    opj_stream_set_write_function(stream.get(), writeTo);
  }
  opj_stream_set_skip_function(stream.get(), skipBy);
  opj_stream_set_seek_function(stream.get(), seekTo);
  return stream;
}

void silence(opj_codec_t* codec) {
  opj_set_info_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_error_handler(codec, quiet, nullptr);
}

// One component's sample at picture position (x, y), y counted from the top, scaled to 8 bits.
class ComponentReader {
 public:
  ComponentReader(const opj_image_t& image, const opj_image_comp_t& comp) : comp_(comp) {
    if (comp.dx == 0 || comp.dy == 0 || comp.w == 0 || comp.h == 0 || !comp.data)
      throw CodecError("empty JPEG 2000 component");
    if (comp.prec < 1 || comp.prec > 31)
      throw CodecError("unsupported JPEG 2000 precision", CodecErrorKind::Unsupported);
    max_ = (std::int64_t{1} << comp.prec) - 1;
    offset_ = comp.sgnd ? (std::int64_t{1} << (comp.prec - 1)) : 0;
    originX_ = image.x0;
    originY_ = image.y0;
  }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    // Grid position divided by the sub-sampling, relative to the component's own origin.
    std::uint64_t cx = (std::uint64_t{originX_} + x) / comp_.dx;
    std::uint64_t cy = (std::uint64_t{originY_} + y) / comp_.dy;
    cx = cx > comp_.x0 ? cx - comp_.x0 : 0;
    cy = cy > comp_.y0 ? cy - comp_.y0 : 0;
    cx = std::min<std::uint64_t>(cx, comp_.w - 1);
    cy = std::min<std::uint64_t>(cy, comp_.h - 1);
    std::int64_t v = std::int64_t{comp_.data[cy * comp_.w + cx]} + offset_;
    v = std::clamp<std::int64_t>(v, 0, max_);
    return static_cast<std::uint8_t>((v * 255 + max_ / 2) / max_);
  }

 private:
  const opj_image_comp_t& comp_;
  std::int64_t max_ = 255, offset_ = 0;
  std::uint32_t originX_ = 0, originY_ = 0;
};

Image toImage(const opj_image_t& j) {
  const std::uint32_t width = j.x1 - j.x0, height = j.y1 - j.y0;
  if (j.color_space == OPJ_CLRSPC_SYCC || j.color_space == OPJ_CLRSPC_EYCC ||
      j.color_space == OPJ_CLRSPC_CMYK)
    throw CodecError("unsupported JPEG 2000 colour space", CodecErrorKind::Unsupported);
  std::vector<ComponentReader> colour;
  std::optional<ComponentReader> alphaReader;
  for (std::uint32_t i = 0; i < j.numcomps; ++i) {
    const bool isAlpha = j.comps[i].alpha != 0 || (j.numcomps == 2 && i == 1) || (j.numcomps == 4 && i == 3);
    if (isAlpha && !alphaReader) alphaReader.emplace(j, j.comps[i]);
    else if (!isAlpha && colour.size() < 3) colour.emplace_back(j, j.comps[i]);
  }
  if (colour.size() != 1 && colour.size() != 3)
    throw CodecError("unsupported JPEG 2000 components", CodecErrorKind::Unsupported);
  const bool grey = colour.size() == 1;
  Image image = grey ? Image::paletted(width, height, greyRamp(), 8) : Image::truecolour(width, height);
  std::vector<std::uint8_t> alpha(alphaReader ? std::size_t{width} * height : 0);
  for (std::uint32_t top = 0; top < height; ++top) {
    const std::uint32_t y = height - 1 - top;
    auto row = image.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (grey) {
        row[x] = colour[0].at(x, top);
      } else {
        for (std::size_t c = 0; c < 3; ++c) row[std::size_t{x} * 3 + c] = colour[c].at(x, top);
      }
      if (alphaReader) alpha[std::size_t{y} * width + x] = alphaReader->at(x, top);
    }
  }
  if (alphaReader) image.setAlpha(std::move(alpha));
  return image;
}

// OpenJPEG decodes a tile the code stream lacks, or the end of a tile-part cut off by the end of
// the file, as empty: a few bytes could declare a huge picture, cost its whole raster and give
// one mostly made up. Such files are refused before decoding. A bound of bytes per pixel would
// not do: a flat picture codes to empty code-blocks, our own encoder writes one of any size in
// under 200 bytes.
void refuseIncomplete(opj_codec_t* codec, std::span<const std::uint8_t> bytes, std::uint32_t width,
                      std::uint32_t height) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) throw CodecError("out of memory", CodecErrorKind::Failed);
  const std::uint32_t tiles = info->tw * info->th;
  opj_destroy_cstr_info(&info);
  checkDataCanFill(width, height, leastJpeg2000FileBytes(bytes, tiles), bytes.size());
}

Image decodeJpeg2000(std::span<const std::uint8_t> bytes) {
  OPJ_CODEC_FORMAT format;
  if (startsWith(bytes, kJp2Signature)) format = OPJ_CODEC_JP2;
  else if (startsWith(bytes, kCodeStreamStart)) format = OPJ_CODEC_J2K;
  else
    throw CodecError("not a JPEG 2000 file", CodecErrorKind::NotThisFormat);

  CodecPtr codec(opj_create_decompress(format));
  if (!codec) throw CodecError("out of memory", CodecErrorKind::Failed);
  silence(codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters))
    throw CodecError("JPEG 2000 decoder set-up failed", CodecErrorKind::Failed);
  MemoryStream memory{bytes};
  StreamPtr stream = makeStream(memory, true);
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    throw CodecError("bad JPEG 2000 header");
  }
  ImagePtr image(raw);
  if (image->x1 <= image->x0 || image->y1 <= image->y0) throw CodecError("picture has no pixels");
  checkDimensions(image->x1 - image->x0, image->y1 - image->y0);
  if (image->numcomps == 0 || image->numcomps > 4)
    throw CodecError("unsupported JPEG 2000 components", CodecErrorKind::Unsupported);
  refuseIncomplete(codec.get(), bytes, image->x1 - image->x0, image->y1 - image->y0);
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get()))
    throw CodecError("corrupt JPEG 2000 data");
  return toImage(*image);
}

std::vector<std::uint8_t> encodeJpeg2000(const Image& source, OPJ_CODEC_FORMAT format) {
  const bool grey = source.isGrayScale();
  Image promoted;
  const Image* picture = &truecolourUnless(grey, source, promoted);
  const bool withAlpha = !picture->alpha().empty();
  const std::uint32_t width = picture->width(), height = picture->height();
  const std::uint32_t colours = grey ? 1 : 3;
  const std::uint32_t components = colours + (withAlpha ? 1 : 0);

  std::vector<opj_image_cmptparm_t> parts(components);
  for (auto& p : parts) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = width;
    p.h = height;
    p.prec = 8;
    p.sgnd = 0;
  }
  ImagePtr j(opj_image_create(components, parts.data(), grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!j) throw CodecError("out of memory", CodecErrorKind::Failed);
  j->x0 = j->y0 = 0;
  j->x1 = width;
  j->y1 = height;
  if (withAlpha) j->comps[colours].alpha = 1;
  for (std::uint32_t top = 0; top < height; ++top) {
    const std::uint32_t y = height - 1 - top;
    const auto row = picture->row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = std::size_t{top} * width + x;
      if (grey) {
        const Colour c = picture->pixel(x, y);
        j->comps[0].data[at] = c.red;
      } else {
        for (std::uint32_t c = 0; c < 3; ++c) j->comps[c].data[at] = row[std::size_t{x} * 3 + c];
      }
      if (withAlpha) j->comps[colours].data[at] = picture->alpha()[std::size_t{y} * width + x];
    }
  }

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.irreversible = 0;  // 5/3 wavelet: lossless
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // no rate limit
  parameters.cp_disto_alloc = 1;
  parameters.tcp_mct = colours == 3 ? 1 : 0;  // the reversible colour transform is exact
  // Each resolution level halves the picture; small pictures allow fewer levels.
  int levels = 1;
  for (std::uint32_t side = std::min(width, height); side > 1 && levels < 6; side /= 2) ++levels;
  parameters.numresolution = levels;

  CodecPtr codec(opj_create_compress(format));
  if (!codec) throw CodecError("out of memory", CodecErrorKind::Failed);
  silence(codec.get());
  if (!opj_setup_encoder(codec.get(), &parameters, j.get()))
    throw CodecError("JPEG 2000 encoder set-up failed", CodecErrorKind::Failed);
  std::vector<std::uint8_t> out;
  MemoryStream memory{{}, &out};
  StreamPtr stream = makeStream(memory, false);
  if (!opj_start_compress(codec.get(), j.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    throw CodecError("JPEG 2000 encoding failed", CodecErrorKind::Failed);
  stream.reset();
  return out;
}

bool sniffJp2(std::span<const std::uint8_t> bytes) { return startsWith(bytes, kJp2Signature); }
bool sniffJpc(std::span<const std::uint8_t> bytes) { return startsWith(bytes, kCodeStreamStart); }

std::vector<std::uint8_t> encodeJp2(const Image& image) {
  return encodeJpeg2000(image, OPJ_CODEC_JP2);
}
std::vector<std::uint8_t> encodeJpc(const Image& image) {
  return encodeJpeg2000(image, OPJ_CODEC_J2K);
}

constexpr std::string_view kJp2Extensions[] = {"jp2"};
constexpr std::string_view kJpcExtensions[] = {"jpc", "j2k"};

}  // namespace

// Either reads both forms: a mislabelled file still loads.
const Codec kJp2{"JPEG 2000 (JP2)", "jp2",          FormatCode::Jp2, kJp2Extensions,
                 sniffJp2,          decodeJpeg2000, encodeJp2};
const Codec kJpc{"JPEG 2000 code stream", "jpc",    FormatCode::Jpc, kJpcExtensions, sniffJpc,
                 decodeJpeg2000,          encodeJpc};

}  // namespace velmoor::image::codecs
