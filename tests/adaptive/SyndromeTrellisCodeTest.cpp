// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "SimulatorBound.h"
#include "adaptive/SyndromeTrellisCode.h"

namespace velmoor::adaptive {
namespace {

// Checks that embedSyndrome returns a word as long as the cover from which extractSyndrome
// recovers the message, and that it does so cheaply. The word records neither the message length
// nor the height, so both sides must be given the same values. Cost is judged by changeCost in two
// ways: on tiny covers against the best of all possible words, and on large ones against the
// simulator's bound. The rest covers refused input and the splitting of long covers into segments.
struct Cover {
  std::vector<std::uint8_t> bits;
  std::vector<float> costs;
  std::vector<std::uint8_t> message;
};

// With flat costs nothing is drawn for them, so one seed gives a different sequence of bits and
// message than it does with varied costs.
Cover randomCover(std::size_t n, std::size_t m, std::uint64_t seed, bool flatCosts = false) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> cost(0.01f, 10.0f);
  Cover c;
  for (std::size_t j = 0; j < n; ++j) {
    c.bits.push_back(rng() & 1);
    c.costs.push_back(flatCosts ? 1.0f : cost(rng));
  }
  for (std::size_t i = 0; i < m; ++i) c.message.push_back(rng() & 1);
  return c;
}

// Sums the costs of the elements whose bit differs from the cover's; unchanged elements cost
// nothing.
double changeCost(const Cover& c, const std::vector<std::uint8_t>& stego) {
  double total = 0;
  for (std::size_t j = 0; j < stego.size(); ++j)
    if (stego[j] != c.bits[j]) total += c.costs[j];
  return total;
}

TEST(SyndromeTrellisCode, CarriesTheMessageAtEveryRateAndHeight) {
  struct Case {
    std::size_t n, m;
    int height;
  };
  // The cases range from one message bit per element, where n equals m, to 17 bits in 20000
  // elements.
  for (const Case& k :
       {Case{1, 1, 7}, Case{7, 7, 7}, Case{100, 3, 2}, Case{1000, 999, 7}, Case{5000, 400, 7},
        Case{3001, 1000, 10}, Case{20000, 17, 8}, Case{4096, 2048, 12}}) {
    const Cover c = randomCover(k.n, k.m, k.n * 31 + k.m);
    const auto stego = embedSyndrome(c.bits, c.costs, c.message, k.height);
    ASSERT_EQ(stego.size(), k.n);
    EXPECT_EQ(extractSyndrome(stego, k.m, k.height), c.message)
        << "n " << k.n << " m " << k.m << " h " << k.height;
  }
}

// Every word with the right syndrome, tried one by one: with integer costs the trellis finds the
// cheapest, and with float costs one within the rounding of its quantized costs.
TEST(SyndromeTrellisCode, FindsTheCheapestWordWithTheSyndrome) {
  // Height 2 takes the plain pass, 3 the vector pass's one-register form, 4 its general one.
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const std::size_t n = 12, m = 5;
    // Heights 2, 3 and 4 take turns, ten seeds each.
    const int height = 2 + static_cast<int>(seed % 3);
    const Cover c = randomCover(n, m, seed);
    std::vector<std::uint16_t> integerCosts;
    // Costs stay near or below 10, so the product is about 30000 at most and fits 16 bits. The
    // fraction is cut off, so the cheapest word by integer costs may differ from the cheapest by
    // float costs; each has its own best.
    for (float cost : c.costs) integerCosts.push_back(static_cast<std::uint16_t>(cost * 3000));
    const auto integerCost = [&](const std::vector<std::uint8_t>& y) {
      double total = 0;
      for (std::size_t j = 0; j < n; ++j) total += y[j] != c.bits[j] ? integerCosts[j] : 0;
      return total;
    };
    double best = INFINITY, bestInteger = INFINITY;
    // 12 elements keep this to 4096 words per seed; each further element would double the search.
    for (std::uint32_t word = 0; word < (1u << n); ++word) {
      std::vector<std::uint8_t> y(n);
      for (std::size_t j = 0; j < n; ++j) y[j] = (word >> j) & 1;
      if (extractSyndrome(y, m, height) != c.message) continue;
      best = std::min(best, changeCost(c, y));
      bestInteger = std::min(bestInteger, integerCost(y));
    }
    // Exact equality holds because sums of small whole numbers are exact in a double. Costs are
    // compared, not words, since several words may tie.
    EXPECT_EQ(integerCost(embedSyndrome(c.bits, integerCosts, c.message, height)), bestInteger)
        << "seed " << seed;
    EXPECT_LE(changeCost(c, embedSyndrome(c.bits, c.costs, c.message, height)), best * 1.02)
        << "seed " << seed;
  }
}

TEST(SyndromeTrellisCode, RefusesWhatItCannotCarry) {
  const Cover c = randomCover(4, 5, 1);
  EXPECT_THROW(embedSyndrome(c.bits, c.costs, c.message), std::invalid_argument);
  EXPECT_THROW(extractSyndrome(c.bits, 5), std::invalid_argument);
  // This cover has room for its message, so each refusal below comes from the one argument that is
  // wrong: the height, a missing cost or a cost over the limit.
  const Cover d = randomCover(40, 5, 1);
  EXPECT_THROW(embedSyndrome(d.bits, d.costs, d.message, 1), std::invalid_argument);
  EXPECT_THROW(embedSyndrome(d.bits, std::span(d.costs).first(39), d.message),
               std::invalid_argument);
  std::vector<std::uint16_t> tooDear(40, kMostIntegerCost);
  tooDear[7] = kMostIntegerCost + 1;
  EXPECT_THROW(embedSyndrome(d.bits, tooDear, d.message), std::invalid_argument);
}

// Coding loss: the share of the payload the bound would carry at the code's cost that the code
// does not. Measured at height 7 with these columns: 8-12 % where costs vary as a picture's do,
// 10-23 % where every change costs the same (the hardest profile); the limits keep those
// figures from slipping.
TEST(SyndromeTrellisCode, CodingLossAgainstTheOptimalSimulator) {
  const std::size_t n = 50000;
  for (bool flat : {true, false}) {
    for (double rate : {0.5, 0.25, 0.1, 0.05}) {
      const auto m = static_cast<std::size_t>(rate * n);
      const Cover c = randomCover(n, m, 7, flat);
      // The height is left to its default, while the 7 printed below is fixed text, so the two
      // must be kept in step.
      const auto stego = embedSyndrome(c.bits, c.costs, c.message);
      ASSERT_EQ(extractSyndrome(stego, m), c.message);
      // If the bound carried 27500 bits at the cost the code paid for 25000, the loss would be 1 -
      // 25000 / 27500, about 9 %.
      const double loss = codingLoss(c.costs, double(m), changeCost(c, stego));
      std::printf("coding loss, height 7, %s costs, rate %.2f: %.1f %%\n",
                  flat ? "equal" : "uniform", rate, 100 * loss);
      EXPECT_LE(loss, flat ? 0.25 : 0.13) << "rate " << rate;
    }
  }
}

TEST(SyndromeTrellisCode, SegmentsShareTheCoverAndMessage) {
  // One segment suffices for the first case; the second needs at least 35. With 999 bits in 1000
  // elements, uneven rounding could give a segment more bits than elements, and the last case has
  // elements but no message.
  for (auto [n, m, most] : {std::array<std::uint64_t, 3>{10, 3, 100},
                            {36000000, 8400000, 1 << 20},
                            {1000, 999, 7},
                            {5, 0, 2}}) {
    const auto segments = splitIntoSegments(n, m, most);
    std::uint64_t element = 0, bit = 0;
    for (const Segment& s : segments) {
      // Each segment must begin where the one before ended, which rules out gaps and overlaps in
      // both cover and message.
      EXPECT_EQ(s.elementBegin, element);
      EXPECT_EQ(s.messageBegin, bit);
      EXPECT_LE(s.elementEnd - s.elementBegin, most);
      EXPECT_LE(s.messageEnd - s.messageBegin, s.elementEnd - s.elementBegin);
      element = s.elementEnd;
      bit = s.messageEnd;
    }
    // Catches a missing tail, which the checks inside the loop cannot see.
    EXPECT_EQ(element, n);
    EXPECT_EQ(bit, m);
  }
}

}  // namespace
}  // namespace velmoor::adaptive
