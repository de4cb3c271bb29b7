// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope's cost on top of a plain hide: packing, compressing and sealing 1 MB of English
// text with the key picture's identity and opening it again, the scrypt work a passphrase adds,
// and opening a header with the most recipient stanzas we read. The "ratio" counter is the
// envelope's size over the text's: at most 0.35 is the target.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "envelope/AgeFile.h"
#include "envelope/AgeFormat.h"
#include "envelope/AgeRecipients.h"
#include "envelope/AgeStream.h"
#include "envelope/Envelope.h"

namespace {

using namespace velmoor::envelope;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Distinct English prose: Debian's licence texts and this project's own documentation.
std::vector<std::string> englishParagraphs() {
  std::set<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses"))
    sources.insert(std::filesystem::canonical(entry.path()));
  const std::filesystem::path project = VELMOOR_SOURCE_DIR;
  sources.insert(project / "README.md");
  for (const auto& entry : std::filesystem::directory_iterator(project / "docs"))
    if (entry.path().extension() == ".md") sources.insert(entry.path());
  std::vector<std::string> paragraphs;
  for (const auto& source : sources) {
    const std::string text = readText(source);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find("\n\n", at), text.size());
      paragraphs.push_back(text.substr(at, end - at) + "\n\n");
      at = end + 2;
    }
  }
  return paragraphs;
}

// 1 MB of those paragraphs, each pass over them in another order (a fixed linear congruential
// shuffle: the same sources give the same text; as the licence texts and the documents change
// with the Debian release and the checkout, the ratio moves a little with them).
std::string englishMegabyte() {
  std::vector<std::string> paragraphs = englishParagraphs();
  std::string text;
  std::uint64_t state = 1;
  while (text.size() < (1u << 20)) {
    for (std::size_t i = paragraphs.size() - 1; i > 0; --i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      std::swap(paragraphs[i], paragraphs[(state >> 33) % (i + 1)]);
    }
    for (const auto& paragraph : paragraphs) text += paragraph;
  }
  text.resize(1u << 20);
  return text;
}

class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmoor-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    std::ofstream(folder_ / "text.txt", std::ios::binary) << text;
  }
  ~TextFile() { std::filesystem::remove_all(folder_); }
  std::filesystem::path path() const { return folder_ / "text.txt"; }

 private:
  std::filesystem::path folder_;
};

AgeKey benchIdentity() {
  std::array<std::uint8_t, kSealKeyBytes> sealKey{};
  return AgeIdentity::fromSealKey(sealKey);
}

void sealAndOpen(benchmark::State& state, const std::string& text) {
  const TextFile file(text);
  const auto inputs = std::get<0>(collectInputs({file.path()}));
  const AgeKey key = benchIdentity();
  std::size_t sealedSize = 0;
  for (auto _ : state) {
    const auto sealed = std::get<0>(sealEnvelope(inputs, key));
    const auto opened = openEnvelope(sealed, key);
    std::size_t out = 0;
    writeSingleFile(std::get<OpenedEnvelope>(opened), [&](auto data) {
      out += data.size();
      return true;
    });
    if (out != text.size()) state.SkipWithError("the text did not come back whole");
    sealedSize = sealed.size();
  }
  state.counters["ratio"] = static_cast<double>(sealedSize) / static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The target: 1 MB of English-like text, under 0.1 s and at most 0.35 of its size.
void envelopeX25519EnglishMegabyte(benchmark::State& state) {
  sealAndOpen(state, englishMegabyte());
}
BENCHMARK(envelopeX25519EnglishMegabyte)->Unit(benchmark::kMillisecond);

// The same sources once each, no paragraph repeated: the ratio of prose alone.
void envelopeX25519DistinctProse(benchmark::State& state) {
  std::string text;
  for (const auto& paragraph : englishParagraphs()) text += paragraph;
  sealAndOpen(state, text);
}
BENCHMARK(envelopeX25519DistinctProse)->Unit(benchmark::kMillisecond);

// What a passphrase adds, once when hiding and once when extracting: scrypt at 2^18.
void scryptAtTheWrittenWorkFactor(benchmark::State& state) {
  const AgeKey passphrase = Passphrase("correct horse battery staple");
  for (auto _ : state)
    benchmark::DoNotOptimize(sealAgeFile({}, passphrase, kScryptWriteWorkFactor));
}
BENCHMARK(scryptAtTheWrittenWorkFactor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most a hostile header can make us do for an identity: kMaxStanzas X25519 stanzas, ours
// last, each an agreement and a key derivation in one reused locked buffer.
void openingAtTheStanzaLimit(benchmark::State& state) {
  std::array<std::uint8_t, kSealKeyBytes> seed{};
  seed.fill(7);
  const AgeKey ours = AgeIdentity::fromSealKey(seed);
  seed.fill(8);
  const AgeIdentity stranger = AgeIdentity::fromSealKey(seed);
  SecretBytes fileKey(kFileKeyBytes);
  std::vector<Stanza> stanzas(kMaxStanzas - 1, x25519Stanza(fileKey, stranger.publicKey()));
  stanzas.push_back(x25519Stanza(fileKey, std::get<AgeIdentity>(ours).publicKey()));
  std::vector<std::uint8_t> file = writeAgeHeader(stanzas, fileKey.span());
  const std::array<std::uint8_t, kPayloadNonceBytes> nonce{};
  file.insert(file.end(), nonce.begin(), nonce.end());
  sealChunks(payloadKey(fileKey.span(), nonce), {}, file);
  const AgeKey* keys[] = {&ours};
  for (auto _ : state)
    if (openAgeFile(file, keys).verdict != AgeVerdict::Opened) state.SkipWithError("not opened");
}
BENCHMARK(openingAtTheStanzaLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
