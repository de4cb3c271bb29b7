// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/PlacedCover.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <stdexcept>

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/SyndromeTrellisCode.h"

namespace velmoor::adaptive {

namespace {

constexpr unsigned kPlaceShift = 13, kBitShift = 12;
constexpr std::uint32_t kCostMask = (1u << kBitShift) - 1;
static_assert(PlacedCover::kCostCodes == kCostMask + 1);
static_assert(kSegmentElements <= std::uint64_t{1} << (32 - kPlaceShift) &&
              kHeaderElements <= kSegmentElements);
// A slice meets at most two parts: the header starts the first slice, and the body's segments
// are never shorter than a slice when there are two or more (each then holds at least
// kSegmentElements / 2).
static_assert(kSegmentElements / 2 >= 1u << PlacedCover::kSliceBits);

// A float's exponent and six highest mantissa bits, as they stand for 2^-19: the codes count up
// from there, 64 to an octave.
constexpr std::uint32_t kLeastCostField = (127 - 19) << 6;
constexpr std::uint32_t kMostCostCode = kCostMask;


// Entries held back per part: four cache lines, written out at once.
constexpr std::size_t kHeld = 64;
// Elements whose places are found at once.
constexpr std::size_t kRun = 256;

}  // namespace

PlacedCover::PlacedCover(const LayoutKey& orderKey, std::uint64_t elements)
    : order_(orderKey, elements) {
  if (elements <= kHeaderElements) throw std::length_error("a cover without room for a body");
  bounds_.push_back(0);
  const std::uint64_t body = elements - kHeaderElements;
  for (const Segment& s : splitIntoSegments(body, 0, kSegmentElements))
    bounds_.push_back(kHeaderElements + s.elementBegin);
  bounds_.push_back(elements);
  if (parts() > UINT16_MAX) throw std::length_error("a cover of too many segments");
  for (std::uint64_t slice = 0, part = 0; slice << kSliceBits < elements; ++slice) {
    while (slice << kSliceBits >= bounds_[part + 1]) ++part;
    partAtSlice_.push_back(static_cast<std::uint16_t>(part));
  }
  entries_ = std::make_unique_for_overwrite<std::uint32_t[]>(elements);
  filled_ = std::make_unique<Filled[]>(parts());
}

PlacedCover::Writer::Writer(PlacedCover& cover)
    : cover_(cover), held_(cover.parts() * kHeld), heldCount_(cover.parts()), places_(kRun) {}

void PlacedCover::Writer::add(std::uint64_t first, std::uint32_t stride, std::size_t count,
                              const float* costs, const std::uint8_t* values) {
  // Held in locals: the stores to the held entries would otherwise have every member read again.
  const std::uint64_t* const bounds = cover_.bounds_.data();
  std::uint32_t* const heldEntries = held_.data();
  std::uint8_t* const heldCount = heldCount_.data();
  for (std::size_t done = 0; done < count; done += kRun) {
    const std::size_t run = std::min(kRun, count - done);
    cover_.order_.placesOf(first + done * stride, stride, std::span(places_).first(run));
    for (std::size_t k = 0; k < run; ++k) {
      const std::uint64_t place = places_[k];
      const std::size_t part = cover_.partOf(place);
      const auto within = static_cast<std::uint32_t>(place - bounds[part]);
      const std::uint32_t bit = values[(done + k) * stride] & 1u;
      std::uint32_t* held = heldEntries + part * kHeld;
      held[heldCount[part]] = (within << kPlaceShift) | (bit << kBitShift) |
                              codeOf(costs[done + k]);
      if (++heldCount[part] == kHeld) {
        send(part, held, kHeld);
        heldCount[part] = 0;
      }
    }
  }
}

void PlacedCover::Writer::flush() {
  for (std::size_t part = 0; part < heldCount_.size(); ++part) {
    send(part, held_.data() + part * kHeld, heldCount_[part]);
    heldCount_[part] = 0;
  }
}

void PlacedCover::Writer::send(std::size_t part, const std::uint32_t* entries, std::size_t count) {
  if (count == 0) return;
  const std::uint64_t at = cover_.filled_[part].entries.fetch_add(count, std::memory_order_relaxed);
  if (at + count > cover_.partEnd(part) - cover_.partBegin(part))
    throw std::logic_error("an element added to the cover twice");
  std::memcpy(cover_.entries_.get() + cover_.partBegin(part) + at, entries,
              count * sizeof(std::uint32_t));
}

void PlacedCover::read(std::size_t part, std::vector<std::uint8_t>& bits,
                       std::vector<std::uint16_t>& costCodes) const {
  const std::uint64_t begin = partBegin(part), size = partEnd(part) - begin;
  if (filled_[part].entries.load() != size) throw std::logic_error("an element missing from the cover");
  bits.resize(size);
  costCodes.resize(size);
  // Each entry to its place with its bit, then the bits taken off in order: one scattered write
  // per entry rather than two.
  for (std::uint64_t k = 0; k < size; ++k) {
    const std::uint32_t entry = entries_[begin + k];
    costCodes[entry >> kPlaceShift] = static_cast<std::uint16_t>(entry);
  }
  for (std::uint64_t k = 0; k < size; ++k) {
    bits[k] = static_cast<std::uint8_t>((costCodes[k] >> kBitShift) & 1);
    costCodes[k] &= kCostMask;
  }
}

std::uint16_t PlacedCover::codeOf(float cost) {
  if (!(cost >= 0x1p-19f)) return 0;
  const std::uint32_t field = std::bit_cast<std::uint32_t>(cost) >> 17;
  return static_cast<std::uint16_t>(std::min(field - kLeastCostField + 1, kMostCostCode));
}

// The middle of what the code's six mantissa bits leave open.
float PlacedCover::costOf(std::uint16_t code) {
  if (code == 0) return 0;
  return std::bit_cast<float>(((code - 1u + kLeastCostField) << 17) | (1u << 16));
}

}  // namespace velmoor::adaptive
