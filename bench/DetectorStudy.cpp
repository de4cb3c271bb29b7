// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the detectability tests read on natural photographs: clean, and hidden with
// replacement and with ±1 writing at 1 KB, 10 % and 50 % of capacity, plus every band of a
// strip's height of each clean picture, the figures the thresholds are set from. Prints one
// tab-separated line a reading: picture, case, payload, then RS, SPA, chi-square run, strip RS,
// HCF-COM, strip HCF-COM, the strip's clipped share, its rows and its clipped steps.
//   detector_study PICTURE.png...
#include <cstdio>
#include <string>

#include "analysis/Detectability.h"
#include "analysis/HidingSimulation.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

std::string number(const std::optional<double>& value) {
  return value ? std::to_string(*value) : "nan";
}

void print(const std::string& picture, const std::string& what, std::uint32_t payload,
           const analysis::Readings& r) {
  std::printf("%s\t%s\t%u\t%s\t%s\t%f\t%s\t%s\t%s\t%f\t%u\t%s\n", picture.c_str(),
              what.c_str(), payload, number(r.rs.pooled).c_str(), number(r.spa.pooled).c_str(),
              r.chiSquareRun, number(r.stripRs.pooled).c_str(), number(r.hcf).c_str(),
              number(r.stripHcf).c_str(), r.stripClipped, r.stripRows,
              number(r.clippedSteps).c_str());
}

// Rows first .. height - 1 as a picture of their own.
image::Image rowsFrom(const image::Image& picture, std::uint32_t first) {
  image::Image band = image::Image::truecolour(picture.width(), picture.height() - first);
  for (std::uint32_t y = 0; y < band.height(); ++y) {
    const auto from = picture.row(first + y);
    std::copy(from.begin(), from.end(), band.row(y).begin());
  }
  return band;
}

bool readsBack(const image::Image& hidden, const std::vector<std::uint8_t>& ciphertext) {
  std::vector<std::uint8_t> read(ciphertext.size());
  carrier::ReadCarrierBytes(hidden, 0, read);
  return read == ciphertext;
}

void study(const std::string& path) {
  auto loaded = image::loadImage(path, image::FormatCode::Png);
  if (!loaded.image) return;
  image::Image picture = std::move(*loaded.image);
  picture.promoteToTruecolour();
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const auto capacity =
      static_cast<std::uint32_t>(carrier::ComputeCapacity(picture.width(), picture.height()));
  for (const std::uint32_t payload : {1024u, capacity / 10, capacity / 2}) {
    const analysis::Report clean = analysis::analysePicture(picture, payload);
    print(name, "clean", payload, clean.readings);
    // Every band of the strip's height: the strip of a picture that began there.
    const std::uint32_t rows = clean.readings.stripRows;
    for (std::uint32_t first = rows; first + rows <= picture.height(); first += rows)
      print(name, "band", payload,
            analysis::analysePicture(rowsFrom(picture, first), payload).readings);
    for (const auto writing : {carrier::Writing::Replacement, carrier::Writing::Matching}) {
      const std::string what = writing == carrier::Writing::Matching ? "matching" : "replacement";
      for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        image::Image hidden = picture;
        const std::uint64_t recordBytes = std::uint64_t{payload} + carrier::kRecordHeadLength;
        analysis::hideRandomRecord(hidden, recordBytes, 1000 + seed, writing);
        if (!readsBack(hidden, analysis::randomCiphertext(recordBytes, 1000 + seed)))
          std::printf("%s\tREADBACK-FAILED\n", name.c_str());
        print(name, what, payload, analysis::analysePicture(hidden, payload).readings);
        print(name, what + "-predicted", payload,
              analysis::simulateHiding(picture, payload, seed, writing));
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) study(argv[i]);
}
