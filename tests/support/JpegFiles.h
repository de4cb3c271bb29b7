// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files made at test time from a picture with libjpeg's own compressor: every quality,
// sampling, scan mode, restart interval and marker a test asks for.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/ImageFile.h"
#include "image/JpegCoefficients.h"

namespace velmoor::testing {

struct JpegRecipe {
  int quality = 90;
  // The luminance's sampling factors (chrominance 1 x 1): 2 x 2 is 4:2:0, 2 x 1 is 4:2:2.
  int horizontalSampling = 2;
  int verticalSampling = 2;
  bool grey = false;
  bool progressive = false;
  unsigned restartInterval = 0;
  bool jfif = true;
  bool arithmetic = false;
  std::vector<image::JpegMarker> markers;  // written after the JFIF header
};

// 4:2:0, 4:2:2, 4:4:4 and grey.
inline JpegRecipe withSampling(JpegRecipe recipe, const std::string& sampling) {
  recipe.grey = sampling == "grey";
  recipe.horizontalSampling = sampling == "444" ? 1 : 2;
  recipe.verticalSampling = sampling == "420" ? 2 : 1;
  return recipe;
}

inline std::vector<std::uint8_t> makeJpeg(const image::Image& picture, const JpegRecipe& recipe) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = picture.width();
  info.image_height = picture.height();
  info.input_components = recipe.grey ? 1 : 3;
  info.in_color_space = recipe.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, recipe.quality, TRUE);
  if (!recipe.grey) {
    info.comp_info[0].h_samp_factor = recipe.horizontalSampling;
    info.comp_info[0].v_samp_factor = recipe.verticalSampling;
  }
  if (recipe.progressive) jpeg_simple_progression(&info);
  info.restart_interval = recipe.restartInterval;
  info.arith_code = recipe.arithmetic ? TRUE : FALSE;
  info.write_JFIF_header = recipe.jfif ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  for (const auto& marker : recipe.markers)
    jpeg_write_marker(&info, marker.code, marker.data.data(),
                      static_cast<unsigned>(marker.data.size()));
  std::vector<JSAMPLE> row(std::size_t{picture.width()} * (recipe.grey ? 1 : 3));
  while (info.next_scanline < info.image_height) {
    const auto y = picture.height() - 1 - info.next_scanline;
    for (std::uint32_t x = 0; x < picture.width(); ++x) {
      const image::Colour c = picture.pixel(x, y);
      if (recipe.grey)
        row[x] = static_cast<JSAMPLE>((299 * c.red + 587 * c.green + 114 * c.blue + 500) / 1000);
      else
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = k == 0 ? c.red : k == 1 ? c.green : c.blue;
    }
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&info, &rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> file(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&info);
  return file;
}

// A photograph of tests/fixtures/photos, for JPEGs with a photograph's texture.
inline image::Image fixturePhoto(const std::string& name) {
  auto loaded = image::loadImage(std::string(VELMOOR_FIXTURES) + "/photos/" + name + ".png",
                                 image::FormatCode::Png);
  return loaded.image ? std::move(*loaded.image) : image::Image::truecolour(8, 8);
}

}  // namespace velmoor::testing
