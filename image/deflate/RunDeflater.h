// SPDX-License-Identifier: GPL-3.0-or-later
// Raw deflate data made only of literals and runs: what the filtered rows of photographs
// compress best with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmoor::image::deflate {

// Deflated bytes in a buffer sized for the worst case; pages never written take no memory.
struct Deflated {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

class RunDeflater {
 public:
  // Makes room for about `inputBytes` of input in all; grows when given more.
  explicit RunDeflater(std::size_t inputBytes);

  // Adds one block holding `bytes`. Runs (matches at distance 1) may reach back into the block
  // before it.
  void addBlock(std::span<const std::uint8_t> bytes);

  // Ends the data: with an empty final block, or, for data that more deflate data will follow,
  // with an empty stored block, which leaves it byte-aligned and not final.
  Deflated finish(bool final);

 private:
  struct BitWriter;
  void reserve(std::size_t more);
  BitWriter bitWriter();
  void keep(const BitWriter& writer);
  void putStored(std::span<const std::uint8_t> bytes);

  Deflated out_;
  std::size_t capacity_ = 0;
  std::uint64_t pending_ = 0;  // bits not yet in out_, the first in the lowest bit
  unsigned pendingCount_ = 0;
  int previous_ = -1;  // the last byte given, -1 before the first
};

}  // namespace velmoor::image::deflate
