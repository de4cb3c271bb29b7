// SPDX-License-Identifier: GPL-3.0-or-later
// The deflate coder of literals and runs: zlib inflates whatever it writes back to the input,
// whether blocks end up Huffman-coded or stored, runs reach across blocks or not, and pieces
// written by separate coders join into one stream. Its Huffman codes stay complete and within
// the length limit even for frequencies that make a plain Huffman tree too deep.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "image/deflate/HuffmanLengths.h"
#include "image/deflate/RunDeflater.h"

namespace velmoor::image::deflate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Raw inflate of the whole of `deflated`; empty optional when zlib refuses it or when it does not
// end exactly at the last byte.
std::optional<Bytes> inflateRaw(std::span<const std::uint8_t> deflated, std::size_t expected) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  Bytes out(expected + 1);
  stream.next_in = const_cast<std::uint8_t*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  out.resize(stream.total_out);
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

Bytes deflate(const Bytes& input, std::size_t blockBytes, bool final = true) {
  RunDeflater deflater(input.size() / 2);  // too little room on purpose: it must grow
  for (std::size_t at = 0; at < input.size(); at += blockBytes)
    deflater.addBlock(std::span(input).subspan(at, std::min(blockBytes, input.size() - at)));
  const Deflated out = deflater.finish(final);
  return {out.view().begin(), out.view().end()};
}

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input> inputs() {
  std::mt19937 random(42);
  std::vector<Input> all;
  all.push_back({"one byte", {7}});
  all.push_back({"one value, long runs", Bytes(100000, 'a')});
  Bytes noise(200000);  // incompressible: stored blocks, more than one per block
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  all.push_back({"noise", noise});
  Bytes residuals(300000);  // small signed values, as filtered photographs give
  std::geometric_distribution<int> magnitude(0.3);
  for (auto& b : residuals)
    b = static_cast<std::uint8_t>(random() % 2 ? magnitude(random) : -magnitude(random));
  all.push_back({"residuals", residuals});
  Bytes runs;  // every run length around the symbol boundaries, and past the longest run
  for (unsigned length = 1; length <= 520; ++length)
    runs.insert(runs.end(), length, static_cast<std::uint8_t>(length % 7 + 1));
  all.push_back({"runs of every length", runs});
  Bytes skewed;  // Fibonacci frequencies: a plain Huffman tree would be 20 levels deep
  for (unsigned symbol = 0, a = 1, b = 1; symbol < 22; ++symbol, b = a + b, a = b - a)
    for (unsigned i = 0; i < a; ++i) skewed.push_back(static_cast<std::uint8_t>(symbol * 11));
  std::shuffle(skewed.begin(), skewed.end(), random);
  all.push_back({"skewed", skewed});
  return all;
}

TEST(RunDeflater, ZlibInflatesEveryBlockLayoutBack) {
  for (const Input& input : inputs())
    for (std::size_t block :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}, std::size_t{1} << 20}) {
      const Bytes deflated = deflate(input.bytes, block);
      EXPECT_EQ(inflateRaw(deflated, input.bytes.size()), input.bytes)
          << input.name << ", blocks of " << block;
    }
}

TEST(RunDeflater, CompressesRunsAndResidualsButStaysNearStoredSizeOnNoise) {
  const auto all = inputs();
  EXPECT_LT(deflate(all[1].bytes, 1 << 20).size(), 1000u);
  EXPECT_LT(deflate(all[3].bytes, 1 << 18).size(), all[3].bytes.size() / 2);
  EXPECT_LE(deflate(all[2].bytes, 1 << 18).size(), all[2].bytes.size() + 30);
}

TEST(RunDeflater, PiecesJoinIntoOneStream) {
  const auto all = inputs();
  const Bytes first = deflate(all[3].bytes, 65536, false);
  const Bytes second = deflate(all[4].bytes, 65536, true);
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  Bytes expected = all[3].bytes;
  expected.insert(expected.end(), all[4].bytes.begin(), all[4].bytes.end());
  EXPECT_EQ(inflateRaw(joined, expected.size()), expected);
  EXPECT_FALSE(inflateRaw(first, all[3].bytes.size())) << "the first piece must not end the stream";
}

// Sum of 2^-length over the coded symbols, scaled by 2^limit: equal to 2^limit when complete.
std::uint64_t kraftSum(const std::vector<std::uint8_t>& lengths, unsigned limit) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths)
    if (length) sum += std::uint64_t{1} << (limit - length);
  return sum;
}

TEST(HuffmanLengths, StayCompleteAndWithinTheLimit) {
  std::vector<std::uint32_t> fibonacci(30);
  for (std::size_t i = 0; i < fibonacci.size(); ++i)
    fibonacci[i] = i < 2 ? 1 : fibonacci[i - 1] + fibonacci[i - 2];
  const std::vector<std::vector<std::uint32_t>> cases = {
      fibonacci, {0, 0, 5, 0}, {0, 0, 0, 0}, {1, 1000000}, std::vector<std::uint32_t>(286, 3)};
  for (unsigned limit : {7u, 15u})
    for (const auto& frequencies : cases) {
      if (frequencies.size() > (std::size_t{1} << limit)) continue;  // no such code exists
      const auto lengths = huffmanLengths(frequencies, limit);
      ASSERT_EQ(lengths.size(), frequencies.size());
      for (std::size_t s = 0; s < lengths.size(); ++s) {
        EXPECT_LE(lengths[s], limit);
        if (frequencies[s]) {
          EXPECT_GT(lengths[s], 0) << "symbol " << s << " has no code";
        }
      }
      EXPECT_EQ(kraftSum(lengths, limit), std::uint64_t{1} << limit) << "incomplete code";
    }
  // Where nothing limits the depth, the lengths are a true Huffman code's.
  EXPECT_EQ(huffmanLengths(std::vector<std::uint32_t>{1, 1, 2, 4}, 15),
            (std::vector<std::uint8_t>{3, 3, 2, 1}));
}

}  // namespace
}  // namespace velmoor::image::deflate
