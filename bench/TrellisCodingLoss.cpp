// SPDX-License-Identifier: GPL-3.0-or-later
// What the trellis code's constraint height buys: its coding loss against the optimal embedding
// simulator, per height, payload rate and cost profile (what each height costs in time:
// adaptive_benchmark's TrellisSegment). Profiles: every change costing the same, costs uniform in
// 0.01..10, and the HILL costs of a photograph's colour values (50 000 of them at random), also
// as the layout codes them before the trellis (the loss always counted at the true costs).
//   trellis_coding_loss [HEIGHT...]      (default: 7 8 9 10)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "adaptive/HillCosts.h"
#include "adaptive/PlacedCover.h"
#include "adaptive/SimulatorBound.h"  // tests/adaptive
#include "adaptive/SyndromeTrellisCode.h"
#include "image/ImageFile.h"

namespace {

using namespace velmoor;

struct Profile {
  std::string name;
  std::vector<float> costs;
  std::vector<float> coded;  // what the code is given, when not the costs themselves
};

std::vector<Profile> profiles(std::size_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<float> uniform(0.01f, 10.0f);
  Profile equal{"equal", std::vector<float>(n, 1.0f), {}}, varying{"uniform", {}, {}},
      photo{"photograph", {}, {}};
  for (std::size_t j = 0; j < n; ++j) varying.costs.push_back(uniform(rng));
  const auto loaded =
      image::loadImage(VELMOOR_FIXTURES "/photos/coffee.png", image::FormatCode::Png);
  const image::Image& picture = *loaded.image;
  const auto costs =
      adaptive::hillCosts(picture.truecolourPixels(), picture.width(), picture.height(), 3);
  for (std::size_t j = 0; j < n; ++j) photo.costs.push_back(costs[rng() % costs.size()]);
  // The same costs as the layout hands them to the code: kept to six mantissa bits.
  Profile photoCoded{"photograph, coded", photo.costs, {}};
  for (const float c : photo.costs)
    photoCoded.coded.push_back(adaptive::PlacedCover::costOf(adaptive::PlacedCover::codeOf(c)));
  return {equal, varying, photo, photoCoded};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> heights;
  for (int a = 1; a < argc; ++a) heights.push_back(std::atoi(argv[a]));
  if (heights.empty()) heights = {7, 8, 9, 10};
  const std::size_t n = 50000;
  const std::vector<Profile> covers = profiles(n);
  std::printf("| height | profile | 0.5 | 0.25 | 0.1 | 0.05 |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const int height : heights) {
    for (const Profile& profile : covers) {
      std::printf("| %d | %s |", height, profile.name.c_str());
      std::mt19937_64 rng(11);
      std::vector<std::uint8_t> cover(n);
      for (auto& b : cover) b = rng() & 1;
      for (const double rate : {0.5, 0.25, 0.1, 0.05}) {
        std::vector<std::uint8_t> message(static_cast<std::size_t>(rate * n));
        for (auto& b : message) b = rng() & 1;
        const auto stego = adaptive::embedSyndrome(
            cover, profile.coded.empty() ? profile.costs : profile.coded, message, height);
        double cost = 0;
        for (std::size_t j = 0; j < n; ++j) cost += stego[j] != cover[j] ? profile.costs[j] : 0;
        std::printf(" %.1f %% |",
                    100 * adaptive::codingLoss(profile.costs, double(message.size()), cost));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
}
