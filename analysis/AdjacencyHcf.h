// SPDX-License-Identifier: GPL-3.0-or-later
// Ker's calibrated adjacency HCF-COM, the classic test for ±1 writing: ±1 steps blur the
// histogram of neighbouring value pairs, which lowers the centre of mass of its Fourier
// transform; the same picture averaged over 2 x 2 blocks keeps nearly all of its own and serves
// as the reference.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/Raster.h"

namespace velmoor::analysis {

// A(m, n): how often value m has value n as its right or upper neighbour, the three channels
// counted together. Entry 256 m + n.
class AdjacencyHistogram {
 public:
  AdjacencyHistogram() : counts_(256 * 256) {}
  // Counts the pairs inside `rows` whole rows of a 24-bit raster.
  void addRows(std::span<const std::uint8_t> rows, std::uint32_t width);
  // Counts the vertical pairs between two rows of `width` pixels, `upper` above `lower`.
  void addRowPairs(std::span<const std::uint8_t> lower, std::span<const std::uint8_t> upper);
  std::uint64_t pairs() const { return pairs_; }
  // Counts added and taken away modulo 2^32: when the result counts a real picture's pairs, the
  // wrap-around of the terms cancels.
  void add(const AdjacencyHistogram& other);
  void subtract(const AdjacencyHistogram& other);
  // Ker's centre of mass: sum over k, l in 0..128 of (k + l) |DFT(A)(k, l)|, over the sum of
  // |DFT(A)(k, l)|.
  double centreOfMass() const;

 private:
  std::vector<std::uint32_t> counts_;
  std::uint64_t pairs_ = 0;
};

// The two histograms calibrated HCF-COM compares: the picture's and its 2 x 2-averaged copy's.
// The counts of a picture that differs from another only in its bottom rows are the other's,
// less those rows' counts there, plus theirs here.
struct AdjacencyCounts {
  AdjacencyHistogram full, reference;
  void add(const AdjacencyCounts& other);
  void subtract(const AdjacencyCounts& other);
};
// The counts of an even number of whole rows of a 24-bit raster.
AdjacencyCounts adjacencyCounts(std::span<const std::uint8_t> rows, std::uint32_t width);
std::optional<double> calibratedHcfCom(const AdjacencyCounts& counts);

// C(I) / C(I averaged over 2 x 2 blocks) for `rows` whole rows of a 24-bit raster: about 1 or a
// little above for a photograph, lower after ±1 writing. Empty for fewer than 4 rows or
// 4 columns.
std::optional<double> calibratedHcfCom(std::span<const std::uint8_t> rows, std::uint32_t width);
// The same for a raster in two parts; the head must hold an even number of rows, so that the
// 2 x 2 blocks of the whole are those of its parts.
std::optional<double> calibratedHcfCom(const RasterParts& picture, std::uint32_t width);

// The share of values at 0 or 255 in whole rows of a 24-bit raster; 0 for none.
double clippedShare(std::span<const std::uint8_t> rows);

}  // namespace velmoor::analysis
