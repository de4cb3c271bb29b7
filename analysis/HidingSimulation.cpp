// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/HidingSimulation.h"

#include <algorithm>
#include <random>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/RecordLayout.h"

namespace velmoor::analysis {

namespace {

// Predicts what the tests read after hiding a record of any length by combining two pictures: the
// carrier and one copy holding the longest record. The constructor fills that copy and builds
// running tallies over rows and running histograms over tested prefixes for both. A query turns
// the record's length into an Extent, takes the part before the record's end from the hidden
// totals and the part after it from the carrier's, and counts afresh only the pixels around the
// end. The results are exact because a shorter record's bytes are the start of the longest one's.
constexpr std::uint32_t kTallyBlocks = 1024;

// Keeps the coins apart from the ciphertext, which the same seed draws from the same generator.
constexpr std::uint64_t kCoinSeedOffset = 0x9E3779B97F4A7C15;

image::Image hiddenCopy(const Raster& carrier, std::uint64_t recordBytes, std::uint64_t seed,
                        carrier::Writing writing) {
  image::Image hidden = carrier.picture();
  hideRandomRecord(hidden, recordBytes, seed, writing);
  return hidden;
}

std::uint64_t largestRecordFor(const Raster& carrier) {
  const std::int32_t capacity = carrier::ComputeCapacity(carrier.width(), carrier.height());
  // A capacity below 1 gives an empty record; a capacity of 100 gives 99 bytes plus the head.
  return capacity < 1 ? 0 : capacity - 1 + carrier::kRecordHeadLength;
}

// Histograms are added and subtracted modulo 2^32; the sums the simulation forms are true counts,
// so the wrap-around of their intermediate terms cancels.
void add(ValueHistogram& a, const ValueHistogram& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
}
void subtract(ValueHistogram& a, const ValueHistogram& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
}

}  // namespace

std::vector<std::uint8_t> randomCiphertext(std::uint64_t length, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes(length);
  std::mt19937_64 random(seed);
  // Each generator word fills eight bytes, lowest byte first, so a byte's value depends on its
  // position and the seed but not on the length. A length of 10 draws two words and uses two bytes
  // of the second.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t word = random();
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k)
      bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // The head's clear marker byte, as every record stores it.
  if (length > carrier::kMarkerOffset) bytes[carrier::kMarkerOffset] = carrier::kMarker;
  return bytes;
}

void hideRandomRecord(image::Image& picture, std::uint64_t recordBytes, std::uint64_t seed,
                      carrier::Writing writing) {
  const auto ciphertext = randomCiphertext(recordBytes, seed);
  if (writing == carrier::Writing::Replacement) return carrier::EmbedRecord(picture, ciphertext);
  carrier::SeededRandomBits coins(seed + kCoinSeedOffset);
  carrier::LowBitWriter writer = carrier::LowBitWriter::matching(coins);
  carrier::EmbedRecord(picture, ciphertext, writer);
}

// Rounding up keeps the number of blocks within kTallyBlocks: 2500 rows give 3 rows a block and
// 833 blocks. The minimum of 1 keeps upTo from dividing by zero when the height is 0.
PrefixTallies::PrefixTallies(std::span<const std::uint8_t> raster, std::uint32_t width,
                             std::uint32_t height)
    : raster_(raster),
      width_(width),
      blockRows_(std::max<std::uint32_t>(1, (height + kTallyBlocks - 1) / kTallyBlocks)) {
  const std::size_t rowBytes = std::size_t{3} * width;
  LsbTallies running;
  blockStarts_.push_back(running);
  // Only whole blocks get an entry. With 2500 rows in blocks of 3, the entries end at row 2499 and
  // upTo counts the last row itself.
  for (std::uint64_t start = 0; start + blockRows_ <= height; start += blockRows_) {
    running += countRows(raster.subspan(start * rowBytes, blockRows_ * rowBytes), width);
    blockStarts_.push_back(running);
  }
}

// Starts from the last block boundary at or before `rows` and counts the fewer than blockRows_
// rows left. `rows` must not exceed the raster's height.
LsbTallies PrefixTallies::upTo(std::uint32_t rows) const {
  const std::uint32_t block = rows / blockRows_;
  const std::size_t rowBytes = std::size_t{3} * width_;
  const std::size_t first = std::size_t{block} * blockRows_;
  return blockStarts_[block] +
         countRows(raster_.subspan(first * rowBytes, (rows - first) * rowBytes), width_);
}

PrefixHistograms::PrefixHistograms(std::span<const std::uint8_t> raster,
                                   const Checkpoints& checkpoints)
    : raster_(raster), checkpoints_(checkpoints) {
  ValueHistogram running{};
  std::uint64_t begin = 0;
  histograms_.reserve(checkpoints.count());
  for (std::uint64_t i = 0; i < checkpoints.count(); ++i) {
    const std::uint64_t end = checkpoints.end(i);
    addPixels(running, raster.subspan(3 * begin, 3 * (end - begin)));
    histograms_.push_back(running);
    begin = end;
  }
}

ValueHistogram PrefixHistograms::upTo(std::uint64_t pixels) const {
  // With a step of 1000, 2500 pixels give 2: the total at checkpoint 1 is the start, and the
  // pixels from its end to 2500 are added. Below one step there is no entry to start from, so
  // counting begins at pixel 0.
  const std::uint64_t whole = pixels / checkpoints_.step();
  ValueHistogram histogram{};
  std::uint64_t begin = 0;
  if (whole > 0) {
    histogram = histograms_[whole - 1];
    begin = checkpoints_.end(whole - 1);
  }
  if (pixels > begin) addPixels(histogram, raster_.subspan(3 * begin, 3 * (pixels - begin)));
  return histogram;
}

// Three record bytes fill one group of kGroupPixels pixels, one byte per channel. A record of 7
// bytes has fullEnd at two groups, tailEnd at three and one tail channel. When the length divides
// by 3, tailEnd equals fullEnd and there is no tail.
struct HidingSimulation::Extent {
  std::uint64_t fullEnd;     // pixels before this hold record bits in all three channels
  std::uint64_t tailEnd;     // the end of the last group the record touches
  std::size_t tailChannels;  // channels of a last, partly used group that hold record bits

  explicit Extent(std::uint64_t recordBytes)
      : fullEnd(carrier::kGroupPixels * (recordBytes / 3)),
        tailEnd(fullEnd + (recordBytes % 3 ? carrier::kGroupPixels : 0)),
        tailChannels(recordBytes % 3) {}
};

// The members' declaration order matters: hidden_ must exist before the tallies and histograms
// that keep spans into it, and checkpoints_ before both histograms. largestRecord_ is initialised
// after hidden_, so the length for hidden_ is computed separately.
HidingSimulation::HidingSimulation(const Raster& carrier, std::uint64_t seed,
                                   carrier::Writing writing)
    : clean_(carrier),
      hidden_(hiddenCopy(carrier, largestRecordFor(carrier), seed, writing)),
      largestRecord_(largestRecordFor(carrier)),
      cleanTallies_(carrier.bytes(), carrier.width(), carrier.height()),
      hiddenTallies_(hidden_.truecolourPixels(), carrier.width(), carrier.height()),
      checkpoints_(carrier.pixelCount()),
      cleanHistograms_(carrier.bytes(), checkpoints_),
      hiddenHistograms_(hidden_.truecolourPixels(), checkpoints_) {
  // These probabilities serve every record length that fully covers the checkpoint, so
  // chiSquareRun need not compute them again.
  hiddenProbabilities_.reserve(checkpoints_.count());
  for (std::uint64_t i = 0; i < checkpoints_.count(); ++i)
    hiddenProbabilities_.push_back(chiSquareProbability(hiddenHistograms_.atCheckpoint(i)));
}

std::vector<std::uint8_t> HidingSimulation::mixedPixels(std::uint64_t begin, std::uint64_t end,
                                                        const Extent& extent) const {
  const auto cleanBytes = clean_.pixels(begin, end);
  const auto hiddenBytes = hidden_.truecolourPixels();
  std::vector<std::uint8_t> pixels(cleanBytes.begin(), cleanBytes.end());
  // Clamping lets the range lie wholly before or after the record: the copy then covers all of it
  // or nothing. `begin` must not exceed `end`.
  const std::uint64_t fullEnd = std::clamp(extent.fullEnd, begin, end);
  std::copy(hiddenBytes.begin() + 3 * begin, hiddenBytes.begin() + 3 * fullEnd, pixels.begin());
  // In the last group only the first tailChannels channels take hidden values; the others keep the
  // carrier's.
  for (std::uint64_t p = fullEnd; p < std::min(extent.tailEnd, end); ++p)
    for (std::size_t c = 0; c < extent.tailChannels; ++c)
      pixels[3 * (p - begin) + c] = hiddenBytes[3 * p + c];
  return pixels;
}

// With a width of 100, fullEnd 250 and tailEnd 258, rows 0 and 1 come from the hidden totals, row
// 2 is mixed and counted afresh, and later rows come from the carrier. Longer records are cut to
// largestRecord_, beyond which hidden_ holds no record bits.
LsbTallies HidingSimulation::tallies(std::uint64_t recordBytes, std::uint32_t rows) const {
  const Extent extent(std::min(recordBytes, largestRecord_));
  const std::uint64_t width = clean_.width();
  const auto fullRows =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(extent.fullEnd / width, rows));
  const auto touchedRows = static_cast<std::uint32_t>(
      std::min<std::uint64_t>((extent.tailEnd + width - 1) / width, rows));
  LsbTallies tallies = hiddenTallies_.upTo(fullRows);
  if (touchedRows > fullRows)
    tallies +=
        countRows(mixedPixels(fullRows * width, touchedRows * width, extent), clean_.width());
  // The difference of two prefixes is the tally of the rows between them.
  if (rows > touchedRows) tallies += cleanTallies_.upTo(rows) - cleanTallies_.upTo(touchedRows);
  return tallies;
}

std::vector<std::uint8_t> HidingSimulation::rowsAfter(std::uint64_t recordBytes,
                                                      std::uint32_t rows) const {
  return mixedPixels(0, std::uint64_t{rows} * clean_.width(),
                     Extent(std::min(recordBytes, largestRecord_)));
}

// Holds for prefixes that end at or past tailEnd. If the record lowers a value's count from 500 to
// 480, its entry is -20 modulo 2^32, and adding a carrier prefix with 900 gives 880.
ValueHistogram HidingSimulation::recordCorrection(const Extent& extent) const {
  // Past the record a prefix is: the record's pixels as hidden, then the carrier's own.
  ValueHistogram correction = hiddenHistograms_.upTo(extent.fullEnd);
  addPixels(correction, mixedPixels(extent.fullEnd, extent.tailEnd, extent));
  subtract(correction, cleanHistograms_.upTo(extent.tailEnd));
  return correction;
}

ValueHistogram HidingSimulation::prefixHistogram(std::uint64_t recordBytes, std::uint64_t i) const {
  const Extent extent(std::min(recordBytes, largestRecord_));
  // A prefix that ends within the full groups holds hidden pixels only, so its stored histogram is
  // already the answer.
  if (checkpoints_.end(i) <= extent.fullEnd) return hiddenHistograms_.atCheckpoint(i);
  ValueHistogram histogram = recordCorrection(extent);
  add(histogram, cleanHistograms_.atCheckpoint(i));
  return histogram;
}

double HidingSimulation::chiSquareRun(std::uint64_t recordBytes) const {
  const Extent extent(std::min(recordBytes, largestRecord_));
  // The correction does not depend on the checkpoint, so one serves the whole loop.
  const ValueHistogram correction = recordCorrection(extent);
  std::uint64_t run = 0;
  for (std::uint64_t i = 0; i < checkpoints_.count(); ++i) {
    const std::uint64_t end = checkpoints_.end(i);
    double probability;
    if (end <= extent.fullEnd) {
      probability = hiddenProbabilities_[i];
    } else {
      ValueHistogram histogram = correction;
      add(histogram, cleanHistograms_.atCheckpoint(i));
      probability = chiSquareProbability(histogram);
    }
    // The run ends at the first prefix below the limit, even if a longer one would pass again. If
    // the prefixes of 1000 and 2000 pixels pass and the one of 3000 fails in a picture of 4000,
    // the result is 0.5.
    if (probability < kChiSquareProbability) break;
    run = end;
  }
  return static_cast<double>(run) / static_cast<double>(checkpoints_.pixels());
}

}  // namespace velmoor::analysis
