// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and writing age headers; HKDF and the header MAC.
#include "envelope/AgeFormat.h"

#include <sodium.h>

#include <algorithm>

#include "envelope/Base64.h"

namespace velmoor::envelope {

namespace {

constexpr std::size_t kBodyColumns = 64;
constexpr std::size_t kMacColumns = 43;  // base64 of 32 bytes

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Reads the header line by line; every line must end with a line feed.
class LineReader {
 public:
  explicit LineReader(std::span<const std::uint8_t> file)
      : text_(reinterpret_cast<const char*>(file.data()), file.size()) {}

  std::optional<std::string_view> next() {
    const std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text_.substr(position_, end - position_);
    position_ = end + 1;
    return line;
  }
  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// "-> " and one or more arguments of visible ASCII, single spaces between.
std::optional<std::vector<std::string>> stanzaArguments(std::string_view line) {
  std::vector<std::string> arguments;
  std::string_view rest = line.substr(3);
  while (true) {
    const std::size_t space = rest.find(' ');
    const std::string_view argument = rest.substr(0, space);
    if (argument.empty() || !std::all_of(argument.begin(), argument.end(),
                                         [](char c) { return c >= 0x21 && c <= 0x7e; }))
      return std::nullopt;
    arguments.emplace_back(argument);
    if (space == std::string_view::npos) return arguments;
    rest = rest.substr(space + 1);
  }
}

// Body lines up to the first one shorter than 64 columns.
std::optional<std::vector<std::uint8_t>> stanzaBody(LineReader& lines) {
  std::string text;
  while (true) {
    const auto line = lines.next();
    if (!line || line->size() > kBodyColumns ||
        !std::all_of(line->begin(), line->end(), isBase64Character))
      return std::nullopt;
    text += *line;
    if (line->size() < kBodyColumns) break;
  }
  return decodeBase64(text);
}

}  // namespace

HeaderParse parseAgeHeader(std::span<const std::uint8_t> file) {
  HeaderParse result;
  LineReader lines(file);
  const auto version = lines.next();
  if (!version || !version->starts_with(kAgeVersionPrefix)) {
    result.verdict = HeaderVerdict::NotAge;
    return result;
  }
  if (*version != kAgeVersionLine) {
    result.verdict = HeaderVerdict::UnsupportedVersion;
    return result;
  }

  while (true) {
    const std::size_t lineStart = lines.position();
    const auto line = lines.next();
    if (!line) return result;
    if (line->starts_with("-> ")) {
      if (result.header.stanzas.size() == kMaxStanzas) {
        result.verdict = HeaderVerdict::TooManyStanzas;
        return result;
      }
      auto arguments = stanzaArguments(*line);
      if (!arguments) return result;
      auto body = stanzaBody(lines);
      if (!body) return result;
      result.header.stanzas.push_back({std::move(*arguments), std::move(*body)});
      continue;
    }
    if (!line->starts_with("--- ") || line->size() != 4 + kMacColumns ||
        result.header.stanzas.empty())
      return result;
    const auto mac = decodeBase64(line->substr(4), kMacBytes);
    if (!mac) return result;
    std::copy(mac->begin(), mac->end(), result.header.mac.begin());
    result.header.macInputBytes = lineStart + 3;
    result.header.payloadOffset = lines.position();
    result.verdict = HeaderVerdict::Parsed;
    return result;
  }
}

std::vector<std::uint8_t> writeAgeHeader(const std::vector<Stanza>& stanzas,
                                         std::span<const std::uint8_t> fileKey) {
  std::string text(kAgeVersionLine);
  text += '\n';
  for (const Stanza& stanza : stanzas) {
    text += "->";
    for (const std::string& argument : stanza.arguments) text += ' ' + argument;
    text += '\n';
    const std::string body = encodeBase64(stanza.body);
    // Whole 64-column lines, then a shorter one, empty when the body fills its last line.
    for (std::size_t at = 0; at <= body.size(); at += kBodyColumns)
      text += body.substr(at, kBodyColumns) + '\n';
  }
  text += "---";
  const auto mac = headerMac(fileKey, asBytes(text));
  text += ' ' + encodeBase64(mac) + '\n';
  return {text.begin(), text.end()};
}

void hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                std::string_view info, std::span<std::uint8_t, kHkdfBytes> output) {
  static_assert(kHkdfBytes == crypto_auth_hmacsha256_BYTES);
  requireSodium();
  // Extract: the pseudo-random key is HMAC(salt, input); an empty salt is a key of zeros, and
  // HMAC pads short keys with zeros, so the empty salt needs no special case.
  crypto_auth_hmacsha256_state state;
  // An empty span may hold no pointer at all, which libsodium's declaration forbids.
  const std::uint8_t noSalt = 0;
  crypto_auth_hmacsha256_init(&state, salt.empty() ? &noSalt : salt.data(), salt.size());
  crypto_auth_hmacsha256_update(&state, inputKey.data(), inputKey.size());
  crypto_auth_hmacsha256_final(&state, output.data());
  // Expand: one block, T(1) = HMAC(key, info || 0x01), is all 32 bytes need. The state takes
  // the key in, so the output may overwrite it.
  const std::uint8_t counter = 1;
  crypto_auth_hmacsha256_init(&state, output.data(), output.size());
  crypto_auth_hmacsha256_update(&state, asBytes(info).data(), info.size());
  crypto_auth_hmacsha256_update(&state, &counter, 1);
  crypto_auth_hmacsha256_final(&state, output.data());
  sodium_memzero(&state, sizeof state);
}

SecretBytes hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                       std::string_view info) {
  SecretBytes output(kHkdfBytes);
  hkdfSha256(inputKey, salt, info, output.span().first<kHkdfBytes>());
  return output;
}

std::array<std::uint8_t, kMacBytes> headerMac(std::span<const std::uint8_t> fileKey,
                                              std::span<const std::uint8_t> macInput) {
  const SecretBytes key = hkdfSha256(fileKey, {}, "header");
  std::array<std::uint8_t, kMacBytes> mac{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, macInput.data(), macInput.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  sodium_memzero(&state, sizeof state);
  return mac;
}

}  // namespace velmoor::envelope
