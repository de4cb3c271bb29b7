// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/AdaptiveLayout.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "adaptive/KeyedOrder.h"
#include "adaptive/ParallelFor.h"
#include "adaptive/PlacedCover.h"
#include "adaptive/SyndromeTrellisCode.h"

namespace velmoor::adaptive {

namespace {

constexpr std::uint64_t kMostBitsTenths = 4, kQuietBitsTenths = 1;

std::uint64_t bodyElements(std::uint64_t elements) {
  return elements > kHeaderElements ? elements - kHeaderElements : 0;
}

void checkPayloadFits(std::uint64_t elements, std::uint64_t bytes) {
  const std::uint64_t capacity = layoutCapacity(elements);
  if (capacity == 0 || bytes > capacity || bytes > UINT32_MAX)
    throw std::length_error("payload longer than the cover carries");
}

// ChaCha20 (IETF, zero nonce, counter 0) with the whitening key over header and body as one
// stream.
void whiten(const LayoutKeys& keys, std::span<std::uint8_t> stream) {
  static constexpr std::uint8_t kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  crypto_stream_chacha20_ietf_xor(stream.data(), stream.data(), stream.size(), kNonce,
                                  keys.whitening.data());
}

// Bit b of byte k is bit 8k + b.
std::vector<std::uint8_t> toBits(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> bits(bytes.size() * 8);
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (bytes[i / 8] >> (i % 8)) & 1;
  return bits;
}

void fromBits(std::span<const std::uint8_t> bits, std::span<std::uint8_t> bytes) {
  std::fill(bytes.begin(), bytes.end(), 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    bytes[i / 8] |= static_cast<std::uint8_t>((bits[i] & 1) << (i % 8));
}

// The cover's lowest bits, 64 to a word: 4.5 MB at 12 Mpx, where an extraction's scattered reads
// find them in the cache, unlike the 36 MB of colour values.
class PackedBits {
 public:
  explicit PackedBits(std::span<const std::uint8_t> lowBits) : words_((lowBits.size() + 63) / 64) {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      const std::size_t first = 64 * w, count = std::min<std::size_t>(64, lowBits.size() - first);
      std::uint64_t word = 0;
      if (count == 64) {
        // Eight values at a time: their lowest bits, one per byte, gathered into the top byte
        // of a product (bit 8k of the masked word lands on bit 56 + k).
        for (std::size_t b = 0; b < 64; b += 8) {
          std::uint64_t eight;
          std::memcpy(&eight, lowBits.data() + first + b, 8);
          if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
          word |= (((eight & 0x0101010101010101u) * 0x0102040810204080u) >> 56) << b;
        }
      } else {
        for (std::size_t b = 0; b < count; ++b) word |= std::uint64_t{lowBits[first + b] & 1u} << b;
      }
      words_[w] = word;
    }
  }
  std::uint8_t operator[](std::uint64_t e) const { return (words_[e / 64] >> (e % 64)) & 1; }
  const std::uint64_t* wordOf(std::uint64_t e) const { return words_.data() + e / 64; }

 private:
  std::vector<std::uint64_t> words_;
};

void prefetchBit(std::span<const std::uint8_t> bits, std::uint64_t e) {
  __builtin_prefetch(bits.data() + e);
}
void prefetchBit(const PackedBits& bits, std::uint64_t e) { __builtin_prefetch(bits.wordOf(e)); }

// The lowest bits at places [begin, end) of the order, the places mapped a cache-sized run at a
// time and each bit asked for well ahead, so that many reads wait at once.
template <typename Bits>
std::vector<std::uint8_t> gatherBits(const KeyedOrder& order, const Bits& lowBits,
                                     std::uint64_t begin, std::uint64_t end) {
  constexpr std::size_t kRun = 4096, kAhead = 32;
  std::vector<std::uint8_t> bits(end - begin);
  std::vector<std::uint64_t> elements(std::min<std::uint64_t>(kRun, end - begin));
  for (std::uint64_t first = begin; first < end; first += elements.size()) {
    const std::span<std::uint64_t> run =
        std::span(elements).first(std::min<std::uint64_t>(kRun, end - first));
    order.elementsAt(first, run);
    std::uint8_t* to = bits.data() + (first - begin);
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (k + kAhead < run.size()) prefetchBit(lowBits, run[k + kAhead]);
      to[k] = lowBits[run[k]] & 1;
    }
  }
  return bits;
}

// The elements whose lowest bits change, one bit each: the segments' lists marked here one after
// another, then read out in increasing order, which takes less time than sorting them.
class ChangedElements {
 public:
  explicit ChangedElements(std::uint64_t elements) : words_((elements + 63) / 64) {}
  void add(std::span<const std::uint64_t> elements) {
    for (const std::uint64_t e : elements) words_[e / 64] |= std::uint64_t{1} << (e % 64);
  }
  std::vector<std::uint64_t> list() const {
    std::vector<std::uint64_t> elements;
    for (std::size_t w = 0; w < words_.size(); ++w)
      for (std::uint64_t word = words_[w]; word != 0; word &= word - 1)
        elements.push_back(64 * w + static_cast<unsigned>(std::countr_zero(word)));
    return elements;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// What a worker embeds a segment with, kept for its next segment: fresh blocks for every segment
// had the kernel zero more pages than the picture has.
struct SegmentWork {
  TrellisMemory trellis;
  std::vector<std::uint8_t> bits;
  std::vector<std::uint16_t> costs;
};

// The costs as quantizeCosts makes them, from their codes: one table for the whole part.
void quantizeCostCodes(std::span<std::uint16_t> codes, std::size_t messageBits) {
  std::vector<float> sample;
  const std::size_t stride = priceSampleStride(codes.size());
  for (std::size_t k = 0; k < codes.size(); k += stride)
    sample.push_back(PlacedCover::costOf(codes[k]));
  const double scale = quantizationScale(sample, codes.size(), messageBits);
  std::array<std::uint16_t, PlacedCover::kCostCodes> quantized;
  for (std::size_t c = 0; c < quantized.size(); ++c)
    quantized[c] = quantizedCost(PlacedCover::costOf(static_cast<std::uint16_t>(c)), scale);
  for (std::uint16_t& code : codes) code = quantized[code];
}

// Embeds `message` in a part of the cover; returns the elements it changes.
std::vector<std::uint64_t> embedPart(const PlacedCover& cover, std::size_t part,
                                     std::span<const std::uint8_t> message, SegmentWork& work) {
  cover.read(part, work.bits, work.costs);
  quantizeCostCodes(work.costs, message.size());
  const std::vector<std::uint8_t> stego =
      embedSyndrome(work.bits, work.costs, message, kConstraintHeight, &work.trellis);
  std::vector<std::uint64_t> places;
  for (std::size_t k = 0; k < stego.size(); ++k)
    if (stego[k] != work.bits[k]) places.push_back(cover.partBegin(part) + k);
  std::vector<std::uint64_t> changed(places.size());
  cover.order().elementsAt(places, changed);
  return changed;
}

}  // namespace

std::uint64_t layoutCapacity(std::uint64_t elements) {
  return bodyElements(elements) * kMostBitsTenths / 80;
}

std::uint64_t quietCapacity(std::uint64_t elements) {
  return bodyElements(elements) * kQuietBitsTenths / 80;
}

std::vector<std::uint64_t> embedPayload(const LayoutKeys& keys,
                                        std::span<const std::uint8_t> lowBits,
                                        std::span<const float> costs,
                                        std::span<const std::uint8_t> payload) {
  const std::uint64_t n = lowBits.size();
  if (costs.size() != n) throw std::invalid_argument("one cost per element");
  checkPayloadFits(n, payload.size());
  PlacedCover cover(keys.order, n);
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::vector<PlacedCover::Writer> writers(parallelWorkers(), PlacedCover::Writer(cover));
  parallelFor((n + kChunk - 1) / kChunk, [&](std::size_t k, std::size_t worker) {
    const std::uint64_t first = k * kChunk, count = std::min(kChunk, n - first);
    writers[worker].add(first, 1, count, costs.data() + first, lowBits.data() + first);
  });
  for (PlacedCover::Writer& writer : writers) writer.flush();
  return embedPayload(keys, cover, payload);
}

std::vector<std::uint64_t> embedPayload(const LayoutKeys& keys, const PlacedCover& cover,
                                        std::span<const std::uint8_t> payload) {
  const std::uint64_t n = cover.order().size();
  checkPayloadFits(n, payload.size());
  std::vector<std::uint8_t> stream(kHeaderBytes + payload.size(), 0);
  for (int b = 0; b < 4; ++b)
    stream[kCheckBytes + b] = static_cast<std::uint8_t>(payload.size() >> (8 * b));
  std::copy(payload.begin(), payload.end(), stream.begin() + kHeaderBytes);
  whiten(keys, stream);
  const std::vector<std::uint8_t> bits = toBits(stream);
  sodium_memzero(stream.data(), stream.size());

  ChangedElements changed(n);
  std::vector<SegmentWork> work(parallelWorkers());
  changed.add(embedPart(cover, 0, std::span(bits).first(kHeaderBytes * 8), work[0]));
  const std::span<const std::uint8_t> body = std::span(bits).subspan(kHeaderBytes * 8);
  const auto segments = splitIntoSegments(n - kHeaderElements, body.size(), kSegmentElements);
  std::mutex marking;
  parallelFor(segments.size(), [&](std::size_t k, std::size_t worker) {
    const Segment& s = segments[k];
    const std::vector<std::uint64_t> segmentChanges =
        embedPart(cover, k + 1, body.subspan(s.messageBegin, s.messageEnd - s.messageBegin),
                  work[worker]);
    const std::lock_guard lock(marking);
    changed.add(segmentChanges);
  });
  return changed.list();
}

std::optional<std::vector<std::uint8_t>> extractPayload(const LayoutKeys& keys,
                                                        std::span<const std::uint8_t> lowBits) {
  const std::uint64_t n = lowBits.size();
  if (layoutCapacity(n) == 0) return std::nullopt;
  const KeyedOrder order(keys.order, n);
  std::vector<std::uint8_t> stream(kHeaderBytes);
  fromBits(extractSyndrome(gatherBits(order, lowBits, 0, kHeaderElements), kHeaderBytes * 8),
           stream);
  whiten(keys, stream);
  if (!std::all_of(stream.begin(), stream.begin() + kCheckBytes, [](auto b) { return b == 0; }))
    return std::nullopt;
  std::uint64_t length = 0;
  for (int b = 3; b >= 0; --b) length = (length << 8) | stream[kCheckBytes + b];
  if (length > layoutCapacity(n)) return std::nullopt;

  const auto segments = splitIntoSegments(n - kHeaderElements, length * 8, kSegmentElements);
  const PackedBits packed(lowBits);
  std::vector<std::uint8_t> bodyBits(length * 8);
  parallelFor(segments.size(), [&](std::size_t k) {
    const Segment& s = segments[k];
    const auto bits = extractSyndrome(
        gatherBits(order, packed, kHeaderElements + s.elementBegin, kHeaderElements + s.elementEnd),
        s.messageEnd - s.messageBegin);
    std::copy(bits.begin(), bits.end(), bodyBits.begin() + s.messageBegin);
  });
  stream.resize(kHeaderBytes + length);
  fromBits(bodyBits, std::span(stream).subspan(kHeaderBytes));
  // The keystream runs over header and body alike: the header is whitened again, then dropped.
  std::fill(stream.begin(), stream.begin() + kHeaderBytes, 0);
  whiten(keys, stream);
  return std::vector<std::uint8_t>(stream.begin() + kHeaderBytes, stream.end());
}

}  // namespace velmoor::adaptive
