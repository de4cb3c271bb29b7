// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive layout's steps on a 12-Mpx photograph: HILL costs of its 36 M colour values, and
// the syndrome-trellis code over one segment, and hiding and reading 1 MB (the picture's
// coding and the envelope left out: bench/compare.sh times whole runs).
#include <benchmark/benchmark.h>

#include <random>

#include "TiledPhotograph.h"
#include "adaptive/AdaptiveLayout.h"
#include "adaptive/HillCosts.h"
#include "adaptive/PixelCover.h"
#include "adaptive/SyndromeTrellisCode.h"

namespace {

using namespace velmoor;

void HillCostsAt12Mpx(benchmark::State& state) {
  const image::Image picture = bench::tiledPhotograph();
  for (auto _ : state) {
    auto costs =
        adaptive::hillCosts(picture.truecolourPixels(), picture.width(), picture.height(), 3);
    benchmark::DoNotOptimize(costs.data());
  }
}
BENCHMARK(HillCostsAt12Mpx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One segment of the layout's body at a quarter of a bit per element, at the constraint height
// given (7 is the layout's).
void TrellisSegment(benchmark::State& state) {
  const auto height = static_cast<int>(state.range(0));
  const std::size_t n = adaptive::kSegmentElements, m = n / 4;
  std::mt19937_64 rng(1);
  std::vector<std::uint8_t> bits(n), message(m);
  std::vector<float> costs(n);
  for (std::size_t j = 0; j < n; ++j) {
    bits[j] = rng() & 1;
    costs[j] = float(rng() % 1000) / 10;
  }
  for (auto& b : message) b = rng() & 1;
  for (auto _ : state) {
    auto stego = adaptive::embedSyndrome(bits, costs, message, height);
    benchmark::DoNotOptimize(stego.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * n));
}
BENCHMARK(TrellisSegment)
    ->DenseRange(7, 10)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

std::vector<std::uint8_t> oneMegabyte() {
  std::mt19937_64 rng(2);
  std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

adaptive::LayoutKeys benchmarkKeys() {
  keying::SealKey seal;
  seal.bytes.fill(7);
  return adaptive::deriveLayoutKeys(seal, {});
}

void HideOneMegabyteAt12Mpx(benchmark::State& state) {
  const image::Image clean = bench::tiledPhotograph();
  const auto payload = oneMegabyte();
  const adaptive::LayoutKeys keys = benchmarkKeys();
  carrier::SeededRandomBits coins(3);
  for (auto _ : state) {
    state.PauseTiming();
    image::Image picture = clean;
    state.ResumeTiming();
    benchmark::DoNotOptimize(adaptive::hideInPixels(picture, keys, payload, coins));
  }
}
BENCHMARK(HideOneMegabyteAt12Mpx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void ReadOneMegabyteAt12Mpx(benchmark::State& state) {
  image::Image picture = bench::tiledPhotograph();
  const adaptive::LayoutKeys keys = benchmarkKeys();
  carrier::SeededRandomBits coins(3);
  adaptive::hideInPixels(picture, keys, oneMegabyte(), coins);
  for (auto _ : state) benchmark::DoNotOptimize(adaptive::readFromPixels(picture, keys));
}
BENCHMARK(ReadOneMegabyteAt12Mpx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A clean picture: only the header is read before the answer.
void ReadCleanAt12Mpx(benchmark::State& state) {
  const image::Image picture = bench::tiledPhotograph();
  const adaptive::LayoutKeys keys = benchmarkKeys();
  for (auto _ : state) benchmark::DoNotOptimize(adaptive::readFromPixels(picture, keys));
}
BENCHMARK(ReadCleanAt12Mpx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
