// SPDX-License-Identifier: GPL-3.0-or-later
// What ±1 writing and the RS reading of the written picture add to the hide of a 12-Mpx
// photograph (4000 x 3000, a fixture photograph repeated), set against the PNG encode and
// decode that every such hide does.
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/WrittenReading.h"
#include "bench/TiledPhotograph.h"
#include "carrier/CarrierLayout.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

const image::Image& clean() {
  static const image::Image picture = bench::tiledPhotograph();
  return picture;
}

// Payload from the benchmark's argument: bytes of record.
std::vector<std::uint8_t> record(std::int64_t bytes) {
  std::vector<std::uint8_t> ciphertext(static_cast<std::size_t>(bytes));
  std::mt19937_64 random(1);
  for (auto& b : ciphertext) b = static_cast<std::uint8_t>(random());
  return ciphertext;
}

void writeRecord(benchmark::State& state, carrier::Writing writing) {
  const auto ciphertext = record(state.range(0));
  image::Image picture = clean();
  carrier::SystemRandomBits random;
  for (auto _ : state) {
    carrier::LowBitWriter writer = writing == carrier::Writing::Matching
                                       ? carrier::LowBitWriter::matching(random)
                                       : carrier::LowBitWriter::replacement();
    carrier::EmbedRecord(picture, ciphertext, writer);
    benchmark::DoNotOptimize(picture.truecolourPixels().data());
  }
}

void writeReplacing(benchmark::State& state) { writeRecord(state, carrier::Writing::Replacement); }
void writeMatching(benchmark::State& state) { writeRecord(state, carrier::Writing::Matching); }

// The hide's own picture work, for scale.
void encodePng(benchmark::State& state) {
  clean();
  for (auto _ : state)
    benchmark::DoNotOptimize(image::encodeImage(clean(), image::FormatCode::Png));
}

// The hide run's RS line: counting the rows writing leaves alone, then the written rows.
void rsBeforeWritingCount(benchmark::State& state) {
  clean();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::RsBeforeWriting(clean(), state.range(0)));
}

void rsOfWrittenPicture(benchmark::State& state) {
  const analysis::RsBeforeWriting before(clean(), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(before.after(clean()));
}

// 1 MiB, and half of the capacity (2.25 MB).
BENCHMARK(writeReplacing)->Arg(1 << 20)->Arg(2250000)->Unit(benchmark::kMillisecond);
BENCHMARK(writeMatching)->Arg(1 << 20)->Arg(2250000)->Unit(benchmark::kMillisecond);
BENCHMARK(encodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(rsBeforeWritingCount)->Arg(1 << 20)->Arg(2250000)->Unit(benchmark::kMillisecond);
BENCHMARK(rsOfWrittenPicture)->Arg(1 << 20)->Arg(2250000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
