// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferencePicture.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velmoor::testing {

namespace {
// Skips blanks and # comments, then reads one decimal number of the header.
unsigned readHeaderNumber(const std::vector<std::uint8_t>& b, std::size_t& at) {
  // Loops because a comment may be followed by more blanks or by another comment. The inner skip
  // stops on the newline, which the next pass takes as a blank.
  for (;;) {
    while (at < b.size() && std::isspace(b[at])) ++at;
    if (at < b.size() && b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
      continue;
    }
    break;
  }
  unsigned value = 0;
  bool any = false;
  while (at < b.size() && std::isdigit(b[at])) {
    value = value * 10 + (b[at++] - '0');
    any = true;
  }
  // Without this, a missing number at the end of the data or before a letter would pass as 0.
  if (!any) throw std::runtime_error("bad PPM header");
  return value;
}
}  // namespace

ReferencePicture readReferencePpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') throw std::runtime_error("not a P6 file");
  std::size_t at = 2;
  ReferencePicture ref;
  ref.width = readHeaderNumber(b, at);
  ref.height = readHeaderNumber(b, at);
  if (readHeaderNumber(b, at) != 255) throw std::runtime_error("maxval must be 255");
  // Steps over exactly one byte: a first sample of 10 or 32 looks like a blank too, and skipping
  // it would shift every pixel.
  ++at;  // the single blank after maxval
  // Widened before multiplying, as 40000 x 40000 x 3 does not fit in 32 bits.
  const std::size_t size = std::size_t{ref.width} * ref.height * 3;
  // Bytes after the last pixel are tolerated; only too few are an error.
  if (b.size() < at + size) throw std::runtime_error("PPM data truncated");
  ref.rgb.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + size));
  return ref;
}

std::string compareWithReference(const image::Image& image, const ReferencePicture& reference) {
  // Sizes must agree before the loops, which index both pictures by the reference's width and
  // height.
  if (image.width() != reference.width || image.height() != reference.height) {
    std::ostringstream s;
    s << "size " << image.width() << "x" << image.height() << ", expected " << reference.width
      << "x" << reference.height;
    return s.str();
  }
  for (std::uint32_t top = 0; top < reference.height; ++top) {
    // PPM rows run from the top, image rows from the bottom: with height 3, top 0, 1, 2 becomes y
    // 2, 1, 0.
    const std::uint32_t y = reference.height - 1 - top;
    for (std::uint32_t x = 0; x < reference.width; ++x) {
      const std::uint8_t* p = &reference.rgb[(std::size_t{top} * reference.width + x) * 3];
      const image::Colour got = image.pixel(x, y);
      if (got.red != p[0] || got.green != p[1] || got.blue != p[2]) {
        std::ostringstream s;
        // The int casts print numbers; a bare 8-bit value would go to the stream as a character.
        s << "pixel (" << x << ", " << y << ") is " << int{got.red} << "," << int{got.green}
          << "," << int{got.blue} << ", expected " << int{p[0]} << "," << int{p[1]} << ","
          << int{p[2]};
        return s.str();
      }
    }
  }
  return {};
}

}  // namespace velmoor::testing
