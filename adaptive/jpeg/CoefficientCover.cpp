// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/jpeg/CoefficientCover.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/jpeg/JUniwardCosts.h"
#include "adaptive/jpeg/UerdCosts.h"
#include "keying/Blake2b.h"

namespace velmoor::adaptive::jpeg {

namespace {

// What an element's byte holds besides its parity in bit 0, which is all the layout reads.
constexpr std::uint8_t kNoMoveUp = 2;
// An element's byte can read 3 for an odd coefficient that may only go down, or 6 for an even one
// that may move neither way.
constexpr std::uint8_t kNoMoveDown = 4;
// The code takes finite costs only: a coefficient that may not move costs this, far above any
// cost function's price, so that no path through it is chosen while any other exists.
constexpr float kWetCost = 1e13F;

// Payload rates in tenths of a bit per nonzero AC coefficient. Dividing by 80 takes off the tenths
// and turns bits into bytes, so 4000 such coefficients give 4000 * 2 / 80 = 100 bytes at most and
// 50 quiet ones.
constexpr std::uint64_t kMostBitsTenths = 2, kQuietBitsTenths = 1;

LayoutKey keyedHash(const LayoutKey& key, std::string_view label) {
  keying::Blake2b hash(kLayoutKeyLength, key);
  hash.add(label);
  LayoutKey out;
  hash.finish(out);
  return out;
}

CoefficientCosts costsOf(const image::CoefficientPlane& plane,
                         const CoefficientCoverOptions& options) {
  return options.costs == CoefficientCostFunction::Uerd ? uerdCosts(plane, options.costOptions)
                                                        : jUniwardCosts(plane, options.costOptions);
}

// One cost per element, the cheaper direction's, and each element's parity and forbidden sides.
// A component's costs are let go before the next one's are computed.
void priceElements(const image::JpegCoefficients& picture, const CoefficientCoverOptions& options,
                   std::vector<std::uint8_t>& elements, std::vector<float>& costs) {
  // Runs on across the planes without a reset, so element numbers match those forEachElement
  // resolves and the order in which readFromCoefficients gathers parities.
  std::size_t at = 0;
  for (const image::CoefficientPlane& plane : picture.planes()) {
    const CoefficientCosts both = costsOf(plane, options);
    for (std::size_t k = 0; k < plane.coefficients.size(); ++k, ++at) {
      const bool up = std::isfinite(both.plus[k]), down = std::isfinite(both.minus[k]);
      // On a negative coefficient the mask still gives its parity: -3 & 1 is 1. The reader uses
      // the same expression, so both sides agree.
      elements[at] = static_cast<std::uint8_t>((plane.coefficients[k] & 1) | (up ? 0 : kNoMoveUp) |
                                               (down ? 0 : kNoMoveDown));
      // A forbidden side counts as kWetCost, so with plus infinite and minus 3.5 the element costs
      // 3.5. The second min also caps finite costs above kWetCost.
      const float cheaper = std::min(up ? both.plus[k] : kWetCost, down ? both.minus[k] : kWetCost);
      costs[at] = std::min(cheaper, kWetCost);
    }
  }
}

// Calls visit(coefficient, element) for the coefficients at the sorted element numbers.
template <class Visit>
void forEachElement(image::JpegCoefficients& picture, std::span<const std::uint64_t> sorted,
                    Visit visit) {
  // One pass serves all planes because the numbers ascend and `next` is never rewound. With planes
  // of 6400 and 1600 coefficients, element 6500 is index 100 of the second.
  std::uint64_t planeStart = 0;
  auto next = sorted.begin();
  for (image::CoefficientPlane& plane : picture.planes()) {
    const std::uint64_t planeEnd = planeStart + plane.coefficients.size();
    for (; next != sorted.end() && *next < planeEnd; ++next)
      visit(plane.coefficients[*next - planeStart], *next);
    planeStart = planeEnd;
  }
}

}  // namespace

// Hiding and reading both derive their keys here, so a changed label would leave pictures already
// written unreadable.
LayoutKeys jpegLayoutKeys(const LayoutKeys& adaptiveKeys) {
  LayoutKeys keys;
  keys.order = keyedHash(adaptiveKeys.order, kJpegOrderKeyLabel);
  keys.whitening = keyedHash(adaptiveKeys.whitening, kJpegWhiteningKeyLabel);
  return keys;
}

std::uint64_t coefficientElements(const image::JpegCoefficients& picture) {
  std::uint64_t n = 0;
  for (const auto& plane : picture.planes()) n += plane.coefficients.size();
  return n;
}

std::uint64_t nonzeroAcCoefficients(const image::JpegCoefficients& picture) {
  std::uint64_t count = 0;
  // Block by block, so that the inner loop over the 63 AC coefficients vectorises.
  for (const auto& plane : picture.planes())
    for (std::size_t at = 0; at < plane.coefficients.size(); at += image::kBlockCoefficients) {
      // Reads a whole block from `at`, so a plane's size must be a multiple of kBlockCoefficients.
      // Starting at 1 skips the DC coefficient.
      std::uint32_t inBlock = 0;
      for (std::size_t k = 1; k < image::kBlockCoefficients; ++k)
        inBlock += plane.coefficients[at + k] != 0 ? 1 : 0;
      count += inBlock;
    }
  return count;
}

JpegCapacities jpegCapacities(const image::JpegCoefficients& picture) {
  const std::uint64_t nonzero = nonzeroAcCoefficients(picture);
  const std::uint64_t most = layoutCapacity(coefficientElements(picture));
  // The divisions round down: below 40 nonzero AC coefficients `most` is 0, and below 80 `quiet`
  // is.
  return {nonzero, std::min(nonzero * kMostBitsTenths / 80, most),
          std::min(nonzero * kQuietBitsTenths / 80, most)};
}

std::uint64_t jpegCapacity(const image::JpegCoefficients& picture) {
  return jpegCapacities(picture).most;
}

std::uint64_t jpegQuietCapacity(const image::JpegCoefficients& picture) {
  return jpegCapacities(picture).quiet;
}

std::uint64_t hideInCoefficients(image::JpegCoefficients& picture, const LayoutKeys& keys,
                                 std::span<const std::uint8_t> payload, carrier::RandomBits& coins,
                                 const CoefficientCoverOptions& options) {
  if (payload.size() > jpegCapacity(picture))
    throw std::length_error("payload longer than the photograph carries");
  const std::uint64_t n = coefficientElements(picture);
  std::vector<std::uint8_t> elements(n);
  std::vector<std::uint64_t> changed;
  {
    // The costs live only in this scope, so their four bytes per coefficient are released before
    // the picture is changed.
    std::vector<float> costs(n);
    priceElements(picture, options, elements, costs);
    changed = embedPayload(jpegLayoutKeys(keys), elements, costs, payload);
  }
  // kWetCost is finite, so the code can still pick an immovable element when nothing else fits.
  // Checking all changes before making the first keeps the picture whole if this throws.
  for (const std::uint64_t e : changed)
    if ((elements[e] & kNoMoveUp) && (elements[e] & kNoMoveDown))
      throw std::range_error("the code needs a coefficient that may not move");
  // One coin bit per change, rounded up to whole bytes: 9 changes take 2 bytes.
  std::vector<std::uint8_t> flips((changed.size() + 7) / 8);
  coins.fill(flips);
  std::size_t k = 0;
  forEachElement(picture, changed, [&](std::int16_t& coefficient, std::uint64_t e) {
    // A bit is used up even where the direction is forced, which keeps k equal to the position in
    // `changed`; k = 10 reads bit 2 of byte 1.
    const bool coin = (flips[k / 8] >> (k % 8)) & 1;
    ++k;
    // A forbidden side decides first and the coin only when both are open. Either step flips the
    // parity, so the reader needn't know which was taken.
    const bool up = (elements[e] & kNoMoveDown) || (!(elements[e] & kNoMoveUp) && coin);
    coefficient = static_cast<std::int16_t>(up ? coefficient + 1 : coefficient - 1);
  });
  return changed.size();
}

std::optional<std::vector<std::uint8_t>> readFromCoefficients(
    const image::JpegCoefficients& picture, const LayoutKeys& keys) {
  // Takes DC coefficients and immovable ones too, since leaving any out would shift the number of
  // every later element.
  std::vector<std::uint8_t> parities;
  parities.reserve(coefficientElements(picture));
  for (const auto& plane : picture.planes())
    for (const std::int16_t coefficient : plane.coefficients)
      parities.push_back(static_cast<std::uint8_t>(coefficient & 1));
  return extractPayload(jpegLayoutKeys(keys), parities);
}

}  // namespace velmoor::adaptive::jpeg
