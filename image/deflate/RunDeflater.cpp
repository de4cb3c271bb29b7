// SPDX-License-Identifier: GPL-3.0-or-later
// Deflate with two kinds of symbols only: literal bytes, and runs of the byte before (matches at
// distance 1, as zlib's run-length strategy makes them), each block with Huffman codes of its
// own, or stored when that is smaller. Written here rather than taken from a library because on
// the filtered rows of photographs, which are noise with few repeats, the libraries are larger or
// slower (bench/PngEncoderBenchmark.cpp): libdeflate's matchfinder spends bits on short matches
// that literals code better (0.7 to 5 % larger), and zlib's run-length strategy, the same coding,
// comes within a percent of our size either way but takes twice our time or more (measured: 1.8
// to 2.6 times the CPU time on photographs, noisy gradients and a drawing).
#include "image/deflate/RunDeflater.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/deflate/HuffmanLengths.h"

namespace velmoor::image::deflate {
namespace {

constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLiteralLengthSymbols = 286;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxCodeLengthBits = 7;
// Shorter runs are coded as literals: on photographs a run of 3 or 4 costs more bits than the
// literals it replaces (measured: up to 1.2 % smaller files with 5 than with 3).
constexpr std::size_t kMinRun = 5;
constexpr std::size_t kMaxRun = 258;
constexpr std::size_t kStoredMax = 65535;
// The order in which a block header lists the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthCode {
  std::uint16_t symbol = 0;
  std::uint8_t extraBits = 0;
  std::uint16_t extra = 0;
};

// The length symbol and extra bits of every run length, as the format defines them.
const std::array<LengthCode, kMaxRun + 1>& lengthCodes() {
  static const std::array<LengthCode, kMaxRun + 1> table = [] {
    constexpr std::uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, kMaxRun + 1> t{};
    // Symbol 284 would reach 258 with its extra bits; the last symbol, 285, takes 258 over.
    for (unsigned code = 0; code < 29; ++code)
      for (unsigned length = base[code];
           length < base[code] + (1u << extra[code]) && length <= kMaxRun; ++length)
        t[length] = {static_cast<std::uint16_t>(257 + code), extra[code],
                     static_cast<std::uint16_t>(length - base[code])};
    return t;
  }();
  return table;
}

// Calls literal(byte) or run(length) for each symbol of `bytes` in turn; a run repeats the byte
// before it, `previous` (or none, when -1) for the first.
template <typename Literal, typename Run>
void forEachSymbol(std::span<const std::uint8_t> bytes, int previous, Literal literal, Run run) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t byte = bytes[i];
    if (byte == previous) {
      const std::size_t limit = std::min(bytes.size(), i + kMaxRun);
      std::size_t end = i + 1;
      while (end < limit && bytes[end] == byte) ++end;
      if (end - i >= kMinRun) {
        run(end - i);
        i = end;
        continue;
      }
    }
    literal(byte);
    previous = byte;
    ++i;
  }
}

struct CodeLengthSymbol {
  std::uint8_t symbol = 0;
  std::uint8_t extraBits = 0;
  std::uint8_t extra = 0;
};

// Code lengths as a header carries them: repeats of the length before (16) and runs of zeros
// (17, 18) shorten them.
std::vector<CodeLengthSymbol> codeLengthSymbols(std::span<const std::uint8_t> lengths) {
  std::vector<CodeLengthSymbol> out;
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t length = lengths[i];
    std::size_t same = 1;
    while (i + same < lengths.size() && lengths[i + same] == length) ++same;
    i += same;
    if (length != 0) {
      out.push_back({length});
      --same;
    }
    while (length == 0 && same >= 11) {
      const std::size_t take = std::min<std::size_t>(same, 138);
      out.push_back({18, 7, static_cast<std::uint8_t>(take - 11)});
      same -= take;
    }
    if (length == 0 && same >= 3) {
      out.push_back({17, 3, static_cast<std::uint8_t>(same - 3)});
      same = 0;
    }
    while (length != 0 && same >= 3) {
      const std::size_t take = std::min<std::size_t>(same, 6);
      out.push_back({16, 2, static_cast<std::uint8_t>(take - 3)});
      same -= take;
    }
    for (; same > 0; --same) out.push_back({length});
  }
  return out;
}

std::size_t storedBlocks(std::size_t bytes) { return (bytes + kStoredMax - 1) / kStoredMax; }

}  // namespace

RunDeflater::RunDeflater(std::size_t inputBytes) { reserve(inputBytes + inputBytes / 4096); }

void RunDeflater::reserve(std::size_t more) {
  const std::size_t needed = out_.size + more + 16;  // 16: whole words of pending bits
  if (needed <= capacity_) return;
  const std::size_t capacity = std::max(needed, capacity_ + capacity_ / 2);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
  if (out_.size) std::memcpy(bytes.get(), out_.bytes.get(), out_.size);
  out_.bytes = std::move(bytes);
  capacity_ = capacity;
}

// Bits written least significant first. Works on copies of the coder's state, kept in registers
// while a block is written, and handed back with keep().
struct RunDeflater::BitWriter {
  std::uint8_t* to;
  std::uint64_t pending;
  unsigned count;

  void put(std::uint32_t bits, unsigned n) {
    pending |= std::uint64_t{bits} << count;
    count += n;
    if (count < 32) return;
    for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(pending >> (8 * i));
    to += 4;
    pending >>= 32;
    count -= 32;
  }
  void alignToByte() {
    for (; count > 0; count = count > 8 ? count - 8 : 0) {
      *to++ = static_cast<std::uint8_t>(pending);
      pending >>= 8;
    }
    pending = 0;
  }
  void putBytes(std::span<const std::uint8_t> bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
    to += bytes.size();
  }
};

RunDeflater::BitWriter RunDeflater::bitWriter() {
  return {out_.bytes.get() + out_.size, pending_, pendingCount_};
}

void RunDeflater::keep(const BitWriter& writer) {
  out_.size = static_cast<std::size_t>(writer.to - out_.bytes.get());
  pending_ = writer.pending;
  pendingCount_ = writer.count;
}

void RunDeflater::putStored(std::span<const std::uint8_t> bytes) {
  BitWriter writer = bitWriter();
  for (std::size_t at = 0; at < bytes.size(); at += kStoredMax) {
    const auto length = static_cast<std::uint16_t>(std::min(kStoredMax, bytes.size() - at));
    writer.put(0b000, 3);  // not final, stored
    writer.alignToByte();
    const std::uint8_t header[4] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)};
    writer.putBytes(header);
    writer.putBytes(bytes.subspan(at, length));
  }
  keep(writer);
}

void RunDeflater::addBlock(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint64_t storedBits = 8 * (bytes.size() + 5 * storedBlocks(bytes.size()) + 1);
  reserve(storedBits / 8 + 1);  // never more than stored: that is what it falls back to

  const auto& lengthCode = lengthCodes();
  std::array<std::uint32_t, kLiteralLengthSymbols> frequencies{};
  std::uint64_t runBits = 0;  // extra bits and the one-bit distance code of every run
  forEachSymbol(
      bytes, previous_, [&](std::uint8_t byte) { ++frequencies[byte]; },
      [&](std::size_t length) {
        ++frequencies[lengthCode[length].symbol];
        runBits += lengthCode[length].extraBits + 1u;
      });
  frequencies[kEndOfBlock] = 1;
  const std::vector<std::uint8_t> lengths = huffmanLengths(frequencies, kMaxCodeBits);
  unsigned literalCount = kLiteralLengthSymbols;
  while (literalCount > 257 && lengths[literalCount - 1] == 0) --literalCount;

  // The header: the literal/length code's lengths, then one distance code (distance 1) of one
  // bit, all written with a code-length code of their own.
  std::vector<std::uint8_t> headerLengths(lengths.begin(), lengths.begin() + literalCount);
  headerLengths.push_back(1);
  const std::vector<CodeLengthSymbol> header = codeLengthSymbols(headerLengths);
  std::array<std::uint32_t, 19> headerFrequencies{};
  for (const CodeLengthSymbol& s : header) ++headerFrequencies[s.symbol];
  const std::vector<std::uint8_t> headerCodeLengths =
      huffmanLengths(headerFrequencies, kMaxCodeLengthBits);
  unsigned headerCodeCount = 19;
  while (headerCodeCount > 4 && headerCodeLengths[kCodeLengthOrder[headerCodeCount - 1]] == 0)
    --headerCodeCount;

  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * headerCodeCount + runBits;
  for (const CodeLengthSymbol& s : header) bits += headerCodeLengths[s.symbol] + s.extraBits;
  for (unsigned s = 0; s < kLiteralLengthSymbols; ++s)
    bits += std::uint64_t{frequencies[s]} * lengths[s];
  if (bits >= storedBits) {
    putStored(bytes);
    previous_ = bytes.back();
    return;
  }

  BitWriter writer = bitWriter();
  writer.put(0b100, 3);  // not final, dynamic Huffman codes
  writer.put(literalCount - 257, 5);
  writer.put(0, 5);  // one distance code
  writer.put(headerCodeCount - 4, 4);
  for (unsigned i = 0; i < headerCodeCount; ++i)
    writer.put(headerCodeLengths[kCodeLengthOrder[i]], 3);
  const std::vector<std::uint16_t> headerCodes = canonicalCodes(headerCodeLengths);
  for (const CodeLengthSymbol& s : header)
    writer.put(headerCodes[s.symbol] | std::uint32_t{s.extra} << headerCodeLengths[s.symbol],
               headerCodeLengths[s.symbol] + s.extraBits);
  const std::vector<std::uint16_t> codes = canonicalCodes(lengths);
  forEachSymbol(
      bytes, previous_, [&](std::uint8_t byte) { writer.put(codes[byte], lengths[byte]); },
      [&](std::size_t length) {
        const LengthCode& c = lengthCode[length];
        // The code, its extra bits, then the distance code: a single 0 bit.
        writer.put(codes[c.symbol] | std::uint32_t{c.extra} << lengths[c.symbol],
                   lengths[c.symbol] + c.extraBits + 1u);
      });
  writer.put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  keep(writer);
  previous_ = bytes.back();
}

Deflated RunDeflater::finish(bool final) {
  reserve(16);
  BitWriter writer = bitWriter();
  if (final) {
    writer.put(0b011, 3);  // final, fixed Huffman codes
    writer.put(0, 7);      // whose end-of-block code is seven 0 bits
    writer.alignToByte();
  } else {
    writer.put(0b000, 3);  // not final, stored, empty
    writer.alignToByte();
    const std::uint8_t empty[4] = {0x00, 0x00, 0xff, 0xff};
    writer.putBytes(empty);
  }
  keep(writer);
  capacity_ = 0;
  return std::move(out_);
}

}  // namespace velmoor::image::deflate
