// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG cover on a 12-Mpx photograph (quality 90, 4:2:0): reading and writing its coefficients,
// and J-UNIWARD's and UERD's costs for all three components.
#include <benchmark/benchmark.h>

#include "TiledPhotograph.h"
#include "adaptive/jpeg/JUniwardCosts.h"
#include "adaptive/jpeg/UerdCosts.h"
#include "image/JpegCoefficients.h"
#include "support/JpegFiles.h"

namespace velmoor::bench {
namespace {

const std::vector<std::uint8_t>& photographJpeg() {
  static const std::vector<std::uint8_t> file = testing::makeJpeg(tiledPhotograph(), {});
  return file;
}

const image::JpegCoefficients& photographCoefficients() {
  static const image::JpegCoefficients coefficients =
      *image::decodeJpegCoefficients(photographJpeg()).coefficients;
  return coefficients;
}

void readCoefficients(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(image::decodeJpegCoefficients(photographJpeg()));
}

void writeCoefficients(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(image::encodeJpegCoefficients(photographCoefficients()));
}

void jUniwardCosts(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(adaptive::jpeg::jUniwardCosts(photographCoefficients()));
}

void uerdCosts(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(adaptive::jpeg::uerdCosts(photographCoefficients()));
}

BENCHMARK(readCoefficients)->Unit(benchmark::kMillisecond);
BENCHMARK(writeCoefficients)->Unit(benchmark::kMillisecond);
BENCHMARK(uerdCosts)->Unit(benchmark::kMillisecond);
// Shared out to threads: the time is the wall clock's, the CPU time all threads'.
BENCHMARK(jUniwardCosts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace velmoor::bench

BENCHMARK_MAIN();
