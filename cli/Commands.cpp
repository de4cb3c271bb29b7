// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "analysis/Detectability.h"
#include "analysis/ReportRendering.h"
#include "cli/Passphrase.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalView.h"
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
// extraction the terminal whenever an envelope needs one.
PassphraseSource passphraseSource(const CommandOptions& options, bool terminalWhenNeeded = false) {
  if (!options.passphraseFile.empty()) return PassphraseSource::file(options.passphraseFile);
  if (options.passphrase || terminalWhenNeeded) return PassphraseSource::terminal();
  return {};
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

// One line a member: size, time and name, a folder's with a '/' after it.
void printMembers(const std::vector<envelope::ArchiveMember>& members, std::ostream& out) {
  for (const auto& member : members) {
    const bool folder = member.kind == envelope::ArchiveMember::Kind::Folder;
    out << std::setw(12) << member.size << "  " << utcTime(member.modifiedSeconds) << "  "
        << member.name << (folder ? "/" : "") << '\n';
  }
}

json pictureFacts(const image::Image& picture) {
  const runs::CarrierFacts facts = runs::describeCarrier(picture);
  return {{"format", facts.format},        {"width", facts.width},
          {"height", facts.height},        {"bits_per_pixel", facts.bitsPerPixel},
          {"grey_scale", facts.greyScale}, {"capacity_bytes", facts.capacity.value_or(0)}};
}

// Total on every path: bytes that are not UTF-8 (a file name, an extension read from a damaged
// picture) become U+FFFD instead of ending the program after its work is done.
void printJson(const json& object, std::ostream& out = std::cout) {
  out << object.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

// A failed command's object: what went wrong, in the run's words, and why.
json failureReport(std::string_view error, std::string_view reason = {}) {
  json report{{"ok", false}, {"error", error}};
  if (!reason.empty()) report["reason"] = reason;
  return report;
}

template <class View>
void addFailure(json& report, const View& view) {
  if (const auto& failure = view.lastFailure()) {
    report["error"] = failure->text;
    if (!failure->reason.empty()) report["reason"] = failure->reason;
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
// folder. Nothing for a message hidden as it is.
std::optional<runs::EnvelopeRequest> envelopeRequest(const CommandOptions& options) {
  std::error_code ignored;
  const bool wanted = options.envelope || options.passphrase || !options.passphraseFile.empty() ||
                      options.messages.size() > 1 ||
                      std::filesystem::is_directory(options.messages.front(), ignored);
  if (!wanted) return std::nullopt;
  const bool passphrase = options.passphrase || !options.passphraseFile.empty();
  return runs::EnvelopeRequest{
      {options.messages.begin(), options.messages.end()},
      passphrase ? runs::EnvelopeLock::Passphrase : runs::EnvelopeLock::KeyPicture};
}

// Standard input into its memory file, once the carrier says how much a message may hold.
runs::Outcome readStandardInput(StandardInputFile& input, const runs::HideSession& session,
                                runs::Interaction& view) {
  if (input.read(static_cast<std::uint64_t>(session.capacityBytes()) + 1))
    return runs::Outcome::Done;
  runs::showBox(view, runs::text::kCannotOpenFile, true, input.error());
  return runs::Outcome::Refused;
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
  const std::optional<runs::EnvelopeRequest> envelope = envelopeRequest(options);
  if (envelope && std::count(options.messages.begin(), options.messages.end(), kStandardStream))
    usageProblem = "standard input cannot go into an envelope: name files or folders with -m";
  if (usageProblem) {
    std::cerr << *usageProblem << '\n';
    if (options.json) printJson(failureReport("usage", *usageProblem));
    return kUsage;
  }
  const bool fromStandardInput = message == kStandardStream;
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
  session.refuseJpegSources(!options.allowJpegSource);
  if (envelope) session.packAsEnvelope(*envelope);
  const int code = exitCode(
      inOrder([&] { return runs::checkPictureOutput(view, options.output, options.key); },
              [&] { return session.loadOriginalImage(); },
              [&] {
                if (!fromStandardInput) return runs::Outcome::Done;
                const runs::Outcome read = readStandardInput(standardInput, session, view);
                view.answer(FilePurpose::MessageFile, standardInput.path());
                return read;
              },
              [&] { return session.loadKeyImage(); }, [&] { return session.loadMessageFile(); }));
  if (options.json) {
    json report{{"ok", code == kSuccess}};
    if (const image::Image* carrier = session.carrierImage(); carrier && code == kSuccess) {
      const auto& hidden = *session.lastHidden();
      report["output"] = hidden.savedAs.string();
      report["format"] = image::findCodec(*view.saveFormatFor(hidden.savedAs))->name;
      report["carrier"] = pictureFacts(*carrier);
      report["message_length"] = hidden.length;
      report["stored_extension"] = hidden.storedExtension;
      report["sealed"] = hidden.sealed;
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
  if (options.output.empty() && !options.list) {
    const std::string problem = "--output is required (unless --list)";
    std::cerr << problem << '\n';
    if (options.json) printJson(failureReport("usage", problem));
    return kUsage;
  }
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
  session.handleEnvelopes(options.raw ? runs::EnvelopeHandling::Raw : runs::EnvelopeHandling::Open);
  int code = exitCode(inOrder(
      [&] {
        return toStandardOutput || options.list ? runs::Outcome::Done
                                                : runs::checkExtractedOutput(view, options.output);
      },
      [&] { return session.loadStegImage(); }, [&] { return session.loadKeyImage(); },
      [&] { return options.list ? session.listHiddenFiles() : session.extractMessageFile(); }));
  if (code == kSuccess && options.list && !options.json && !options.quiet)
    printMembers(session.listedFiles(), std::cout);
  if (code == kSuccess && session.sealVerdict() == runs::SealVerdict::Broken)
    code = kWrittenDespiteBrokenSeal;
  if (options.json) {
    json report{{"ok", code == kSuccess}};
    if (code != kFailure) {
      report["output"] = session.extractedPath().string();
      report["stored_extension"] = session.lastRecord()->extension;
      report["length"] = session.lastRecord()->length;
      report["seal"] = sealName(*session.sealVerdict());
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

void reportUsageError(std::string_view reason) { printJson(failureReport("usage", reason)); }

int keyCheck(const CommandOptions& options) {
  runs::KeyMaterial key;
  const runs::KeyJudgement judgement = runs::judgeKeyPicture(options.key, key);
  std::string reason;
  if (!judgement.picture)
    reason = judgement.loadError;
  else if (!judgement.accepted())
    reason = std::string(judgement.refusal);
  if (options.json)
    printJson({{"ok", reason.empty()},
               {"path", options.key},
               {"accepted", reason.empty()},
               {"reason", reason}});
  if (!judgement.picture) {
    std::cerr << options.key << ": " << reason << '\n';
    return kFailure;
  }
  if (!reason.empty()) {
    std::cerr << options.key << " is refused as a key picture:" << reason << '\n';
    return kFailure;
  }
  if (!options.quiet && !options.json)
    std::cout << options.key << " is accepted as a key picture\n";
  if (!options.ageIdentityFile.empty()) {
    if (const auto failed =
            runs::writeKeyPictureIdentity(*judgement.picture, options.ageIdentityFile)) {
      std::cerr << *failed << '\n';
      return kFailure;
    }
    if (!options.quiet && !options.json)
      std::cout << "wrote its age identity to " << options.ageIdentityFile
                << ": keep it secret, it opens every envelope hidden with this key picture\n";
  }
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
  const bool holds =
      inOrder([&] { return session.adoptStegImage(std::move(picture), options.picture); },
              [&] { return session.loadKeyImage(); },
              [&] { return session.inspectMessageFile(); }) == runs::Outcome::Done;
  const auto& record = session.lastRecord();
  json hidden{{"found", record.has_value()}};
  if (record) {
    hidden["length"] = record->length;
    hidden["stored_extension"] = record->extension;
    hidden["seal"] = sealName(*session.sealVerdict());
  }
  const bool envelope = record && record->envelope;
  const runs::EnvelopeLock lock = envelope ? *record->envelope : runs::EnvelopeLock::Other;
  // Listing needs no passphrase for the key picture's envelope, and one for the others.
  const bool listed = holds && envelope &&
                      (lock == runs::EnvelopeLock::KeyPicture ||
                       passphraseSource(options).kind() != PassphraseSource::Kind::None) &&
                      session.listHiddenFiles() == runs::Outcome::Done;
  if (envelope) hidden["envelope"] = lockName(lock);
  if (listed) hidden["files"] = memberList(session.listedFiles());
  if (!holds && view.lastFailure()) hidden["reason"] = view.lastFailure()->text;
  report["hidden_file"] = hidden;
  if (options.json || options.quiet) return holds;
  if (record)
    std::cout << "hidden file:    " << record->length << " bytes, stored extension \""
              << record->extension << "\", seal " << sealName(*session.sealVerdict()) << '\n';
  else
    std::cout << "hidden file:    none for this key:"
              << (view.lastFailure() ? view.lastFailure()->text : std::string()) << '\n';
  if (envelope)
    std::cout << "envelope:       "
              << (lock == runs::EnvelopeLock::Passphrase ? "envelope, passphrase" : "envelope")
              << '\n';
  if (listed) printMembers(session.listedFiles(), std::cout);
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
    printJson(failureReport(runs::text::kCannotLoad, runs::reasonAbout(path, loaded.error)));
  return std::nullopt;
}

void printFacts(const runs::CarrierFacts& facts) {
  std::cout << "format:         " << facts.format << '\n'
            << "width:          " << facts.width << '\n'
            << "height:         " << facts.height << '\n'
            << "bits per pixel: " << facts.bitsPerPixel << '\n'
            << "grey-scale:     " << (facts.greyScale ? "yes" : "no") << '\n';
  if (!facts.capacity)
    std::cout << "capacity:       none: narrower than " << runs::kNarrowestCarrier
              << " pixels, it cannot hold a message\n";
  else
    std::cout << "capacity:       " << *facts.capacity << " bytes (" << *facts.capacity / 1024
              << "kb); a message file must be shorter\n";
}

}  // namespace

int info(const CommandOptions& options) {
  std::optional<image::Image> loaded = loadPicture(options);
  if (!loaded) return kFailure;
  json report = pictureFacts(*loaded);
  if (!options.json && !options.quiet) printFacts(runs::describeCarrier(*loaded));
  int code = kSuccess;
  if (!options.key.empty() && !reportHiddenFile(std::move(*loaded), options, report))
    code = kFailure;
  report["ok"] = code == kSuccess;
  if (options.json) printJson(report);
  return code;
}

int analyse(const CommandOptions& options) {
  std::optional<image::Image> loaded = loadPicture(options);
  if (!loaded) return kFailure;
  const image::Image& picture = *loaded;
  const auto refuse = [&](std::string_view error, std::string_view reason = {}) {
    std::cerr << error << '\n';
    if (!reason.empty()) std::cerr << reason << '\n';
    if (options.json) printJson(failureReport(error, reason));
    return kFailure;
  };

  std::optional<std::uint64_t> payload = options.payload;
  if (!options.message.empty()) {
    payload = messageLength(options.message);
    if (!payload) return refuse(runs::text::kCannotOpenFile, options.message);
  }
  if (!payload) {
    const analysis::Report report = analysis::analysePicture(picture);
    std::cout << (options.json ? analysis::renderJson(report) : analysis::renderText(report));
    return kSuccess;
  }
  switch (analysis::checkPrediction(picture, *payload)) {
    case analysis::PredictionRefusal::CarrierTooNarrow:
      return refuse(runs::text::kNotEnoughSpace);
    case analysis::PredictionRefusal::PayloadTooLarge:
      return refuse(runs::text::kTooLarge);
    case analysis::PredictionRefusal::None:
      break;
  }
  const analysis::Prediction prediction = analysis::predictAfterHiding(
      picture, static_cast<std::uint32_t>(*payload), 1, options.writing);
  std::cout << (options.json ? analysis::renderJson(prediction) : analysis::renderText(prediction));
  return kSuccess;
}

}  // namespace velmoor::cli
