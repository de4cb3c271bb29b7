// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "TestKeys.h"
#include "adaptive/KeyedOrder.h"
#include "adaptive/LayoutKeys.h"

namespace velmoor::adaptive {
namespace {

std::vector<std::uint64_t> places(const KeyedOrder& order) {
  std::vector<std::uint64_t> p(order.size());
  for (std::uint64_t i = 0; i < p.size(); ++i) p[i] = order[i];
  return p;
}

TEST(KeyedOrder, VisitsEveryElementOnce) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(1), {});
  for (std::uint64_t n : {1, 2, 3, 4, 5, 17, 1000, 4097, 65536}) {
    std::vector<std::uint64_t> p = places(KeyedOrder(keys.order, n));
    std::sort(p.begin(), p.end());
    std::vector<std::uint64_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(p, all) << n;
  }
}

// Runs of places are mapped eight at a time where the processor can: the same elements as place
// by place, at run ends that split a batch and where an index falls past n and is mapped again.
TEST(KeyedOrder, ARunOfPlacesIsTheOrderPlaceByPlace) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(5), {});
  for (auto [n, first, count] : {std::array<std::uint64_t, 3>{5, 0, 5},
                                 {1000, 3, 997},
                                 {4097, 1, 4093},
                                 {36000000, 35990001, 9999}}) {
    const KeyedOrder order(keys.order, n);
    std::vector<std::uint64_t> run(count);
    order.elementsAt(first, run);
    for (std::uint64_t k = 0; k < count; ++k) ASSERT_EQ(run[k], order[first + k]) << n << " " << k;
  }
}

// A place found from its element undoes the order, also where an index falls past n and the
// inverse is mapped again; runs of elements with a stride and lists of places map as one by one.
TEST(KeyedOrder, PlacesOfElementsUndoTheOrder) {
  const LayoutKeys keys = deriveLayoutKeys(sealKey(6), {});
  for (std::uint64_t n : {std::uint64_t{5}, std::uint64_t{4097}, std::uint64_t{36000000}}) {
    const KeyedOrder order(keys.order, n);
    const std::uint64_t first = n > 100 ? n - 3001 : 0, count = std::min<std::uint64_t>(n, 1000);
    const std::uint64_t stride = n > 100 ? 3 : 1;
    std::vector<std::uint64_t> placesOfRun(count), elements(count);
    order.placesOf(first, stride, placesOfRun);
    order.elementsAt(placesOfRun, elements);
    for (std::uint64_t k = 0; k < count; ++k) {
      ASSERT_EQ(order.placeOf(first + k * stride), placesOfRun[k]) << n << " " << k;
      ASSERT_EQ(order[placesOfRun[k]], first + k * stride) << n << " " << k;
      ASSERT_EQ(elements[k], first + k * stride) << n << " " << k;
    }
  }
}

TEST(KeyedOrder, EachKeyOrdersItsOwnWay) {
  const LayoutKeys a = deriveLayoutKeys(sealKey(1), {}), b = deriveLayoutKeys(sealKey(2), {});
  const auto pa = places(KeyedOrder(a.order, 10000)), pb = places(KeyedOrder(b.order, 10000));
  EXPECT_EQ(pa, places(KeyedOrder(a.order, 10000)));
  std::size_t same = 0, inPlace = 0;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    same += pa[i] == pb[i];
    inPlace += pa[i] == i;
  }
  EXPECT_LT(same, 20u);
  EXPECT_LT(inPlace, 20u);
  // The first places spread over the whole cover, not over its start.
  std::uint64_t firstHalf = 0;
  for (std::size_t i = 0; i < 1000; ++i) firstHalf += pa[i] < 5000;
  EXPECT_NEAR(double(firstHalf), 500, 80);
}

TEST(LayoutKeys, EachLabelAndPassphraseGivesItsOwnKeys) {
  const std::string pass = "correct horse", other = "correct horsf";
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const LayoutKeys plain = deriveLayoutKeys(sealKey(1), {});
  const LayoutKeys withPass = deriveLayoutKeys(sealKey(1), bytes(pass));
  const LayoutKeys withOther = deriveLayoutKeys(sealKey(1), bytes(other));
  const LayoutKeys otherPicture = deriveLayoutKeys(sealKey(2), bytes(pass));
  EXPECT_NE(plain.order, plain.whitening);
  EXPECT_NE(plain.order, withPass.order);
  EXPECT_NE(withPass.order, withOther.order);
  EXPECT_NE(withPass.whitening, otherPicture.whitening);
  EXPECT_EQ(withPass.order, deriveLayoutKeys(sealKey(1), bytes(pass)).order);
}

}  // namespace
}  // namespace velmoor::adaptive
