// SPDX-License-Identifier: GPL-3.0-or-later
// Buffers of picture size come from their own mappings: what is written stays through growing,
// shrinking, copying and moving, on both sides of the size where the mappings begin.
#include <gtest/gtest.h>

#include "memory/UnfilledBytes.h"

namespace velmoor::memory {
namespace {

void fillCounting(UnfilledBytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
}

bool holdsCounting(const UnfilledBytes& bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] != static_cast<std::uint8_t>(i * 31)) return false;
  return true;
}

TEST(UnfilledBytes, KeepWhatIsWrittenAcrossEveryChangeOfSize) {
  for (const std::size_t size : {std::size_t{100}, kLargeBlockBytes - 1, kLargeBlockBytes,
                                 std::size_t{5} << 20, (std::size_t{9} << 20) + 7}) {
    UnfilledBytes bytes(size);
    fillCounting(bytes);
    bytes.resize(size * 3);  // from the heap into a mapping, or from one mapping to a larger one
    EXPECT_TRUE(holdsCounting(bytes, size)) << size;
    bytes.resize(size / 2);
    bytes.shrink_to_fit();
    EXPECT_TRUE(holdsCounting(bytes, size / 2)) << size;
    const UnfilledBytes copy = bytes;
    UnfilledBytes moved = std::move(bytes);
    EXPECT_TRUE(holdsCounting(copy, size / 2) && holdsCounting(moved, size / 2)) << size;
  }
}

}  // namespace
}  // namespace velmoor::memory
