// SPDX-License-Identifier: GPL-3.0-or-later
// A cover sorted into the keyed order before it is coded. Each element's lowest bit and cost are
// sent, as soon as the cost is made, to the segment that holds the element's place, so that
// coding a segment later reads its elements one after another. Gathering them in the keyed order
// instead read every cost from anywhere in a 144 MB plane at 12 Mpx: a cache miss per element,
// a fifth of the whole hide.
//
// An element is one 32-bit entry: its place within its segment (19 bits), its lowest bit, and its
// cost in 12 bits: the float's exponent and six highest mantissa bits, between 2^-19 and 2^44
// (below, free; above, the most), within 0.8 %. The code works to 1/128 of the payload's price
// anyway.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "adaptive/KeyedOrder.h"

namespace velmoor::adaptive {

class PlacedCover {
 public:
  // Places are looked up in slices of 2^kSliceBits, small enough that a slice meets at most two
  // parts, and few enough that their table stays in the first-level cache.
  static constexpr unsigned kSliceBits = 12;

  // A cover of `elements` elements (more than kHeaderElements) in the order of `orderKey`.
  PlacedCover(const LayoutKey& orderKey, std::uint64_t elements);

  const KeyedOrder& order() const { return order_; }
  // Part 0 is the header's places; parts 1 .. are the body's segments (splitIntoSegments).
  std::size_t parts() const { return bounds_.size() - 1; }
  std::uint64_t partBegin(std::size_t part) const { return bounds_[part]; }
  std::uint64_t partEnd(std::size_t part) const { return bounds_[part + 1]; }

  // Adds elements to the cover; one writer per thread, any number side by side. Every element
  // must be added once before a part is read.
  class Writer {
   public:
    explicit Writer(PlacedCover& cover);
    // Elements first, first + stride, ... (`count` of them), whose costs are costs[k] and whose
    // lowest bits are those of values[k * stride].
    void add(std::uint64_t first, std::uint32_t stride, std::size_t count, const float* costs,
             const std::uint8_t* values);
    // Sends what is held back; a writer is flushed before the cover is read.
    void flush();

   private:
    void send(std::size_t part, const std::uint32_t* entries, std::size_t count);

    PlacedCover& cover_;
    std::vector<std::uint32_t> held_;  // kHeld entries a part, written out a cache line at once
    std::vector<std::uint8_t> heldCount_;
    std::vector<std::uint64_t> places_;
  };

  // The lowest bits and cost codes of a part's elements in the order of their places.
  void read(std::size_t part, std::vector<std::uint8_t>& bits,
            std::vector<std::uint16_t>& costCodes) const;
  // A cost's code, and the cost a code stands for: within 0.8 % of the cost that was coded.
  static std::uint16_t codeOf(float cost);
  static float costOf(std::uint16_t code);
  static constexpr std::uint16_t kCostCodes = 4096;

 private:
  std::size_t partOf(std::uint64_t place) const {
    const std::size_t part = partAtSlice_[place >> kSliceBits];
    return place >= bounds_[part + 1] ? part + 1 : part;
  }

  KeyedOrder order_;
  std::vector<std::uint64_t> bounds_;  // the parts' first places, then the number of elements
  std::vector<std::uint16_t> partAtSlice_;  // the part of each slice's first place
  // Small pages: the writers fill it as 70-odd streams and the parts are read straight through,
  // which needs no huge pages, and a fresh 144 MB of huge pages took up to 0.25 s to fault in on
  // this machine against 0.07 s for small ones.
  std::unique_ptr<std::uint32_t[]> entries_;
  // Entries written to each part, a cache line each: the writers' threads take turns at them.
  struct alignas(64) Filled {
    std::atomic<std::uint64_t> entries{0};
  };
  std::unique_ptr<Filled[]> filled_;
};

}  // namespace velmoor::adaptive
