// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests would read after hiding a record of any length in a carrier, without hiding it
// again for every length: the carrier is tallied once as it is and once with the longest record
// it takes, filled with random bytes. A record of L bytes holds the first L of those bytes, so
// the picture it gives agrees with the random one before the record's end and with the carrier
// after it, and only the rows around the end need counting again.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/ChiSquareAttack.h"
#include "analysis/LsbTallies.h"
#include "analysis/Raster.h"
#include "carrier/LowBitWriter.h"
#include "image/Image.h"

namespace velmoor::analysis {

// The ciphertext of a record of `length` bytes as the tests see it: random bytes, except the
// marker that every record keeps in clear. The same seed gives the same bytes, and a shorter
// record's bytes are the start of a longer one's.
std::vector<std::uint8_t> randomCiphertext(std::uint64_t length, std::uint64_t seed);

// Writes randomCiphertext(recordBytes, seed) into the picture in the given writing, ±1 steps
// taken from coins seeded from `seed` apart from the ciphertext's. A shorter record leaves the
// start of a longer one's picture: both walk the same coins in the same order.
void hideRandomRecord(image::Image& picture, std::uint64_t recordBytes, std::uint64_t seed,
                      carrier::Writing writing);

// Tallies of rows 0 .. n-1 for any n, from running totals over blocks of rows.
class PrefixTallies {
 public:
  PrefixTallies(std::span<const std::uint8_t> raster, std::uint32_t width, std::uint32_t height);
  LsbTallies upTo(std::uint32_t rows) const;

 private:
  std::span<const std::uint8_t> raster_;
  std::uint32_t width_;
  std::uint32_t blockRows_;
  std::vector<LsbTallies> blockStarts_;  // entry b: rows 0 .. b * blockRows_ - 1
};

// Histograms of the tested prefixes, and of any other prefix from the nearest one before it.
class PrefixHistograms {
 public:
  PrefixHistograms(std::span<const std::uint8_t> raster, const Checkpoints& checkpoints);
  const ValueHistogram& atCheckpoint(std::uint64_t i) const { return histograms_[i]; }
  ValueHistogram upTo(std::uint64_t pixels) const;

 private:
  std::span<const std::uint8_t> raster_;
  Checkpoints checkpoints_;
  std::vector<ValueHistogram> histograms_;
};

class HidingSimulation {
 public:
  // The carrier must take a record (at least 90 pixels wide); it must outlive the simulation.
  HidingSimulation(const Raster& carrier, std::uint64_t seed, carrier::Writing writing);
  // The running totals point into the simulation's own hidden picture.
  HidingSimulation(const HidingSimulation&) = delete;
  HidingSimulation& operator=(const HidingSimulation&) = delete;

  // Tallies of rows 0 .. rows-1 after hiding a record of `recordBytes` (0: the carrier as it is).
  LsbTallies tallies(std::uint64_t recordBytes, std::uint32_t rows) const;
  // chiSquareRun of the picture after hiding a record of `recordBytes`.
  double chiSquareRun(std::uint64_t recordBytes) const;
  // Rows 0 .. rows-1 of the picture after hiding a record of `recordBytes`, as a 24-bit raster.
  std::vector<std::uint8_t> rowsAfter(std::uint64_t recordBytes, std::uint32_t rows) const;
  // The histogram of tested prefix i after hiding a record of `recordBytes`.
  ValueHistogram prefixHistogram(std::uint64_t recordBytes, std::uint64_t i) const;
  const Checkpoints& checkpoints() const { return checkpoints_; }

 private:
  struct Extent;
  // What a tested prefix that reaches past the record holds beyond the carrier's own prefix.
  ValueHistogram recordCorrection(const Extent& extent) const;
  // Pixels begin .. end - 1 after hiding a record of the given extent.
  std::vector<std::uint8_t> mixedPixels(std::uint64_t begin, std::uint64_t end,
                                        const Extent& extent) const;

  const Raster& clean_;
  image::Image hidden_;
  std::uint64_t largestRecord_;
  PrefixTallies cleanTallies_;
  PrefixTallies hiddenTallies_;
  Checkpoints checkpoints_;
  PrefixHistograms cleanHistograms_;
  PrefixHistograms hiddenHistograms_;
  std::vector<double> hiddenProbabilities_;
};

}  // namespace velmoor::analysis
