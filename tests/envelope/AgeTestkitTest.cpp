// SPDX-License-Identifier: GPL-3.0-or-later
// Every published age vector for the recipients, header and payload rules we implement must give
// its expected verdict and plaintext. Skipped: armor_* (we neither write nor read ASCII armor)
// and hybrid* (post-quantum recipients, which we do not offer).
#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "envelope/AgeFile.h"

namespace velmoor::envelope {
namespace {

// Runs each test vector of a folder as its own parameterised test. vectorNames picks the file
// names and readVector splits one file into text fields and age bytes. The test turns the identity
// and passphrase fields into keys, opens the bytes with openAgeFile, and compares the verdict
// through expectation and the plaintext through sha256Hex. A last test guards against a folder
// that lacks whole families of vectors, which the parameterised suite could not notice.
const std::filesystem::path kTestkit = std::filesystem::path(VELMOOR_FIXTURES) / "age-testkit";

struct Vector {
  // A multimap, because a field such as identity may occur several times in one vector; equal keys
  // keep the order in which they were read.
  std::multimap<std::string, std::string> fields;
  std::vector<std::uint8_t> file;
};

// Inflates zlib data whose unpacked size is not known beforehand: the buffer starts at 1 MiB and
// doubles whenever it is full.
std::vector<std::uint8_t> inflateAll(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out(1 << 20);
  z_stream stream{};
  inflateInit(&stream);
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status == Z_OK) {
    // Without free space inflate could make no progress and would return Z_BUF_ERROR, so the
    // buffer grows first. Growing may move it, which is why next_out is set again from total_out
    // in each round.
    if (stream.total_out == out.size()) out.resize(out.size() * 2);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
  }
  // The loop also ends on an error or on input that stops early; only Z_STREAM_END means the data
  // was complete.
  EXPECT_EQ(status, Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

Vector readVector(const std::string& name) {
  std::ifstream in(kTestkit / name, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  Vector vector;
  std::size_t at = 0;
  while (true) {
    const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), '\n');
    const std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
    // One past the newline. After the empty line that closes the fields, this is the first byte of
    // the age file, which is binary and must not be split into lines.
    at = static_cast<std::size_t>(end - bytes.begin()) + 1;
    if (line.empty()) break;
    const std::size_t colon = line.find(": ");
    // For "expect: success" the colon is at 6, so the key is "expect" and the value starts at 8.
    vector.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
  }
  vector.file.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  if (vector.fields.count("compressed") != 0) vector.file = inflateAll(vector.file);
  return vector;
}

std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  // sodium_bin2hex also writes a terminating NUL, so 32 digest bytes need 65 characters; pop_back
  // then leaves the 64 digits.
  std::string hex(2 * sizeof digest + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
  hex.pop_back();
  return hex;
}

// The testkit's word for each verdict; every other verdict is a header failure.
std::string expectation(AgeVerdict verdict) {
  static const std::map<AgeVerdict, std::string> kWords = {
      {AgeVerdict::Opened, "success"},
      {AgeVerdict::WrongKey, "no match"},
      {AgeVerdict::HeaderDamaged, "HMAC failure"},
      {AgeVerdict::PayloadDamaged, "payload failure"}};
  const auto word = kWords.find(verdict);
  return word == kWords.end() ? "header failure" : word->second;
}

std::vector<std::string> vectorNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kTestkit)) {
    const std::string name = entry.path().filename().string();
    if (name == "LICENSE" || name == "README.md" || name.starts_with("armor_") ||
        name.starts_with("hybrid"))
      continue;
    names.push_back(name);
  }
  // A directory is iterated in no specified order; sorting gives the tests the same order on each
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

class AgeTestkit : public ::testing::TestWithParam<std::string> {};

TEST_P(AgeTestkit, GivesTheExpectedVerdictAndPlaintext) {
  const Vector vector = readVector(GetParam());
  std::vector<std::unique_ptr<AgeKey>> keys;
  for (auto [field, end] = vector.fields.equal_range("identity"); field != end; ++field) {
    auto identity = AgeIdentity::parse(field->second);
    ASSERT_TRUE(identity) << field->second;
    keys.push_back(std::make_unique<AgeKey>(std::move(*identity)));
  }
  for (auto [field, end] = vector.fields.equal_range("passphrase"); field != end; ++field)
    keys.push_back(std::make_unique<AgeKey>(Passphrase(field->second)));
  std::vector<const AgeKey*> keyPointers;
  // These pointers only borrow: keys owns the objects and must outlive the call to openAgeFile.
  for (const auto& key : keys) keyPointers.push_back(key.get());

  const AgeOpening opening = openAgeFile(vector.file, keyPointers);
  const std::string expected = vector.fields.find("expect")->second;
  EXPECT_EQ(expectation(opening.verdict), expected);
  // A payload failure can come after good chunks, so the plaintext released up to then is checked
  // against the vector's hash too. With any other failure no plaintext may come out.
  if (expected == "success" || expected == "payload failure")
    EXPECT_EQ(sha256Hex(opening.plaintext), vector.fields.find("payload")->second);
  else
    EXPECT_TRUE(opening.plaintext.empty());
}

// The file name becomes the test name, for which GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Published, AgeTestkit, ::testing::ValuesIn(vectorNames()),
                         [](const auto& test) { return test.param; });

TEST(AgeTestkitCoverage, EveryVectorFamilyWeImplementIsPresent) {
  const auto names = vectorNames();
  for (const std::string family :
       {"scrypt", "x25519", "stream_", "header_", "hmac_", "stanza_", "version_"})
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.starts_with(family);
    })) << family;
}

}  // namespace
}  // namespace velmoor::envelope
