// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile age headers cost little: a scrypt work factor above what we read is refused with the
// factor in the reason before any scrypt work, and a header with more stanzas than we read is
// refused, while one at the limit still opens.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "envelope/AgeFormat.h"
#include "envelope/AgeRecipients.h"
#include "envelope/AgeStream.h"
#include "envelope/Base64.h"
#include "envelope/Envelope.h"
#include "envelope/EnvelopeFixtures.h"

namespace velmoor::envelope {
namespace {

// A whole age file of `stanzas` whose MAC and payload are sound for `fileKey`.
std::vector<std::uint8_t> ageFile(const std::vector<Stanza>& stanzas, const SecretBytes& fileKey,
                                  const std::vector<std::uint8_t>& plaintext) {
  std::vector<std::uint8_t> file = writeAgeHeader(stanzas, fileKey.span());
  std::array<std::uint8_t, kPayloadNonceBytes> nonce{};
  nonce.fill(9);
  file.insert(file.end(), nonce.begin(), nonce.end());
  sealChunks(payloadKey(fileKey.span(), nonce), plaintext, file);
  return file;
}

SecretBytes someFileKey() {
  SecretBytes fileKey(kFileKeyBytes);
  randombytes_buf(fileKey.data(), fileKey.size());
  return fileKey;
}

EnvelopeProblem problemOf(const std::variant<OpenedEnvelope, EnvelopeProblem>& opened) {
  EXPECT_TRUE(std::holds_alternative<EnvelopeProblem>(opened));
  if (const auto* problem = std::get_if<EnvelopeProblem>(&opened)) return *problem;
  return {ProblemKind::WriteFailed, {}};
}

// A work factor of 22 would cost 4 GiB and about a minute before the passphrase is judged.
TEST(AgeHeaderLimits, AScryptWorkFactorAboveTwentyIsRefusedWithTheFactorNamed) {
  ASSERT_EQ(kScryptMaxWorkFactor, 20);
  const SecretBytes fileKey = someFileKey();
  struct Case {
    std::string factor;
    std::string named;
  };
  for (const Case& c : {Case{"21", "work factor 21,"}, Case{"22", "work factor 22,"},
                        Case{"64", "work factor 64,"}, Case{"123", "work factor 100 or more,"}}) {
    SCOPED_TRACE(c.factor);
    const std::vector<std::uint8_t> salt(16, 1);
    const Stanza stanza{{"scrypt", encodeBase64(salt), c.factor},
                        std::vector<std::uint8_t>(kWrappedFileKeyBytes, 2)};
    const EnvelopeProblem problem =
        problemOf(openEnvelope(ageFile({stanza}, fileKey, {'x'}), Passphrase("guess")));
    EXPECT_EQ(problem.kind, ProblemKind::UnsupportedAge);
    EXPECT_NE(problem.reason.find(c.named), std::string::npos) << problem.reason;
    EXPECT_NE(problem.reason.find("at most 20"), std::string::npos) << problem.reason;
  }
}

TEST(AgeHeaderLimits, MoreStanzasThanTheLimitAreRefusedAndTheLimitItselfOpens) {
  const AgeKey ours = testing::testIdentity();
  const AgeIdentity stranger = testing::testIdentity(8);
  const SecretBytes fileKey = someFileKey();
  std::vector<Stanza> stanzas;
  for (std::size_t i = 0; i + 1 < kMaxStanzas; ++i)
    stanzas.push_back(x25519Stanza(fileKey, stranger.publicKey()));
  stanzas.push_back(x25519Stanza(fileKey, std::get<AgeIdentity>(ours).publicKey()));

  const auto atLimit = openEnvelope(ageFile(stanzas, fileKey, {'o', 'k'}), ours);
  ASSERT_TRUE(std::holds_alternative<OpenedEnvelope>(atLimit));
  EXPECT_EQ(std::get<OpenedEnvelope>(atLimit).plaintext().size(), 2u);

  stanzas.insert(stanzas.begin(), x25519Stanza(fileKey, stranger.publicKey()));
  const auto beyond = ageFile(stanzas, fileKey, {'o', 'k'});
  EXPECT_EQ(parseAgeHeader(beyond).verdict, HeaderVerdict::TooManyStanzas);
  const EnvelopeProblem problem = problemOf(openEnvelope(beyond, ours));
  EXPECT_EQ(problem.kind, ProblemKind::UnsupportedAge);
  EXPECT_NE(problem.reason.find("more than 256 recipient stanzas"), std::string::npos)
      << problem.reason;
}

}  // namespace
}  // namespace velmoor::envelope
