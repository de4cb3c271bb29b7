// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion is libjpeg's jdcolor.c formula, written out here rather than run through the
// library: libjpeg offers no call that converts one colour, and the tests hold the formula to
// libjpeg-turbo's real decodes pixel for pixel, with and without fancy upsampling.
#include "analysis/JpegTrace.h"

#include <algorithm>
#include <vector>

#include "analysis/Raster.h"

namespace velmoor::analysis {

namespace {

constexpr int kScaleBits = 16;
constexpr std::int64_t kOneHalf = std::int64_t{1} << (kScaleBits - 1);
constexpr std::int64_t fix(double x) {
  return static_cast<std::int64_t>(x * (std::int64_t{1} << kScaleBits) + 0.5);
}

std::uint8_t rangeLimited(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// What Cb and Cr add to Y in each channel, before the range limit.
struct ChromaOffsets {
  int red, green, blue;
};

ChromaOffsets offsetsOf(std::uint8_t cb, std::uint8_t cr) {
  const std::int64_t b = int{cb} - 128, r = int{cr} - 128;
  // Arithmetic shifts round towards minus infinity, as libjpeg's RIGHT_SHIFT does.
  return {static_cast<int>((fix(1.40200) * r + kOneHalf) >> kScaleBits),
          static_cast<int>(((-fix(0.34414)) * b + kOneHalf + (-fix(0.71414)) * r) >> kScaleBits),
          static_cast<int>((fix(1.77200) * b + kOneHalf) >> kScaleBits)};
}

std::uint32_t colourIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

// One bit for each of the 2^24 colours: 2 MiB, built on first use in a few tens of
// milliseconds and never changed after.
class ReachableColours {
 public:
  ReachableColours() : words_((std::size_t{1} << 24) / 64) {
    for (int cb = 0; cb < 256; ++cb)
      for (int cr = 0; cr < 256; ++cr) {
        const ChromaOffsets d =
            offsetsOf(static_cast<std::uint8_t>(cb), static_cast<std::uint8_t>(cr));
        for (int y = 0; y < 256; ++y)
          set(colourIndex(rangeLimited(y + d.red), rangeLimited(y + d.green),
                          rangeLimited(y + d.blue)));
      }
  }
  bool holds(std::uint32_t index) const { return (words_[index >> 6] >> (index & 63)) & 1; }

 private:
  void set(std::uint32_t index) { words_[index >> 6] |= std::uint64_t{1} << (index & 63); }
  std::vector<std::uint64_t> words_;
};

const ReachableColours& reachableColours() {
  static const ReachableColours table;
  return table;
}

}  // namespace

RgbTriple jpegColourOf(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
  const ChromaOffsets d = offsetsOf(cb, cr);
  return {rangeLimited(y + d.red), rangeLimited(y + d.green), rangeLimited(y + d.blue)};
}

bool reachableByJpegDecoding(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return reachableColours().holds(colourIndex(red, green, blue));
}

JpegTraceReading readJpegTrace(const image::Image& picture) {
  const Raster raster(picture);
  const ReachableColours& table = reachableColours();
  JpegTraceReading reading;
  // Rows from the bottom up, as a record fills them: the upper half is the part a hide reaches
  // last.
  const std::uint32_t upperHalf = raster.height() / 2;
  std::uint64_t upperPixels = 0, upperUnreachable = 0;
  for (std::uint32_t y = 0; y < raster.height(); ++y) {
    const auto row = raster.rows(y, y + 1);
    std::uint64_t unreachable = 0;
    for (std::size_t i = 0; i + 2 < row.size(); i += 3) {
      const std::uint8_t r = row[i], g = row[i + 1], b = row[i + 2];
      reading.colouredPixels += r != g || g != b;
      unreachable += !table.holds(colourIndex(r, g, b));
    }
    reading.unreachable += unreachable;
    if (y >= upperHalf) upperPixels += raster.width(), upperUnreachable += unreachable;
  }
  reading.pixels = raster.pixelCount();
  if (reading.colouredPixels < kMinimumColouredPixels)
    reading.origin = JpegOrigin::CannotTell;
  else if (static_cast<double>(upperUnreachable) <=
           kNegligibleUnreachableShare * static_cast<double>(upperPixels))
    reading.origin = JpegOrigin::Decompressed;
  else
    reading.origin = JpegOrigin::NoTrace;
  return reading;
}

}  // namespace velmoor::analysis
