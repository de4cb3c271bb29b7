// SPDX-License-Identifier: GPL-3.0-or-later
// Huffman trees built with the two-queue method on symbols sorted by frequency. A tree deeper
// than allowed is rebuilt from halved frequencies until it fits: every tree built is a true
// Huffman tree and therefore a complete code, which decoders such as zlib insist on.
#include "image/deflate/HuffmanLengths.h"

#include <algorithm>
#include <numeric>

namespace velmoor::image::deflate {
namespace {

// Depth of every leaf of the Huffman tree of `weights` (all non-zero, at least two).
std::vector<unsigned> leafDepths(const std::vector<std::uint64_t>& weights) {
  const std::size_t leaves = weights.size();
  std::vector<std::size_t> order(leaves);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return weights[a] < weights[b]; });
  // Nodes 0..leaves-1 are the leaves in `order`; the internal nodes follow as they are made,
  // which is in order of weight, so two queues give the two lightest nodes each time.
  std::vector<std::uint64_t> weight(2 * leaves - 1);
  std::vector<std::size_t> parent(2 * leaves - 1);
  for (std::size_t i = 0; i < leaves; ++i) weight[i] = weights[order[i]];
  std::size_t nextLeaf = 0;
  std::size_t nextInner = leaves;
  const auto lightest = [&](std::size_t made) {
    if (nextLeaf < leaves && (nextInner == made || weight[nextLeaf] <= weight[nextInner]))
      return nextLeaf++;
    return nextInner++;
  };
  for (std::size_t made = leaves; made < 2 * leaves - 1; ++made) {
    const std::size_t a = lightest(made);
    const std::size_t b = lightest(made);
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
  }
  std::vector<unsigned> depth(2 * leaves - 1, 0);
  for (std::size_t node = 2 * leaves - 1; node-- > 0;)
    if (node != 2 * leaves - 2) depth[node] = depth[parent[node]] + 1;
  std::vector<unsigned> result(leaves);
  for (std::size_t i = 0; i < leaves; ++i) result[order[i]] = depth[i];
  return result;
}

}  // namespace

std::vector<std::uint8_t> huffmanLengths(std::span<const std::uint32_t> frequencies,
                                         unsigned maxLength) {
  std::vector<std::size_t> symbols;
  for (std::size_t s = 0; s < frequencies.size(); ++s)
    if (frequencies[s] != 0) symbols.push_back(s);
  for (std::size_t s = 0; symbols.size() < 2 && s < frequencies.size(); ++s)
    if (frequencies[s] == 0) symbols.push_back(s);
  std::vector<std::uint64_t> weights;
  for (std::size_t s : symbols) weights.push_back(std::max<std::uint64_t>(frequencies[s], 1));
  std::vector<unsigned> depths = leafDepths(weights);
  while (*std::max_element(depths.begin(), depths.end()) > maxLength) {
    for (std::uint64_t& w : weights) w = (w + 1) / 2;
    depths = leafDepths(weights);
  }
  std::vector<std::uint8_t> lengths(frequencies.size(), 0);
  for (std::size_t i = 0; i < symbols.size(); ++i)
    lengths[symbols[i]] = static_cast<std::uint8_t>(depths[i]);
  return lengths;
}

std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths) {
  unsigned count[16] = {};
  for (std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  unsigned next[16] = {};
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const unsigned length = lengths[s];
    if (length == 0) continue;
    const unsigned code = next[length]++;
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < length; ++bit)
      reversed |= ((code >> bit) & 1u) << (length - 1 - bit);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

}  // namespace velmoor::image::deflate
