// SPDX-License-Identifier: GPL-3.0-or-later
// How ±1 writing should treat values at 0 and 255, measured: on each picture, hides of 1 KB and
// 10 % of capacity by replacement, by the ±1 writer, and by the ±1 writer with fitting clipped
// values left alone (a fitting 0 stays 0 instead of moving to 2 half the time), three seeds each,
// read by the histogram test at the limits and by RS over the record's rows; and the highest
// histogram reading over every band of the strip's height of the clean picture. Prints one
// tab-separated line a reading: picture, case, payload, seed, h-ratio, strip RS, clipped share.
//   clipped_writing_study PICTURE.png...
#include <cstdio>
#include <string>

#include "analysis/ClippedSteps.h"
#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "carrier/CarrierLayout.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

std::string number(const std::optional<double>& value) {
  return value ? std::to_string(*value) : "nan";
}

void print(const std::string& picture, const std::string& what, std::uint32_t payload,
           std::uint64_t seed, const analysis::Readings& r) {
  std::printf("%s\t%s\t%u\t%llu\t%s\t%s\t%f\n", picture.c_str(), what.c_str(), payload,
              static_cast<unsigned long long>(seed), number(r.clippedSteps).c_str(),
              number(r.stripRs.pooled).c_str(), r.stripClipped);
}

// The ±1 writer's picture with every fitting clipped value put back where it was.
image::Image leavingFittingClippedAlone(const image::Image& clean, image::Image hidden) {
  const auto before = clean.truecolourPixels();
  auto after = hidden.truecolourPixels();
  for (std::size_t i = 0; i < after.size(); ++i)
    if ((before[i] == 0 && after[i] == 2) || (before[i] == 255 && after[i] == 253))
      after[i] = before[i];
  return hidden;
}

void study(const std::string& path) {
  auto loaded = image::loadImage(path, image::FormatCode::Png);
  if (!loaded.image) return;
  image::Image picture = std::move(*loaded.image);
  picture.promoteToTruecolour();
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const auto capacity =
      static_cast<std::uint32_t>(carrier::ComputeCapacity(picture.width(), picture.height()));
  for (const std::uint32_t payload : {1024u, capacity / 10}) {
    const analysis::Report clean = analysis::analysePicture(picture, payload);
    print(name, "clean", payload, 0, clean.readings);
    const std::uint32_t rows = clean.readings.stripRows;
    const std::size_t rowBytes = std::size_t{3} * picture.width();
    std::optional<double> highest;
    for (std::uint32_t first = 0; first + rows <= picture.height(); first += rows) {
      const auto band = picture.truecolourPixels().subspan(first * rowBytes, rows * rowBytes);
      if (const auto r = analysis::clippedStepRatio(band))
        highest = std::max(highest.value_or(*r), *r);
    }
    std::printf("%s\tclean-bands-highest\t%u\t0\t%s\n", name.c_str(), payload,
                number(highest).c_str());
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      const std::uint64_t record = std::uint64_t{payload} + 15;
      image::Image replaced = picture;
      analysis::hideRandomRecord(replaced, record, seed, carrier::Writing::Replacement);
      print(name, "replacement", payload, seed,
            analysis::analysePicture(replaced, payload).readings);
      image::Image matched = picture;
      analysis::hideRandomRecord(matched, record, seed, carrier::Writing::Matching);
      print(name, "pm1-two-steps-in", payload, seed,
            analysis::analysePicture(matched, payload).readings);
      print(
          name, "pm1-clipped-left", payload, seed,
          analysis::analysePicture(leavingFittingClippedAlone(picture, matched), payload).readings);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) study(argv[i]);
}
