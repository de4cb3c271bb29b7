// SPDX-License-Identifier: GPL-3.0-or-later
// Files through an envelope and back: names, bits and times restored exactly; wrong keys told
// from damage; hostile archives refused with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "envelope/AgeFile.h"
#include "envelope/AgeStream.h"
#include "envelope/Envelope.h"
#include "envelope/EnvelopeFixtures.h"
#include "support/TempFolder.h"

namespace velmoor::envelope {
namespace {

using testing::readBytes;
using testing::treeOf;
using testing::writeBytes;
using velmoor::testing::TempFolder;

// Drives the envelope functions from collected inputs through sealing and opening to listing or
// restoring, with real files in a temporary folder. Each step returns either its result or an
// EnvelopeProblem: take unwraps the result where a step must succeed, and problemOf extracts the
// kind where it must fail. Damaged messages are made by changing a good one at computed offsets.
// Hostile archives are built by hand and sealed with sealAgeFile, which takes any bytes as
// content.
template <class T>
T take(std::variant<T, EnvelopeProblem> result) {
  if (auto* problem = std::get_if<EnvelopeProblem>(&result)) {
    ADD_FAILURE() << problem->reason;
    // There is no T to return, so the exception ends the test after the failure has been recorded.
    throw std::runtime_error(problem->reason);
  }
  return std::move(std::get<T>(result));
}

template <class T>
ProblemKind problemOf(const std::variant<T, EnvelopeProblem>& result) {
  EXPECT_TRUE(std::holds_alternative<EnvelopeProblem>(result));
  // No test here expects WriteFailed, so an unexpected success also fails the caller's comparison.
  return std::holds_alternative<EnvelopeProblem>(result) ? std::get<EnvelopeProblem>(result).kind
                                                         : ProblemKind::WriteFailed;
}

// The same seed gives the same bytes on each run. They look random and so do not compress, which
// lets a test rely on the size of the sealed message.
std::vector<std::uint8_t> pseudoRandom(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::array<std::uint8_t, randombytes_SEEDBYTES> key{};
  key.fill(seed);
  randombytes_buf_deterministic(bytes.data(), bytes.size(), key.data());
  return bytes;
}

// A folder with nested folders, a non-ASCII name, an empty file and a 20 MB file, each with its
// own bits and a time to the nanosecond.
std::filesystem::path makeSampleFolder(const TempFolder& temp) {
  const auto root = temp / "Reisebericht";
  std::filesystem::create_directories(root / "tief/tiefer");
  writeBytes(root / "tief/tiefer/Grüße – naïve.txt", {'h', 'e', 'j'});
  writeBytes(root / "empty", {});
  writeBytes(root / "big.bin", pseudoRandom(20 << 20, 1));
  writeBytes(root / "tief/script.sh", {'#', '!'});
  ::chmod((root / "tief/script.sh").c_str(), 0750);
  ::chmod((root / "empty").c_str(), 0600);
  ::chmod((root / "tief/tiefer").c_str(), 0700);
  // Each entry gets its own time, so times swapped between entries would show: the first gets
  // 1600000789 seconds and 123456789 nanoseconds, the next one more of both.
  long nanoseconds = 123456789;
  // Times are set after everything has been created, because adding an entry to a folder changes
  // that folder's modification time. The empty name stands for the root.
  for (const char* name : {"tief/tiefer/Grüße – naïve.txt", "empty", "big.bin", "tief/script.sh",
                           "tief/tiefer", "tief", ""}) {
    testing::setTime(root / name, 1600000000 + nanoseconds % 1000, nanoseconds);
    ++nanoseconds;
  }
  return root;
}

TEST(Envelope, RestoresAFolderWithNamesBitsAndTimesExactly) {
  TempFolder temp;
  const auto source = makeSampleFolder(temp);
  const AgeKey key = testing::testIdentity();
  const auto inputs = take(collectInputs({source}));
  const auto message = take(sealEnvelope(inputs, key));
  const auto opened = take(openEnvelope(message, key));
  ASSERT_TRUE(opened.holdsArchive());

  // Neither "out" nor "out/new" exists yet; restoring has to create both.
  const auto report = take(restoreEnvelope(opened, temp / "out/new"));
  EXPECT_EQ(report.names.size(), inputs.size());
  EXPECT_EQ(treeOf(temp / "out/new/Reisebericht"), treeOf(source));
  // The two entries are the source folder and "out". The next check looks for leftovers inside the
  // target as well.
  EXPECT_EQ(temp.entries().size(), 2u) << "no staging folder is left behind";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "out/new"), {}), 1);
}

TEST(Envelope, APassphraseSealsAndOpens) {
  TempFolder temp;
  writeBytes(temp / "note.txt", {'x'});
  // A work factor of 10 means 2^10 = 1024 scrypt rounds, which keeps the test quick. Opening is
  // not told the factor, because an age file carries it in its header.
  const auto message = take(sealEnvelope(take(collectInputs({temp / "note.txt"})),
                                         Passphrase("correct horse"), {.scryptWorkFactor = 10}));
  EXPECT_TRUE(
      std::holds_alternative<OpenedEnvelope>(openEnvelope(message, Passphrase("correct horse"))));
  EXPECT_EQ(problemOf(openEnvelope(message, Passphrase("correct hose"))), ProblemKind::WrongKey);
}

// Wrong keys say so; a changed or cut envelope says it is damaged, wherever the change is.
TEST(Envelope, TellsAWrongKeyFromDamage) {
  TempFolder temp;
  writeBytes(temp / "data", pseudoRandom(200'000, 2));  // four chunks
  const AgeKey key = testing::testIdentity();
  const auto message = take(sealEnvelope(take(collectInputs({temp / "data"})), key));
  // 200,000 bytes fill three chunks of 65,536 and part of a fourth. Three sealed chunks take 3 *
  // 65,552 = 196,656 bytes, and the offsets below rely on the message being longer than that.
  ASSERT_GT(message.size(), 3 * (kChunkBytes + 16));
  // A fresh file key and nonce each time: the same files never seal to the same bytes.
  EXPECT_NE(take(sealEnvelope(take(collectInputs({temp / "data"})), key)), message);

  EXPECT_EQ(problemOf(openEnvelope(message, testing::testIdentity(8))), ProblemKind::WrongKey);
  // A passphrase tried on a message sealed to an identity counts as a wrong key too, not as
  // damage.
  EXPECT_EQ(problemOf(openEnvelope(message, Passphrase("x"))), ProblemKind::WrongKey);

  struct Change {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  auto flipped = [&](std::size_t at) {
    auto bytes = message;
    bytes[at] ^= 0x01;
    return bytes;
  };
  // Another base64 letter, so that the MAC is wrong rather than the header malformed (a flipped
  // bit turns some letters, 'A' or 'z', into no base64 at all).
  auto macReplaced = [&](std::size_t at) {
    auto bytes = message;
    bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
    return bytes;
  };
  // The header is text at the start of the message. These 300 bytes must reach past the newline
  // after the MAC, or the offsets computed from them would be wrong.
  const std::string head(message.begin(), message.begin() + 300);
  // Steps over the four characters of "--- " and the first letter of the MAC. The MAC's last
  // letter would not do: 43 letters hold 258 bits for a 256-bit MAC, and a change there could set
  // the two spare bits and make the header malformed.
  const std::size_t macAt = head.find("--- ") + 5;
  // The payload: the header's end, a 16-byte nonce, then chunks of 64 KiB and a tag each; the
  // last one is shorter.
  const std::size_t payloadAt = head.find('\n', macAt) + 1 + 16;
  const std::size_t lastChunk = (message.size() - payloadAt) % (kChunkBytes + 16);
  // The last chunk must hold data besides its 16-byte tag. A remainder of 0 would mean a full last
  // chunk, and the case that removes it would then remove nothing.
  ASSERT_GT(lastChunk, 16u);
  // With three full chunks before the last one, counting 3 * 65,552 bytes back from the end lands
  // lastChunk bytes into the first chunk. Removing the last chunk leaves only chunks with valid
  // tags, so the damage shows only because none of them is marked as final. The cut at 100,000
  // falls inside the second chunk.
  std::vector<Change> changes = {
      {"a bad header MAC", macReplaced(macAt)},
      {"a bad tag in the last chunk", flipped(message.size() - 1)},
      {"a bad byte in the first chunk", flipped(message.size() - 3 * (kChunkBytes + 16))},
      {"the last chunk missing", {message.begin(), message.end() - static_cast<long>(lastChunk)}},
      {"cut in the middle", {message.begin(), message.begin() + 100'000}},
      {"a byte added", message},
  };
  changes.back().bytes.push_back(0);
  for (const auto& change : changes)
    EXPECT_EQ(problemOf(openEnvelope(change.bytes, key)), ProblemKind::Damaged) << change.what;
  // These bytes begin like a ZIP file. Without an age header the answer is NotAge, even though a
  // valid key is given.
  EXPECT_EQ(problemOf(openEnvelope(std::vector<std::uint8_t>{'P', 'K', 3, 4, '\n'}, key)),
            ProblemKind::NotAge);
}

TEST(Envelope, ListsWithoutWritingAndGivesASingleFilesBytes) {
  TempFolder temp;
  writeBytes(temp / "one.txt", {'a', 'b', 'c'});
  testing::setTime(temp / "one.txt", 1500000000, 5);
  const AgeKey key = testing::testIdentity();
  const auto opened =
      take(openEnvelope(take(sealEnvelope(take(collectInputs({temp / "one.txt"})), key)), key));
  const auto members = take(listEnvelope(opened));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "one.txt");
  EXPECT_EQ(members[0].size, 3u);
  EXPECT_EQ(members[0].modifiedSeconds, 1500000000);
  EXPECT_EQ(members[0].modifiedNanoseconds, 5u);

  std::vector<std::uint8_t> out;
  // writeSingleFile returns a problem or nothing, so false means success. The callback appends, so
  // the result is right whether the bytes come in one call or in several.
  EXPECT_FALSE(writeSingleFile(opened, [&](auto data) {
    out.insert(out.end(), data.begin(), data.end());
    return true;
  }));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'a', 'b', 'c'}));

  std::filesystem::create_directory(temp / "two");
  writeBytes(temp / "two/a", {});
  writeBytes(temp / "two/b", {});
  const auto two =
      take(openEnvelope(take(sealEnvelope(take(collectInputs({temp / "two"})), key)), key));
  // Two members, even empty ones, cannot be given as one file's bytes.
  const auto refused = writeSingleFile(two, [](auto) { return true; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, ProblemKind::NotSingleFile);
}

TEST(Envelope, AnAgeFileOfPlainBytesOpensAsOneFile) {
  const AgeKey key = testing::testIdentity();
  const std::vector<std::uint8_t> plain = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
  // sealAgeFile encrypts the bytes as they are, with no archive around them, as another age tool
  // would. Opening still succeeds, and only restoring to a folder is refused.
  const auto opened = take(openEnvelope(sealAgeFile(plain, key, 10), key));
  EXPECT_FALSE(opened.holdsArchive());
  EXPECT_TRUE(std::ranges::equal(opened.plaintext(), plain));
  TempFolder temp;
  EXPECT_EQ(problemOf(restoreEnvelope(opened, temp / "out")), ProblemKind::NotArchive);
}

TEST(Envelope, KeepsExistingFilesUnlessToldToReplaceThem) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "src");
  writeBytes(temp / "src/a", {'n', 'e', 'w'});
  writeBytes(temp / "src/b", {'b'});
  const AgeKey key = testing::testIdentity();
  const auto opened =
      take(openEnvelope(take(sealEnvelope(take(collectInputs({temp / "src"})), key)), key));
  // Only "b" is in the way; "a" would be free to be written.
  std::filesystem::create_directories(temp / "out/src");
  writeBytes(temp / "out/src/b", {'o', 'l', 'd'});

  EXPECT_EQ(problemOf(restoreEnvelope(opened, temp / "out")), ProblemKind::TargetExists);
  // The two entries are "src" and "src/b". A third would mean that "a" was placed before the
  // conflict over "b" was found.
  EXPECT_EQ(treeOf(temp / "out").size(), 2u) << "nothing of the envelope was placed";
  take(restoreEnvelope(opened, temp / "out", {.replaceExisting = true}));
  EXPECT_EQ(readBytes(temp / "out/src/b"), std::vector<std::uint8_t>{'b'});
  EXPECT_EQ(readBytes(temp / "out/src/a"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

TEST(Envelope, RefusesLinksAndDevicesAmongTheInputs) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "dir");
  std::filesystem::create_symlink("/etc/passwd", temp / "dir/link");
  // Links and devices are refused while collecting, whether found inside a folder or named
  // directly. An empty list of inputs is refused by sealEnvelope with the same kind.
  EXPECT_EQ(problemOf(collectInputs({temp / "dir"})), ProblemKind::InputUnsupported);
  EXPECT_EQ(problemOf(collectInputs({"/dev/null"})), ProblemKind::InputUnsupported);
  EXPECT_EQ(problemOf(sealEnvelope({}, testing::testIdentity())), ProblemKind::InputUnsupported);
}

TEST(Envelope, RefusesAnEnvelopeLargerThanItsRoom) {
  TempFolder temp;
  // Compression cannot bring these 100,000 bytes under the limit of 50,000.
  writeBytes(temp / "noise", pseudoRandom(100'000, 3));
  EXPECT_EQ(problemOf(sealEnvelope(take(collectInputs({temp / "noise"})), testing::testIdentity(),
                                   {.maxEnvelopeBytes = 50'000})),
            ProblemKind::TooLarge);
}

// Archives no honest writer makes: each is refused with its reason, and nothing is written,
// not even the folder restored into.
TEST(Envelope, RefusesHostileArchivesWritingNothing) {
  using testing::append;
  using testing::tarFile;
  using testing::tarHeader;
  struct Hostile {
    const char* what;
    std::vector<std::uint8_t> tar;
    ProblemKind kind;
    bool listed = false;  // a listing shows it, as it is
  };
  // The pax record declares 10 GiB for the next member and overrides the size 0 in that member's
  // own header. No such data follows, so the refusal has to come from the declared size.
  std::vector<std::uint8_t> bomb = testing::paxSize(std::uint64_t{10} << 30);
  append(bomb, tarHeader("big", '0', 0));
  bomb.resize(bomb.size() + 1024, 0);
  // The first member is harmless and comes first. Finding nothing written afterwards shows that
  // all names are checked before the first file is placed.
  std::vector<std::uint8_t> goodThenBad = tarFile("fine.txt", "fine");
  append(goodThenBad, tarFile("../x", "evil"));
  std::vector<std::uint8_t> twice = tarFile("a", "1");
  append(twice, tarFile("a", "2"));
  // Most cases need only a name or a type: '2' is a symbolic link, '1' a hard link, '3' a
  // character device and '6' a pipe. The short member declares 5000 bytes, but only the 1024 zero
  // bytes added by zstdCompressed follow it.
  const std::vector<Hostile> cases = {
      {"a name climbing out", tarFile("../x", "evil"), ProblemKind::UnsafeMember},
      {"a name climbing out after a good file", goodThenBad, ProblemKind::UnsafeMember},
      {"a name climbing out in the middle", tarFile("a/../../x", "evil"),
       ProblemKind::UnsafeMember},
      {"an absolute name", tarFile("/etc/x", "evil"), ProblemKind::UnsafeMember},
      {"a symbolic link out", tarHeader("link", '2', 0, "../../etc"), ProblemKind::UnsafeMember},
      {"a hard link", tarHeader("hard", '1', 0, "/etc/passwd"), ProblemKind::UnsafeMember},
      {"a character device", tarHeader("null", '3', 0), ProblemKind::UnsafeMember},
      {"a pipe", tarHeader("fifo", '6', 0), ProblemKind::UnsafeMember},
      {"a 1 KB stream declaring 10 GB", bomb, ProblemKind::UnpackedTooLarge},
      {"data cut short", tarHeader("short", '0', 5000), ProblemKind::ArchiveDamaged},
      {"a name twice", twice, ProblemKind::UnsafeMember, true},
  };
  const AgeKey key = testing::testIdentity();
  for (const auto& hostile : cases) {
    TempFolder temp;
    const auto compressed = testing::zstdCompressed(hostile.tar);
    // The envelope itself is sound and must open; only the archive inside is hostile.
    const auto opened = take(openEnvelope(sealAgeFile(compressed, key, 10), key));
    ASSERT_TRUE(opened.holdsArchive()) << hostile.what;
    // The limit of 1 GiB lies far above what the other cases declare, so only the 10 GiB member
    // exceeds it.
    const auto restored = restoreEnvelope(opened, temp / "out", {.maxUnpackedBytes = 1 << 30});
    EXPECT_EQ(problemOf(restored), hostile.kind) << hostile.what;
    EXPECT_TRUE(temp.entries().empty()) << hostile.what;
    if (!hostile.listed) {
      EXPECT_EQ(problemOf(listEnvelope(opened, 1 << 30)), hostile.kind) << hostile.what;
    }
  }
}

TEST(Envelope, IdentityFromASealKeyIsStableAndSpelledAsAgeSpellsIt) {
  const AgeIdentity identity = testing::testIdentity();
  EXPECT_TRUE(identity.secretKeyText().starts_with("AGE-SECRET-KEY-1"));
  EXPECT_TRUE(identity.recipientText().starts_with("age1"));
  EXPECT_EQ(identity.recipientText(), testing::testIdentity().recipientText());
  EXPECT_NE(identity.recipientText(), testing::testIdentity(8).recipientText());
  const auto parsed = AgeIdentity::parse(identity.secretKeyText());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->publicKey(), identity.publicKey());
  std::string corrupted = identity.secretKeyText();
  // "AGE-SECRET-KEY-1" takes indexes 0 to 15, so index 20 lies in the encoded key. Q and P are
  // both valid Bech32 letters, so it is the checksum that must catch the change.
  corrupted[20] = corrupted[20] == 'Q' ? 'P' : 'Q';
  EXPECT_FALSE(AgeIdentity::parse(corrupted));
  // A recipient is the public half and must not be accepted as a secret key.
  EXPECT_FALSE(AgeIdentity::parse(identity.recipientText()));
}

}  // namespace
}  // namespace velmoor::envelope
