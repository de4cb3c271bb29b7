// SPDX-License-Identifier: GPL-3.0-or-later
// The detectability report on a 12-Mpx photograph (4000 x 3000, a fixture photograph repeated):
// what the command line's analyse, its prediction and the hide run's extra line cost on one core.
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/Detectability.h"
#include "bench/TiledPhotograph.h"

namespace {

using namespace velmoor;

const image::Image& clean() {
  static const image::Image picture = bench::tiledPhotograph();
  return picture;
}

// Every lowest bit random: the chi-square attack then tests every prefix.
const image::Image& fullyHidden() {
  static const image::Image picture = [] {
    image::Image hidden = clean();
    std::mt19937 random(1);
    for (auto& value : hidden.truecolourPixels())
      value = static_cast<std::uint8_t>((value & 0xFE) | (random() & 1));
    return hidden;
  }();
  return picture;
}

// Each benchmark makes its picture before the clock runs.
void analyseClean(benchmark::State& state) {
  clean();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::analysePicture(clean()));
}

void analyseFullyHidden(benchmark::State& state) {
  fullyHidden();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::analysePicture(fullyHidden()));
}

// One simulated hide of random bits and its readings: what a prediction repeats per seed.
void simulatedHide(benchmark::State& state) {
  clean();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::simulateHiding(clean(), 1 << 20));
}

// analyse --payload: readings before and after, and the search for the largest unflagged payload.
void predictAfterHiding(benchmark::State& state) {
  clean();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::predictAfterHiding(clean(), 1 << 20));
}

// The same for ±1 writing, the command line's default: there the adjacency tests flag the
// largest payload but not an empty one, so their searches run all the way.
void predictAfterMatching(benchmark::State& state) {
  clean();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        analysis::predictAfterHiding(clean(), 1 << 20, 1, carrier::Writing::Matching));
}

BENCHMARK(analyseClean)->Unit(benchmark::kMillisecond);
BENCHMARK(analyseFullyHidden)->Unit(benchmark::kMillisecond);
BENCHMARK(simulatedHide)->Unit(benchmark::kMillisecond);
BENCHMARK(predictAfterHiding)->Unit(benchmark::kMillisecond);
BENCHMARK(predictAfterMatching)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
