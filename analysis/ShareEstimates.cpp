// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ShareEstimates.h"

#include <cmath>

namespace velmoor::analysis {

namespace {

// Coefficients this small against the tallies are noise, not structure.
constexpr double kNegligible = 1e-12;
// Fewer groups or pairs than this give a share that is mostly chance; none is better.
constexpr std::uint64_t kMinimumSamples = 256;

// The root of a x^2 + b x + c = 0 nearest zero. When sampling noise turns a pair of real roots
// into a complex pair, their common magnitude with the sign of their real part stands in for
// them: near a full replacement both of RS's leading coefficients are noise, and the real part
// alone would be any number while the magnitude still says "far out", that is, a share near 1.
std::optional<double> rootNearestZero(double a, double b, double c) {
  if (std::abs(a) < kNegligible) {
    if (std::abs(b) < kNegligible) return std::nullopt;
    return -c / b;
  }
  const double discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return std::copysign(std::sqrt(c / a), -b * a);
  // The numerically stable pair: q / a and c / q.
  const double q = -(b + std::copysign(std::sqrt(discriminant), b)) / 2;
  const double first = q / a;
  if (std::abs(q) < kNegligible) return first;
  const double second = c / q;
  return std::abs(first) < std::abs(second) ? first : second;
}

double signedShare(std::uint64_t plus, std::uint64_t minus, double total) {
  return (static_cast<double>(plus) - static_cast<double>(minus)) / total;
}

}  // namespace

std::optional<double> rsEstimate(const RsCounts& counts) {
  if (counts.groups < kMinimumSamples) return std::nullopt;
  const double n = static_cast<double>(counts.groups);
  const double d0 = signedShare(counts.asRead.regularPlus, counts.asRead.singularPlus, n);
  const double d1 = signedShare(counts.flipped.regularPlus, counts.flipped.singularPlus, n);
  const double m0 = signedShare(counts.asRead.regularMinus, counts.asRead.singularMinus, n);
  const double m1 = signedShare(counts.flipped.regularMinus, counts.flipped.singularMinus, n);
  const auto x = rootNearestZero(2 * (d1 + d0), m0 - m1 - d1 - 3 * d0, d0 - m0);
  if (!x || std::abs(*x - 0.5) < kNegligible) return std::nullopt;
  return *x / (*x - 0.5);
}

std::optional<double> spaEstimate(const SpaCounts& counts) {
  if (counts.pairs < kMinimumSamples) return std::nullopt;
  const double n = static_cast<double>(counts.pairs);
  const double imbalance = signedShare(counts.oddLargerOdd, counts.oddLargerEven, n);
  const double lowestBitOnly = static_cast<double>(counts.lowestBitOnly) / n;
  const double equal = static_cast<double>(counts.equal) / n;
  return rootNearestZero((lowestBitOnly + equal) / 2, -(imbalance + equal), imbalance);
}

}  // namespace velmoor::analysis
