// SPDX-License-Identifier: GPL-3.0-or-later
// The core of a hide and an extract on a 2048 x 1536 carrier with the largest message it takes,
// beside the codec work the same run does, so the two can be compared.
#include <benchmark/benchmark.h>

#include <random>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"
#include "cipher/Cipher.h"
#include "image/ImageFile.h"
#include "keying/KeyMaterial.h"

namespace {

using namespace velmoor;

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1536;

// The same size and seed give the same picture, so runs stay comparable.
image::Image noisyPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  // Smooth gradients with a little noise: compresses like a photograph, not like pure noise.
  image::Image picture = image::Image::truecolour(width, height);
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      // One draw of 0 to 7 serves all three channels of a pixel, so their noise is identical.
      const unsigned noise = random() & 7;
      // The mask lets the sum wrap at the right edge: with width 2048, x = 2047 gives 254, and
      // noise 7 makes 261, stored as 5.
      row[3 * x] = static_cast<std::uint8_t>((x * 255 / width + noise) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / height + noise) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 16 + noise) & 0xFF);
    }
  }
  return picture;
}

// The two pictures are built by their member initialisers before the constructor body fills the
// message; fixed seeds make all three repeatable.
struct Inputs {
  image::Image carrier = noisyPicture(kWidth, kHeight, 1);
  std::shared_ptr<const image::Image> key =
      std::make_shared<const image::Image>(noisyPicture(1024, 768, 2));
  std::vector<std::uint8_t> message;

  Inputs() {
    message.resize(static_cast<std::size_t>(carrier::ComputeCapacity(kWidth, kHeight) - 1));
    std::mt19937 random(3);
    for (auto& b : message) b = static_cast<std::uint8_t>(random());
  }
};

// Built once, on the first call, and shared read-only by the benchmarks; one that writes into the
// carrier must take its own copy.
const Inputs& inputs() {
  static const Inputs all;
  return all;
}

// A fresh key object is made in each pass, so its construction is timed along with the derivation.
void keyDerivation(benchmark::State& state) {
  for (auto _ : state) {
    keying::KeyMaterial key;
    benchmark::DoNotOptimize(key.DeriveKeyMaterial(inputs().key));
  }
}

void hideCore(benchmark::State& state) {
  // Everything a hide does between loading the pictures and saving: rebuild, record, encipher,
  // embed.
  keying::KeyMaterial key;
  // Derived once outside the loop, since keyDerivation times that step by itself; only the rebuild
  // is part of each pass.
  key.DeriveKeyMaterial(inputs().key);
  // A copy, because embedding changes the pixels. It is not reset between passes, so from the
  // second pass on the record is written over an earlier one.
  image::Image carrier = inputs().carrier;
  for (auto _ : state) {
    key.RebuildKeyMaterial();
    const auto record = carrier::buildPayloadRecord("bin", inputs().message);
    std::vector<std::uint8_t> cipher(record.size());
    cipher::EncipherRecord(record, cipher, key);
    carrier::EmbedRecord(carrier, cipher);
    benchmark::DoNotOptimize(carrier);
  }
  // Throughput counts message bytes only, not the record's head, so hideCore and extractCore
  // report comparable rates.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs().message.size()));
}

// Hides the message once before the clock runs, then times only the reading and deciphering.
void extractCore(benchmark::State& state) {
  keying::KeyMaterial key;
  key.DeriveKeyMaterial(inputs().key);
  image::Image carrier = inputs().carrier;
  key.RebuildKeyMaterial();
  const auto record = carrier::buildPayloadRecord("bin", inputs().message);
  std::vector<std::uint8_t> cipher(record.size());
  cipher::EncipherRecord(record, cipher, key);
  carrier::EmbedRecord(carrier, cipher);
  for (auto _ : state) {
    // Rebuilt before deciphering just as it was before enciphering, so each pass starts from a
    // rebuilt key rather than from the state the last pass left.
    key.RebuildKeyMaterial();
    // The size comes from the ciphertext made above, not from the length field in the deciphered
    // head.
    std::vector<std::uint8_t> read(cipher.size());
    carrier::ReadCarrierBytes(carrier, 0, read);
    std::array<std::uint8_t, carrier::kRecordHeadLength> head;
    // The head is deciphered as three separate units, each taken from and put back at the same
    // offsets, before the body that follows it.
    for (const carrier::ByteRange group :
         {carrier::kSignatureBytes, carrier::kExtensionBytes, carrier::kLengthBytes})
      cipher::DecipherUnit(group.of(std::span<const std::uint8_t>(read)), group.of(std::span(head)),
                           key);
    std::size_t out = 0;
    // The callback only adds up block sizes, so the time holds no cost for gathering or saving the
    // plaintext.
    cipher::DecipherBody(std::span(read).subspan(carrier::kRecordHeadLength), key,
                         [&](std::span<const std::uint8_t> block) { out += block.size(); });
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs().message.size()));
}

// The codec side of the same run, for comparison.
void encode(benchmark::State& state, image::FormatCode code) {
  for (auto _ : state) benchmark::DoNotOptimize(image::encodeImage(inputs().carrier, code));
}

void decode(benchmark::State& state, image::FormatCode code) {
  // Encoded once outside the loop, so only decoding is timed.
  const auto encoded = image::encodeImage(inputs().carrier, code);
  for (auto _ : state) benchmark::DoNotOptimize(image::decodeImage(encoded.bytes, code));
}

BENCHMARK(keyDerivation)->Unit(benchmark::kMillisecond);
BENCHMARK(hideCore)->Unit(benchmark::kMillisecond);
BENCHMARK(extractCore)->Unit(benchmark::kMillisecond);
// Each capture binds one format code and adds its label to the benchmark's name, as in encode/png.
BENCHMARK_CAPTURE(encode, png, image::FormatCode::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, png, image::FormatCode::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, bmp, image::FormatCode::Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, bmp, image::FormatCode::Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, tif, image::FormatCode::Tiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, tif, image::FormatCode::Tiff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
