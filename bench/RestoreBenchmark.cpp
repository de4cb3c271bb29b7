// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring many small members: the time must grow with the members, not with the members times
// their depth or one disk sync each. Targets: 10,000 flat empty files, and 1,000 files at depth
// 64, each restored in under 2 s. The archives are what the envelope packs from real folders.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "envelope/Envelope.h"
#include "envelope/TarArchive.h"

namespace {

using namespace velmoor::envelope;

// rm walks a deep tree by folder handles, faster than std::filesystem::remove_all by paths.
void removeTree(const std::filesystem::path& path) {
  if (std::system(("rm -rf '" + path.string() + "'").c_str()) != 0) std::abort();
}

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmoor-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~BenchFolder() { removeTree(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path deep(std::filesystem::path at, int depth) {
  for (int i = 0; i < depth; ++i) at /= "d";
  return at;
}

// The members packed from `source`, under its name.
std::vector<std::uint8_t> packed(const std::filesystem::path& source) {
  const auto inputs = std::get<std::vector<EnvelopeInput>>(collectInputs({source}));
  return std::get<std::vector<std::uint8_t>>(packArchive(inputs, std::uint64_t{1} << 31));
}

void restoreEachTime(benchmark::State& state, const std::filesystem::path& source,
                     std::int64_t members) {
  const auto archive = packed(source);
  const BenchFolder out;
  int run = 0;
  for (auto _ : state) {
    const auto target = out.path() / std::to_string(run++);
    const auto restored = restoreArchive(archive, target, {});
    if (!std::holds_alternative<RestoreReport>(restored)) {
      state.SkipWithError(std::get<EnvelopeProblem>(restored).reason.c_str());
      break;
    }
    state.PauseTiming();
    removeTree(target);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * members);
}

void makeEmptyFiles(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
}

void restoreTenThousandFlatEmptyFiles(benchmark::State& state) {
  const BenchFolder source;
  makeEmptyFiles(source.path() / "flat", 10'000);
  restoreEachTime(state, source.path() / "flat", 10'001);
}
BENCHMARK(restoreTenThousandFlatEmptyFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// All in the one folder at the bottom of 64.
void restoreThousandFilesAtDepth64(benchmark::State& state) {
  const BenchFolder source;
  makeEmptyFiles(deep(source.path() / "top", 63), 1'000);
  restoreEachTime(state, source.path() / "top", 1'064);
}
BENCHMARK(restoreThousandFilesAtDepth64)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
