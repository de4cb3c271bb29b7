// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/KeyMaterial.h"

#include <bit>
#include <cmath>

namespace velmoor::keying {

namespace {

// The generator's scale: the double nearest to this decimal, deliberately not 1/2147483563.
constexpr double kUniformScale = 4.656613e-10;

// Percentage of `count` among `total`: division first, then the multiplication, each rounded.
double percentage(std::int32_t count, double total) {
  const double share = static_cast<double>(count) / total;
  return share * 100.0;
}

}  // namespace

// ---- the two runs --------------------------------------------------------------------------

KeyVerdicts KeyMaterial::DeriveKeyMaterial(std::shared_ptr<const image::Image> keyImage) {
  keyImage_ = std::move(keyImage);
  // The cached scan belongs to the picture before; left in place, ComputeKeyDigest would return
  // the old picture's sums.
  scan_.reset();
  keyWidth = keyImage_->width();
  keyHeight = keyImage_->height();
  digest = ComputeKeyDigest();
  SeedGenerator(static_cast<std::int32_t>(digest.sumRG), static_cast<std::int32_t>(digest.sumBG));
  SeedRand(digest.sumRGB);
  FillSelectorTable();
  RefillBitPool();
  KeyVerdicts verdicts;
  // The search draws from neither generator. The pool filled above keeps the earlier offset, and
  // zero table entries below draw from that pool. A failed search leaves -1 stored here.
  BiasOffset = FindBiasOffset();
  verdicts.randomnessOk = BiasOffset >= 0;
  verdicts.tablesOk = BuildKeyTables(KeyTable1, KeyTable2, KeyTable3);
  return verdicts;
}

// Repeats the load run's sequence from the stored digest, but with the current BiasOffset in the
// first pool, and overwrites whatever the cipher has changed in the tables.
bool KeyMaterial::RebuildKeyMaterial() {
  SeedGenerator(static_cast<std::int32_t>(digest.sumRG), static_cast<std::int32_t>(digest.sumBG));
  SeedRand(digest.sumRGB);
  FillSelectorTable();
  RefillBitPool();
  return BuildKeyTables(KeyTable1, KeyTable2, KeyTable3);
}

// ---- digest and generators -----------------------------------------------------------------

const KeyPictureScan& KeyMaterial::scan() const {
  if (!scan_)
    scan_ = std::make_shared<const KeyPictureScan>(scanKeyPicture(*keyImage_, keyWidth, keyHeight));
  return *scan_;
}

KeyDigest KeyMaterial::ComputeKeyDigest() const {
  const KeyPictureScan& s = scan();
  return {s.sumRG, s.sumBG, s.sumRGB};
}

// A digest sum of 2^31 or more arrives as a negative state; the first NextUniform step brings it
// back into range.
void KeyMaterial::SeedGenerator(std::int32_t a, std::int32_t b) {
  generator.s1 = a;
  generator.s2 = b;
}

double KeyMaterial::NextUniform() {
  // Schrage's decomposition; every intermediate fits in 32 bits, 64-bit arithmetic only keeps
  // the compiler from assuming otherwise.
  std::int64_t s1 = generator.s1;
  std::int64_t k = s1 / 53668;
  // Equals 40014 * s1 modulo 2147483563, since 40014 * 53668 + 12211 is that modulus. From a state
  // of 1, k is 0 and the new s1 is 40014.
  s1 = 40014 * (s1 - 53668 * k) - 12211 * k;
  if (s1 < 0) s1 += 2147483563;
  std::int64_t s2 = generator.s2;
  k = s2 / 52774;
  s2 = 40692 * (s2 - 52774 * k) - 3791 * k;
  if (s2 < 0) s2 += 2147483399;
  generator.s1 = static_cast<std::int32_t>(s1);
  generator.s2 = static_cast<std::int32_t>(s2);
  std::int64_t z = s1 - s2;
  // Keeps z within 1..2147483562, so the result lies strictly between 0 and 1. With both states at
  // 1, z is 40014 - 40692 = -678, becomes 2147482884 and yields about 0.9999997.
  if (z < 1) z += 2147483562;
  return static_cast<double>(z) * kUniformScale;
}

int KeyMaterial::NextRand() {
  // The state wraps modulo 2^32; the result is its bits 16 to 30, as the low bits of such a
  // generator repeat quickly. A seed of 1 gives 2745024, hence 41.
  randState = randState * 214013u + 2531011u;
  return static_cast<int>((randState >> 16) & 0x7FFF);
}

void KeyMaterial::FillSelectorTable() {
  // The mask limits selectors to 0..255, so NextKeyByte's byte index n >> 3 stays within 0..31,
  // inside the pool.
  for (auto& entry : SelectorTable) entry = static_cast<std::int16_t>(NextRand() & 0xFF);
  poolFills = 0;
}

// ---- bit pool and key stream ---------------------------------------------------------------

void KeyMaterial::RefillBitPool() {
  // One pool serves 800 / 8 = 100 key bytes, so a selector table lasts for eight pools, or 800 key
  // bytes. FillSelectorTable also resets poolFills.
  if (poolFills >= 8) FillSelectorTable();
  const auto bias = static_cast<std::uint8_t>(BiasOffset & 0xFF);
  const double width = keyWidth;
  const double height = keyHeight;
  for (int p = 0; p < kPoolPixels; ++p) {
    // x must be drawn before y, as both advance the same generator. A factor below 1 keeps the
    // truncated coordinate under the width or height.
    const auto x = static_cast<std::int64_t>(NextUniform() * width);
    const auto y = static_cast<std::int64_t>(NextUniform() * height);
    const image::Colour c = keyImage_->pixel(x, y);
    // The sum wraps modulo 256: red 250 with bias 10 gives 4.
    BitPool[3 * p] = static_cast<std::uint8_t>(c.red + bias);
    BitPool[3 * p + 1] = static_cast<std::uint8_t>(c.green + bias);
    BitPool[3 * p + 2] = static_cast<std::uint8_t>(c.blue + bias);
  }
  streamPos = 0;
  poolFills += 1;
}

// ---- bias offset and key tables ------------------------------------------------------------

std::int32_t KeyMaterial::FindBiasOffset() const {
  const KeyPictureScan& s = scan();
  const auto total = static_cast<double>(3u * keyWidth * keyHeight);
  std::array<double, 256> pct{};
  for (int k = 0; k < 256; ++k)
    pct[k] = percentage(s.counts[0][k] + s.counts[1][k] + s.counts[2][k], total);

  std::int32_t best = 0;
  double bestDistance = 0.0;
  for (int j = 0; j < 255; ++j) {
    double sum = 0.0;
    for (int k = 0; k < 256; ++k) {
      // Counts the one bits of value k after RefillBitPool's wrapping addition of offset j.
      const double bits = std::popcount(static_cast<unsigned>((k + j) & 0xFF));
      const double term = bits * pct[k];
      sum = sum + term;
    }
    // Dividing by the eight bits of a byte gives the percentage of one bits. For an all-black
    // picture, offset 15 has four one bits, so 0.125 * 4 * 100 = 50.
    const double expected = 0.125 * sum;
    const double distance = std::fabs(50.0 - expected);
    // The strict comparison keeps the smallest offset among equals.
    if (j == 0 || distance < bestDistance) {
      bestDistance = distance;
      best = j;
    }
  }
  return bestDistance > 1.0 ? -1 : best;
}

bool KeyMaterial::BuildKeyTables(KeyTable& table1, KeyTable& table2, KeyTable& table3) {
  const KeyPictureScan& s = scan();
  KeyTable* tables[3] = {&table1, &table2, &table3};
  // Entries are filled value by value, red, green, blue; a zero entry draws a key byte at once.
  for (int v = 0; v < 256; ++v) {
    for (int channel = 0; channel < 3; ++channel) {
      const std::uint32_t sum =
          static_cast<std::uint32_t>(s.counts[channel][v]) + s.positionSums[channel][v];
      // A value absent from a channel has count and position sum 0, so it takes a key byte too, as
      // does a sum of 256.
      std::int32_t entry = static_cast<std::int32_t>(sum & 0xFF);
      if (entry == 0) entry = NextKeyByte();
      (*tables[channel])[v] = entry;
    }
  }
  const auto total = static_cast<double>(keyWidth * keyHeight);
  for (int channel = 0; channel < 3; ++channel) {
    int frequentValues = 0;
    for (int v = 0; v < 256; ++v)
      if (percentage(s.counts[channel][v], total) > 0.05) ++frequentValues;
    // The tables are already filled and the key stream advanced when this fails.
    if (frequentValues < 50) return false;
  }
  return true;
}

}  // namespace velmoor::keying
