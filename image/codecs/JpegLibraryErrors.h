// SPDX-License-Identifier: GPL-3.0-or-later
// How every libjpeg(-turbo) call here reports failure: the library's error exit jumps back to the
// call's setjmp with the reason, and the warnings that mean broken or missing data count as
// errors. For the pixel codec and the coefficient reader and writer alike.
//
// A function that calls setjmp may hold only trivially destructible locals, so each libjpeg stage
// sits in a small function of its own that returns false on failure.
#pragma once

// jpeglib.h needs size_t and FILE declared before it, jerror.h needs jpeglib.h.
// clang-format off
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "image/Codec.h"
#include "image/codecs/ExpansionBounds.h"

namespace velmoor::image::codecs {

struct JpegErrorManager {
  jpeg_error_mgr base;  // first, so libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings stay quiet, except those that mean the data is cut short or broken: libjpeg would
// fill the rest with grey (or zero coefficients), and made-up content is nothing to hide data in.
inline void onJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)
    onJpegError(info);
}

// Points a compress or decompress object's error reporting at `errors`.
template <class JpegObject>
void useErrorManager(JpegObject& info, JpegErrorManager& errors) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  errors.base.emit_message = onJpegMessage;
}

// Decoding the coefficients (as a progressive file always does) allocates them for the whole
// picture: before that, a Huffman-coded file must hold a bit for every block of its smallest
// component. Arithmetic coding can spend far less than a bit on a block, so it has no such bound.
inline void refuseUnfillableJpeg(const jpeg_decompress_struct& info, std::uint64_t fileBytes) {
  if (info.arith_code) return;
  std::uint64_t fewestBlocks = UINT64_MAX;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    fewestBlocks = std::min(fewestBlocks,
                            std::uint64_t{component.width_in_blocks} * component.height_in_blocks);
  }
  checkDataCanFill(info.image_width, info.image_height, (fewestBlocks + 7) / 8, fileBytes);
}

}  // namespace velmoor::image::codecs
