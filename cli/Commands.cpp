// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "analysis/AdaptivePrediction.h"
#include "analysis/CoefficientReport.h"
#include "analysis/Detectability.h"
#include "analysis/ReportRendering.h"
#include "cli/Passphrase.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalView.h"
#include "envelope/MemberName.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"
#include "runs/CarrierFacts.h"
#include "runs/EnvelopeMessage.h"
#include "runs/ExtractSession.h"
#include "runs/HiddenRecord.h"
#include "runs/HideSession.h"
#include "runs/KeyPicture.h"
#include "runs/Messages.h"
#include "runs/OutputFile.h"
#include "runs/PictureFormats.h"

namespace velmoor::cli {

namespace {

using nlohmann::json;
using runs::FilePurpose;

int exitCode(runs::Outcome outcome) { return outcome == runs::Outcome::Done ? kSuccess : kFailure; }

// Runs the steps one after another, stopping at the first that does not complete.
template <class... Step>
runs::Outcome inOrder(Step&&... steps) {
  runs::Outcome outcome = runs::Outcome::Done;
  ((outcome == runs::Outcome::Done ? (outcome = steps(), 0) : 0), ...);
  return outcome;
}

// The JSON names of a seal's verdicts and of an envelope's locks, in their enums' order.
std::string_view sealName(runs::SealVerdict verdict) {
  constexpr std::array<std::string_view, 3> kNames = {"verified", "broken", "absent"};
  return kNames.at(static_cast<std::size_t>(verdict));
}
std::string_view lockName(runs::EnvelopeLock lock) {
  constexpr std::array<std::string_view, 3> kNames = {"key picture", "passphrase", "other"};
  return kNames.at(static_cast<std::size_t>(lock));
}

// Where a passphrase comes from: a file when one is named, the terminal when asked for; for
// extraction also the terminal whenever an envelope needs one and there is a terminal to ask on.
PassphraseSource passphraseSource(const CommandOptions& options, bool terminalWhenNeeded = false) {
  if (!options.passphraseFile.empty()) return PassphraseSource::file(options.passphraseFile);
  if (options.passphrase || (terminalWhenNeeded && hasTerminal()))
    return PassphraseSource::terminal();
  return {};
}

// How extract and info treat a hidden age file: opened, unless --raw; one sealed with a
// passphrase when there is no way to have one is written as stored, as before envelopes.
runs::EnvelopeHandling envelopeHandling(const CommandOptions& options,
                                        const PassphraseSource& passphrase) {
  if (options.raw) return runs::EnvelopeHandling::Raw;
  return passphrase.kind() == PassphraseSource::Kind::None
             ? runs::EnvelopeHandling::OpenOrKeepSealed
             : runs::EnvelopeHandling::Open;
}

// What info says of an envelope's lock.
std::string_view lockText(runs::EnvelopeLock lock) {
  constexpr std::array<std::string_view, 3> kTexts = {"envelope", "envelope, passphrase",
                                                      "age file for other recipients"};
  return kTexts.at(static_cast<std::size_t>(lock));
}

// "2024-05-01T12:00:00Z", a member's modification time in UTC.
std::string utcTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!::gmtime_r(&time, &parts)) return std::to_string(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

json memberList(const std::vector<envelope::ArchiveMember>& members) {
  json list = json::array();
  for (const auto& member : members)
    list.push_back({{"name", member.name},
                    {"folder", member.kind == envelope::ArchiveMember::Kind::Folder},
                    {"size", member.size},
                    {"modified", utcTime(member.modifiedSeconds)}});
  return list;
}

// One line a member: size, time and name, a folder's with a '/' after it. On a terminal, as
// ls does, a name's control and bidirectional characters are escaped; a pipe gets it exact.
void printMembers(const std::vector<envelope::ArchiveMember>& members) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  for (const auto& member : members) {
    const bool folder = member.kind == envelope::ArchiveMember::Kind::Folder;
    std::cout << std::setw(12) << member.size << "  " << utcTime(member.modifiedSeconds) << "  "
              << (terminal ? envelope::escapedName(member.name) : member.name)
              << (folder ? "/" : "") << '\n';
  }
}

json pictureFacts(const runs::CarrierFacts& facts) {
  json object{{"format", facts.format},
              {"width", facts.width},
              {"height", facts.height},
              {"bits_per_pixel", facts.bitsPerPixel},
              {"grey_scale", facts.greyScale},
              {"capacity_bytes", facts.capacity.value_or(0)},
              {"adaptive_capacity_bytes", facts.adaptiveCapacity},
              {"adaptive_quiet_bytes", facts.adaptiveQuietCapacity}};
  if (facts.jpeg) {
    // What hide takes from a JPEG file without being told: only the jpeg layout.
    object["pixel_layouts_allowed"] = false;
    object["pixel_layouts_reason"] = std::string(runs::text::kPixelLayoutsOfJpegFile);
    object["jpeg_capacity_bytes"] = facts.jpeg->capacity;
    object["jpeg_quiet_bytes"] = facts.jpeg->quietCapacity;
    object["nonzero_ac_coefficients"] = facts.jpeg->nonzeroAc;
  }
  return object;
}

// Total on every path: bytes that are not UTF-8 (a file name, an extension read from a damaged
// picture) become U+FFFD instead of ending the program after its work is done.
void printJson(const json& object, std::ostream& out = std::cout) {
  out << object.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

// The run's text without the odd blanks around it: " The image can not be loaded ".
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A failed command's object: what went wrong, in the run's words; why, as the terminal says it;
// and its kind.
json failureReport(std::string_view error, std::string_view reason, runs::FailureKind kind) {
  std::string why(trimmed(error));
  if (!reason.empty()) why += "\n" + std::string(reason);
  return {{"ok", false}, {"error", error}, {"reason", why}, {"kind", runs::failureKindName(kind)}};
}

// A command line that cannot be followed: said on standard error, and as JSON when asked.
int usageFailure(const CommandOptions& options, std::string_view problem) {
  std::cerr << problem << '\n';
  if (options.json) reportUsageError(problem);
  return kUsage;
}

// The failure that stopped the run: its headline, what the terminal showed of it, its kind, and
// for a message too large the figures.
template <class View>
void addFailure(json& report, const View& view) {
  const auto& failure = view.cause();
  if (!failure) return;
  report["error"] = failure->text;
  std::string reason;
  for (const std::string& line : view.failureLines(*failure))
    reason += (reason.empty() ? "" : "\n") + std::string(trimmed(line));
  report["reason"] = reason;
  report["kind"] = runs::failureKindName(failure->kind);
  if (const auto& size = failure->size) {
    report["needed_bytes"] = size->needed;
    report["needed_at_least"] = size->neededAtLeast;
    report["fit_bytes"] = size->fit;
    if (size->compressedFits) report["envelope_bytes"] = *size->compressedFits;
  }
}

// The output type named with --format, or nothing (then the output's extension decides).
std::optional<image::FormatCode> namedFormat(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const image::Codec* codec = image::findCodecById(name);
  if (!codec) codec = image::findCodecByExtension(name);
  if (!codec || !codec->canEncode) return image::FormatCode::Unknown;
  return codec->code;
}

// The length of the message the hide run will read, when it can be known beforehand.
std::optional<std::uint64_t> messageLength(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

// A passphrase the user named is also a key of the adaptive layout: had once, before the picture
// is read, and used for both. One that cannot be had stops the run with its reason.
runs::Outcome offerPassphrase(const CommandOptions& options, runs::Questions& ui,
                              runs::ExtractSession& session) {
  if (!options.passphrase && options.passphraseFile.empty()) return runs::Outcome::Done;
  std::optional<envelope::Passphrase> passphrase = ui.askPassphrase(runs::PassphrasePurpose::Open);
  if (!passphrase) return runs::Outcome::Refused;
  session.findWithPassphrase(std::move(*passphrase));
  return runs::Outcome::Done;
}

}  // namespace

namespace {

// An output whose extension names one format while --format asks for another could not be read
// back by its name. Nothing when they agree, or the extension names no picture format.
std::optional<std::string> formatDisagreement(const std::filesystem::path& output,
                                              image::FormatCode named) {
  const image::Codec* byName = image::findCodecByExtension(image::extensionOf(output));
  if (!byName || byName->code == named) return std::nullopt;
  return output.string() + ": the name says " + std::string(byName->name) +
         " but --format asks for " + std::string(image::findCodec(named)->name) +
         "; name the output ." + std::string(image::findCodec(named)->extensions.front());
}

// The envelope hide packs: asked for outright, or implied by a passphrase, several files or a
// folder. Nothing for a message hidden as it is. Standard input is added once it is read.
std::optional<runs::EnvelopeRequest> envelopeRequest(const CommandOptions& options) {
  std::error_code ignored;
  const bool wanted = options.envelope || options.passphrase || !options.passphraseFile.empty() ||
                      options.messages.size() > 1 ||
                      std::filesystem::is_directory(options.messages.front(), ignored);
  if (!wanted) return std::nullopt;
  const bool passphrase = options.passphrase || !options.passphraseFile.empty();
  runs::EnvelopeRequest request{
      {}, passphrase ? runs::EnvelopeLock::Passphrase : runs::EnvelopeLock::KeyPicture};
  for (const std::string& message : options.messages)
    if (message != kStandardStream) request.inputs.emplace_back(message);
  return request;
}

// Standard input into its memory file, once the carrier says how much a message may hold: for
// an envelope, as much as could compress to that.
runs::Outcome readStandardInput(StandardInputFile& input, runs::HideSession& session,
                                runs::Interaction& view, bool envelope) {
  const auto capacity = static_cast<std::uint64_t>(session.capacityBytes());
  const std::uint64_t most = envelope ? capacity * runs::kMostLikelyCompression : capacity;
  if (!input.read(most + 1)) {
    runs::showBox(view, runs::text::kCannotOpenFile, true, input.error(), runs::Severity::Critical,
                  runs::FailureKind::Io);
    return runs::Outcome::Refused;
  }
  if (envelope && input.bytesRead() > most) return session.refuseMessageOfAtLeast(most + 1);
  return runs::Outcome::Done;
}

}  // namespace

int hide(const CommandOptions& options) {
  const std::string& message = options.messages.front();
  TerminalOptions terminal{options.force,
                           options.quiet,
                           options.json,
                           namedFormat(options.format),
                           std::nullopt,
                           nullptr,
                           passphraseSource(options)};
  std::optional<std::string> usageProblem;
  if (terminal.outputFormat == image::FormatCode::Unknown)
    usageProblem = runs::unknownOutputType(options.format);
  else if (terminal.outputFormat)
    usageProblem = formatDisagreement(options.output, *terminal.outputFormat);
  std::optional<runs::EnvelopeRequest> envelope = envelopeRequest(options);
  const auto piped = std::count(options.messages.begin(), options.messages.end(), kStandardStream);
  if (piped > 1) usageProblem = "standard input can be read only once: name it once with -m -";
  // The adaptive layout always stores an envelope: standard input goes into one as a member.
  if (!envelope && piped == 1 && runs::isKeyedLayout(options.layout))
    envelope = runs::EnvelopeRequest{{}, runs::EnvelopeLock::KeyPicture};
  // Its name is all a member has to be restored by.
  if (envelope && piped == 1 && options.storedName.empty())
    usageProblem =
        runs::isKeyedLayout(options.layout)
            ? "standard input in an envelope, which the " +
                  std::string(runs::layoutName(options.layout)) +
                  " layout always stores, needs a name: give it with --name" +
                  (options.layout == runs::Layout::Adaptive ? ", or use --layout classic" : "")
            : "standard input in an envelope needs a name: give it with --name";
  if (usageProblem) return usageFailure(options, *usageProblem);
  const bool fromStandardInput = piped == 1;
  if (fromStandardInput || !options.storedName.empty())
    terminal.storedName = options.storedName;  // standard input and no name: no extension
  StandardInputFile standardInput;

  TerminalView<runs::HideView> view({{FilePurpose::OriginalImage, options.carrier},
                                     {FilePurpose::KeyImage, options.key},
                                     {FilePurpose::MessageFile, message},
                                     {FilePurpose::SaveImage, options.output}},
                                    terminal);
  runs::KeyMaterial key;
  runs::HideSession session(view, key);
  session.useWriting(options.writing);
  session.useLayout(options.layout);
  session.useJpegCosts(options.jpegCosts);
  // --allow-jpeg-source has answered already: the picture need not be read for a JPEG's trace.
  session.refuseJpegSources(!options.allowJpegSource);
  // The adaptive layout packs one message file into an envelope of its own.
  if (envelope) session.packAsEnvelope(*envelope);
  const int code = exitCode(inOrder(
      [&] {
        return options.layout == runs::Layout::Jpeg
                   ? runs::checkJpegOutput(view, options.output, options.key)
                   : runs::checkPictureOutput(view, options.output, options.key);
      },
      [&] { return session.loadOriginalImage(); },
      [&] {
        if (!fromStandardInput) return runs::Outcome::Done;
        const runs::Outcome read =
            readStandardInput(standardInput, session, view, envelope.has_value());
        if (envelope) {
          envelope->named.push_back({standardInput.path(),
                                     std::filesystem::path(options.storedName).filename().string(),
                                     true});
          session.packAsEnvelope(*envelope);
        }
        if (message == kStandardStream) view.answer(FilePurpose::MessageFile, standardInput.path());
        return read;
      },
      [&] { return session.loadKeyImage(); }, [&] { return session.loadMessageFile(); }));
  if (options.json) {
    json report{{"ok", code == kSuccess}};
    if (const auto facts = session.carrierFacts(); facts && code == kSuccess) {
      const auto& hidden = *session.lastHidden();
      report["output"] = hidden.savedAs.string();
      report["format"] = image::findCodec(hidden.layout == runs::Layout::Jpeg
                                              ? image::FormatCode::Jpeg
                                              : *view.saveFormatFor(hidden.savedAs))
                             ->name;
      report["carrier"] = pictureFacts(*facts);
      report["message_length"] = hidden.length;
      report["stored_extension"] = hidden.storedExtension;
      report["sealed"] = hidden.sealed;
      report["layout"] = runs::layoutName(hidden.layout);
      if (hidden.jpegCosts) report["jpeg_costs"] = runs::jpegCostsName(*hidden.jpegCosts);
      if (hidden.envelope)
        report["envelope"] = {{"files", hidden.envelope->files},
                              {"unpacked_bytes", hidden.envelope->unpackedBytes},
                              {"stored_bytes", hidden.length},
                              {"sealed_with", lockName(hidden.envelope->lock)}};
    }
    addFailure(report, view);
    printJson(report);
  }
  return code;
}

int extract(const CommandOptions& options) {
  if (options.output.empty() && !options.list)
    return usageFailure(options, "--output is required (unless --list)");
  const bool toStandardOutput = namesStandardOutput(options.output);
  StandardOutputSink standardOutput(options.quiet || options.json);
  const TerminalOptions terminal{options.force,
                                 options.quiet,
                                 options.json || toStandardOutput || options.list,
                                 std::nullopt,
                                 std::nullopt,
                                 toStandardOutput ? &standardOutput : nullptr,
                                 passphraseSource(options, true)};
  TerminalView<runs::ExtractView> view({{FilePurpose::StegImage, options.picture},
                                        {FilePurpose::KeyImage, options.key},
                                        {FilePurpose::SaveExtracted, options.output},
                                        {FilePurpose::RestoreFolder, options.output}},
                                       terminal);
  runs::KeyMaterial key;
  runs::ExtractSession session(view, key);
  session.ignoreBrokenSeal(options.ignoreSeal);
  session.handleEnvelopes(envelopeHandling(options, terminal.passphrase));
  session.selectMembers(options.members);
  int code = exitCode(inOrder(
      [&] { return offerPassphrase(options, view, session); },
      [&] {
        return toStandardOutput || options.list ? runs::Outcome::Done
                                                : runs::checkExtractedOutput(view, options.output);
      },
      [&] { return session.loadStegImage(); }, [&] { return session.loadKeyImage(); },
      [&] { return options.list ? session.listHiddenFiles() : session.extractMessageFile(); }));
  if (code == kSuccess && options.list && !options.json && !options.quiet)
    printMembers(session.listedFiles());
  if (code == kSuccess && session.sealVerdict() == runs::SealVerdict::Broken)
    code = kWrittenDespiteBrokenSeal;
  if (options.json) {
    json report{{"ok", code == kSuccess}};
    if (code != kFailure) {
      report["output"] = session.extractedPath().string();
      report["stored_extension"] = session.lastRecord()->extension;
      report["stored_length"] = session.lastRecord()->length;
      report["length"] = options.list ? static_cast<std::uint64_t>(session.lastRecord()->length)
                                      : session.writtenBytes();
      report["seal"] = sealName(*session.sealVerdict());
      report["layout"] = runs::layoutName(session.lastRecord()->layout);
      if (const auto lock = session.lastRecord()->envelope) report["envelope"] = lockName(*lock);
      if (options.list) report["files"] = memberList(session.listedFiles());
      if (const auto& restored = session.restored()) {
        report["restored"] = restored->names;
        report["restored_bytes"] = restored->bytes;
      }
    }
    addFailure(report, view);
    // Standard output carries the file itself then.
    printJson(report, toStandardOutput ? std::cerr : std::cout);
  }
  return code;
}

void reportUsageError(std::string_view reason) {
  printJson({{"ok", false},
             {"error", "usage"},
             {"reason", reason},
             {"kind", runs::failureKindName(runs::FailureKind::Usage)}});
}

int keyCheck(const CommandOptions& options) {
  runs::KeyMaterial key;
  const runs::KeyJudgement judgement = runs::judgeKeyPicture(options.key, key);
  // Why the command fails, said on the terminal and in the JSON object; nothing when it does not.
  struct Failure {
    std::string error, reason;
    runs::FailureKind kind;
  };
  std::optional<Failure> failure;
  if (!judgement.picture)
    failure = Failure{std::string(judgement.refusal), options.key + ": " + judgement.loadError,
                      runs::FailureKind::UnreadablePicture};
  else if (!judgement.accepted())
    failure = Failure{std::string(judgement.refusal), options.key + " is refused as a key picture",
                      runs::FailureKind::KeyRefused};
  // The identity is written before anything is said to have succeeded.
  else if (!options.ageIdentityFile.empty()) {
    if (auto refused = runs::writeKeyPictureIdentity(*judgement.picture, options.ageIdentityFile))
      failure = Failure{std::string(refused->text), refused->reason, refused->kind};
  }
  if (failure) std::cerr << failure->error << '\n' << failure->reason << '\n';
  if (options.json) {
    json report{{"ok", !failure},
                {"path", options.key},
                {"accepted", judgement.picture && judgement.accepted()},
                {"reason", ""}};
    if (failure) {
      report["error"] = failure->error;
      report["reason"] = std::string(trimmed(failure->error)) + "\n" + failure->reason;
      report["kind"] = runs::failureKindName(failure->kind);
    }
    if (!failure && !options.ageIdentityFile.empty())
      report["age_identity_file"] = options.ageIdentityFile;
    printJson(report);
  }
  if (failure) return kFailure;
  if (options.quiet || options.json) return kSuccess;
  std::cout << options.key << " is accepted as a key picture\n";
  if (!options.ageIdentityFile.empty())
    std::cout << "wrote its age identity to " << options.ageIdentityFile
              << ": keep it secret, it opens every envelope hidden with this key picture\n";
  return kSuccess;
}

namespace {

// With a key picture: whether the picture holds a file for it, judged by the extract run itself
// up to its save dialog, so that the answer and the exit status are extract's own. Adds what it
// finds to `report` and prints it unless told not to; true when extract would write the file.
bool reportHiddenFile(image::Image picture, const CommandOptions& options, json& report) {
  const TerminalOptions terminal{false,
                                 options.quiet,
                                 options.json,
                                 std::nullopt,
                                 std::nullopt,
                                 nullptr,
                                 passphraseSource(options)};
  TerminalView<runs::ExtractView> view({{FilePurpose::KeyImage, options.key}}, terminal);
  runs::KeyMaterial key;
  runs::ExtractSession session(view, key);
  session.handleEnvelopes(envelopeHandling(options, terminal.passphrase));
  const bool holds =
      inOrder([&] { return offerPassphrase(options, view, session); },
              [&] { return session.adoptStegImage(std::move(picture), options.picture); },
              [&] { return session.loadKeyImage(); },
              [&] { return session.inspectMessageFile(); }) == runs::Outcome::Done;
  const auto& record = session.lastRecord();
  json hidden{{"found", record.has_value()}};
  if (record) {
    hidden["length"] = record->length;
    hidden["stored_extension"] = record->extension;
    hidden["seal"] = sealName(*session.sealVerdict());
    hidden["layout"] = runs::layoutName(record->layout);
  }
  const bool envelope = record && record->envelope;
  const runs::EnvelopeLock lock = envelope ? *record->envelope : runs::EnvelopeLock::Other;
  const bool listed = holds && session.envelopeListed();
  if (envelope) hidden["envelope"] = lockName(lock);
  if (listed) hidden["files"] = memberList(session.listedFiles());
  if (!holds && view.lastFailure()) hidden["reason"] = view.lastFailure()->text;
  report["hidden_file"] = hidden;
  if (!holds) addFailure(report, view);
  if (options.json || options.quiet) return holds;
  if (record)
    std::cout << "hidden file:    " << record->length << " bytes, stored extension \""
              << record->extension << "\", seal " << sealName(*session.sealVerdict()) << ", "
              << runs::layoutName(record->layout) << " layout\n";
  else
    std::cout << "hidden file:    none for this key:"
              << (view.lastFailure() ? view.lastFailure()->text : std::string()) << '\n';
  if (envelope) std::cout << "envelope:       " << lockText(lock) << '\n';
  if (listed) printMembers(session.listedFiles());
  return holds;
}

// The picture `info` and `analyse` describe, read by the rule the extract run reads a picture
// by; or nothing after saying why it cannot be read.
std::optional<image::Image> loadPicture(const CommandOptions& options) {
  const std::filesystem::path& path = options.picture;
  image::LoadResult loaded =
      runs::loadChosenPicture(path, runs::stegFormatForExtension(image::extensionOf(path)));
  if (loaded.image) return std::move(loaded.image);
  std::cerr << path.string() << ": cannot be read: " << loaded.error << '\n';
  if (options.json)
    printJson(failureReport(runs::text::kCannotLoad, runs::reasonAbout(path, loaded.error),
                            runs::FailureKind::UnreadablePicture));
  return std::nullopt;
}

void printFacts(const runs::CarrierFacts& facts) {
  std::cout << "format:         " << facts.format << '\n'
            << "width:          " << facts.width << '\n'
            << "height:         " << facts.height << '\n'
            << "bits per pixel: " << facts.bitsPerPixel << '\n'
            << "grey-scale:     " << (facts.greyScale ? "yes" : "no") << '\n';
  // A JPEG file's pixel layouts are what hide refuses without --allow-jpeg-source.
  const std::string onlyIfAllowed = facts.jpeg ? ", only with --allow-jpeg-source" : "";
  if (!facts.capacity)
    std::cout << "capacity:       none: narrower than " << runs::kNarrowestCarrier
              << " pixels, it cannot hold a message\n";
  else
    std::cout << "capacity:       " << *facts.capacity << " bytes (" << *facts.capacity / 1024
              << "kb); a message file must be shorter" << onlyIfAllowed << "\n";
  std::cout << "adaptive:       " << facts.adaptiveQuietCapacity
            << " bytes quietly (0.1 bits per value), at most " << facts.adaptiveCapacity
            << " bytes (0.4 bits per value), envelope included" << onlyIfAllowed << "\n";
  if (facts.jpeg) std::cout << "                (" << runs::text::kPixelLayoutsOfJpegFile << ")\n";
  if (facts.jpeg)
    std::cout << "jpeg:           " << facts.jpeg->quietCapacity
              << " bytes quietly (0.1 bits per nonzero AC coefficient), at most "
              << facts.jpeg->capacity << " bytes (0.2 bits per nonzero AC coefficient of "
              << facts.jpeg->nonzeroAc
              << "), envelope included, hidden in its coefficients with a .jpg output\n";
}

}  // namespace

int info(const CommandOptions& options) {
  // Without a key a JPEG file's facts need only its coefficients: it is decoded once.
  if (options.key.empty())
    if (const auto facts = runs::describeJpegFile(options.picture)) {
      if (!options.json && !options.quiet) printFacts(*facts);
      json report = pictureFacts(*facts);
      report["ok"] = true;
      if (options.json) printJson(report);
      return kSuccess;
    }
  std::optional<image::Image> loaded = loadPicture(options);
  if (!loaded) return kFailure;
  const runs::CarrierFacts facts = runs::describeCarrier(*loaded, options.picture);
  json report = pictureFacts(facts);
  if (!options.json && !options.quiet) printFacts(facts);
  int code = kSuccess;
  if (!options.key.empty() && !reportHiddenFile(std::move(*loaded), options, report))
    code = kFailure;
  report["ok"] = code == kSuccess;
  if (options.json) printJson(report);
  return code;
}

namespace {

// Says why a command could not go on, and as JSON when asked; returns the exit status.
using RefusalPrinter =
    std::function<int(runs::FailureKind, std::string_view error, std::string_view reason)>;

// A prediction's refusal as the command says it; nothing when the prediction can go on.
std::optional<int> refusedPrediction(analysis::PredictionRefusal refusal,
                                     const RefusalPrinter& refuse) {
  switch (refusal) {
    case analysis::PredictionRefusal::CarrierTooNarrow:
      return refuse(runs::FailureKind::NoCapacity, runs::text::kNotEnoughSpace, {});
    case analysis::PredictionRefusal::PayloadTooLarge:
      return refuse(runs::FailureKind::TooLarge, runs::text::kTooLarge, {});
    case analysis::PredictionRefusal::None:
      break;
  }
  return std::nullopt;
}

// A JPEG file read as such: the classic JPEG attacks on its coefficients, now or after a hide in
// the jpeg layout.
int analyseJpegFile(const CommandOptions& options, const image::JpegCoefficients& photograph,
                    std::optional<std::uint64_t> payload, const RefusalPrinter& refuse) {
  if (options.layoutNamed)
    return usageFailure(options, options.picture +
                                     ": a JPEG file is read in its own coefficients, and a hide "
                                     "into it goes to the jpeg layout: --layout and --embed do "
                                     "not apply");
  if (!payload) {
    const analysis::Report report = analysis::analyseCoefficients(photograph);
    std::cout << (options.json ? analysis::renderJson(report) : analysis::renderText(report));
    return kSuccess;
  }
  if (const auto refused =
          refusedPrediction(analysis::checkJpegPrediction(photograph, *payload), refuse))
    return *refused;
  try {
    const analysis::Prediction prediction =
        analysis::predictJpegHiding(photograph, static_cast<std::uint32_t>(*payload),
                                    analysis::kDefaultSeed, {options.jpegCosts, {}});
    std::cout << (options.json ? analysis::renderJson(prediction)
                               : analysis::renderText(prediction));
  } catch (const std::range_error&) {
    return refuse(runs::FailureKind::TooLarge, runs::text::kTooLarge,
                  runs::reasonAbout(options.picture, runs::text::kJpegCoefficientStuck));
  } catch (const std::bad_alloc&) {
    return refuse(runs::FailureKind::NoMemory, runs::text::kMemoryError, {});
  }
  return kSuccess;
}

}  // namespace

int analyse(const CommandOptions& options) {
  const RefusalPrinter refuse = [&](runs::FailureKind kind, std::string_view error,
                                    std::string_view reason) {
    std::cerr << error << '\n';
    if (!reason.empty()) std::cerr << reason << '\n';
    if (options.json) printJson(failureReport(error, reason, kind));
    return kFailure;
  };

  std::optional<std::uint64_t> payload = options.payload;
  if (!options.message.empty()) {
    payload = messageLength(options.message);
    if (!payload)
      return refuse(runs::FailureKind::Io, runs::text::kCannotOpenFile, options.message);
  }
  if (image::startsLikeJpeg(options.picture)) {
    const image::CoefficientsResult jpeg = image::loadJpegCoefficients(options.picture);
    if (jpeg.coefficients) return analyseJpegFile(options, *jpeg.coefficients, payload, refuse);
  }
  std::optional<image::Image> loaded = loadPicture(options);
  if (!loaded) return kFailure;
  const image::Image& picture = *loaded;
  if (!payload) {
    const analysis::Report report = analysis::analysePicture(picture);
    std::cout << (options.json ? analysis::renderJson(report) : analysis::renderText(report));
    return kSuccess;
  }
  const bool adaptive = options.layout == runs::Layout::Adaptive;
  if (const auto refused =
          refusedPrediction(adaptive ? analysis::checkAdaptivePrediction(picture, *payload)
                                     : analysis::checkPrediction(picture, *payload),
                            refuse))
    return *refused;
  const auto bytes = static_cast<std::uint32_t>(*payload);
  const analysis::Prediction prediction =
      adaptive ? analysis::predictAdaptiveHiding(picture, bytes)
               : analysis::predictAfterHiding(picture, bytes, 1, options.writing);
  std::cout << (options.json ? analysis::renderJson(prediction) : analysis::renderText(prediction));
  return kSuccess;
}

}  // namespace velmoor::cli
