#include "cli/Commands.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "analysis/Detectability.h"
#include "analysis/ReportRendering.h"
#include "carrier/CarrierLayout.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalView.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"
#include "keying/KeyMaterial.h"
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

std::string_view sealName(carrier::SealVerdict verdict) {
  switch (verdict) {
    case carrier::SealVerdict::Verified:
      return "verified";
    case carrier::SealVerdict::Broken:
      return "broken";
    case carrier::SealVerdict::Absent:
      return "absent";
  }
  return "absent";
}

json pictureFacts(const image::Image& picture) {
  const std::int32_t capacity = picture.width() < carrier::kMinimumCarrierWidth
                                    ? 0
                                    : carrier::ComputeCapacity(picture.width(), picture.height());
  return {{"format", image::findCodec(picture.sourceFormat())->name},
          {"width", picture.width()},
          {"height", picture.height()},
          {"bits_per_pixel", picture.bitsPerPixel()},
          {"grey_scale", picture.isGrayScale()},
          {"capacity_bytes", capacity}};
}

void printJson(const json& object) { std::cout << object.dump(2) << '\n'; }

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

// After the capacity line: how the classic RS test would read this payload in this carrier.
void printPredictedReading(const image::Image& carrier, std::optional<std::uint64_t> payload) {
  if (!payload || analysis::checkPrediction(carrier, *payload) != analysis::PredictionRefusal::None)
    return;
  std::cout << analysis::renderHideRunLine(
                   analysis::simulateHiding(carrier, static_cast<std::uint32_t>(*payload)))
            << '\n';
}

}  // namespace

int hide(const CommandOptions& options) {
  TerminalOptions terminal{options.force, options.quiet, options.json, namedFormat(options.format),
                           std::nullopt,  nullptr};
  if (terminal.outputFormat == image::FormatCode::Unknown) {
    std::cerr << "unknown output type \"" << options.format
              << "\"; use png, bmp, tif, tga, gif, pcx, jp2, jpc, pnm or ras\n";
    return kUsage;
  }
  std::filesystem::path messagePath = options.message;
  StandardInputFile standardInput;
  if (options.message == kStandardStream) {
    if (!standardInput.read()) {
      std::cerr << runs::text::kCannotOpenFile << '\n' << standardInput.error() << '\n';
      return kFailure;
    }
    messagePath = standardInput.path();
    terminal.storedName = options.storedName;  // no name: no extension
  } else if (!options.storedName.empty()) {
    terminal.storedName = options.storedName;
  }

  TerminalView<runs::HideView> view({{FilePurpose::OriginalImage, options.carrier},
                                     {FilePurpose::KeyImage, options.key},
                                     {FilePurpose::MessageFile, messagePath},
                                     {FilePurpose::SaveImage, options.output}},
                                    terminal);
  keying::KeyMaterial key;
  runs::HideSession session(view, key);
  const int code = exitCode(
      inOrder([&] { return runs::checkPictureOutput(view, options.output); },
              [&] { return session.loadOriginalImage(); },
              [&] {
                if (!options.quiet && !options.json)
                  printPredictedReading(*session.carrierImage(), messageLength(messagePath));
                return runs::Outcome::Done;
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
    }
    printJson(report);
  }
  return code;
}

int extract(const CommandOptions& options) {
  StandardOutputSink standardOutput;
  const bool toStandardOutput = namesStandardOutput(options.output);
  const TerminalOptions terminal{
      options.force, options.quiet, options.json || toStandardOutput,
      std::nullopt,  std::nullopt,  toStandardOutput ? &standardOutput : nullptr};
  TerminalView<runs::ExtractView> view({{FilePurpose::StegImage, options.picture},
                                        {FilePurpose::KeyImage, options.key},
                                        {FilePurpose::SaveExtracted, options.output}},
                                       terminal);
  keying::KeyMaterial key;
  runs::ExtractSession session(view, key);
  session.ignoreBrokenSeal(options.ignoreSeal);
  int code = exitCode(inOrder(
      [&] {
        return toStandardOutput ? runs::Outcome::Done
                                : runs::checkExtractedOutput(view, options.output);
      },
      [&] { return session.loadStegImage(); }, [&] { return session.loadKeyImage(); },
      [&] { return session.extractMessageFile(); }));
  if (code == kSuccess && session.sealVerdict() == carrier::SealVerdict::Broken)
    code = kWrittenDespiteBrokenSeal;
  if (options.json && !toStandardOutput) {
    json report{{"ok", code == kSuccess}};
    if (code != kFailure) {
      report["output"] = session.extractedPath().string();
      report["stored_extension"] = session.lastRecord()->extension;
      report["length"] = session.lastRecord()->length;
      report["seal"] = sealName(*session.sealVerdict());
    }
    printJson(report);
  }
  return code;
}

int keyCheck(const CommandOptions& options) {
  keying::KeyMaterial key;
  const runs::KeyJudgement judgement = runs::judgeKeyPicture(options.key, key);
  std::string reason;
  if (!judgement.picture)
    reason = judgement.loadError;
  else if (!judgement.accepted())
    reason = std::string(judgement.refusal);
  if (options.json)
    printJson({{"path", options.key}, {"accepted", reason.empty()}, {"reason", reason}});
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
  return kSuccess;
}

namespace {

// With a key picture: whether the picture holds a file for it. Adds what it finds to `report`
// and prints it unless told not to; true when a file is there.
bool reportHiddenFile(const image::Image& picture, const CommandOptions& options, json& report) {
  keying::KeyMaterial key;
  const runs::KeyJudgement judgement = runs::judgeKeyPicture(options.key, key);
  if (!judgement.accepted()) {
    std::cerr << options.key << ": "
              << (judgement.picture ? std::string(judgement.refusal) : judgement.loadError) << '\n';
    return false;
  }
  const auto found = runs::lookForHiddenFile(picture, *judgement.picture, key);
  const auto* record = std::get_if<runs::HiddenRecord>(&found);
  json hidden{{"found", record != nullptr}};
  if (record) {
    hidden["length"] = record->length;
    hidden["stored_extension"] = record->extension;
    hidden["seal"] = sealName(record->seal);
  } else {
    hidden["reason"] = runs::problemMessage(std::get<runs::HiddenRecordProblem>(found));
  }
  report["hidden_file"] = hidden;
  if (options.json || options.quiet) return record;
  if (!record) {
    std::cout << "hidden file:    none for this key:" << hidden["reason"].get<std::string>()
              << '\n';
    return false;
  }
  std::cout << "hidden file:    " << record->length << " bytes, stored extension \""
            << record->extension << "\", seal " << sealName(record->seal) << '\n';
  return true;
}

// The picture `info` and `analyse` describe, or nothing after saying why it cannot be read.
std::optional<image::Image> loadPicture(const std::string& path) {
  image::LoadResult loaded =
      image::loadImage(path, image::formatOfOwnExtension(image::extensionOf(path)));
  if (!loaded.image) std::cerr << path << ": cannot be read: " << loaded.error << '\n';
  return std::move(loaded.image);
}

}  // namespace

int info(const CommandOptions& options) {
  std::optional<image::Image> loaded = loadPicture(options.picture);
  if (!loaded) return kFailure;
  image::Image& picture = *loaded;
  json report = pictureFacts(picture);
  if (!options.json && !options.quiet) {
    std::cout << "format:         " << report["format"].get<std::string>() << '\n'
              << "width:          " << picture.width() << '\n'
              << "height:         " << picture.height() << '\n'
              << "bits per pixel: " << picture.bitsPerPixel() << '\n'
              << "grey-scale:     " << (picture.isGrayScale() ? "yes" : "no") << '\n';
    const std::int32_t capacity = report["capacity_bytes"];
    if (picture.width() < carrier::kMinimumCarrierWidth)
      std::cout << "capacity:       none: narrower than 90 pixels, it cannot hold a message\n";
    else
      std::cout << "capacity:       " << capacity << " bytes (" << capacity / 1024 << "kb); "
                << "a message file must be shorter\n";
  }
  int code = kSuccess;
  if (!options.key.empty()) {
    // Read as the extract run reads a picture holding a file.
    if (!picture.isGrayScale()) picture.promoteToTruecolour();
    const bool holds = picture.width() >= carrier::kMinimumCarrierWidth &&
                       reportHiddenFile(picture, options, report);
    if (!holds && !report.contains("hidden_file"))
      report["hidden_file"] = {{"found", false}, {"reason", runs::text::kNoHiddenMessage}};
    if (!holds) code = kFailure;
  }
  if (options.json) printJson(report);
  return code;
}

int analyse(const CommandOptions& options) {
  std::optional<image::Image> loaded = loadPicture(options.picture);
  if (!loaded) return kFailure;
  image::Image& picture = *loaded;
  if (!picture.isGrayScale()) picture.promoteToTruecolour();

  std::optional<std::uint64_t> payload = options.payload;
  if (!options.message.empty()) {
    payload = messageLength(options.message);
    if (!payload) {
      std::cerr << runs::text::kCannotOpenFile << '\n' << options.message << '\n';
      return kFailure;
    }
  }
  if (!payload) {
    const analysis::Report report = analysis::analysePicture(picture);
    std::cout << (options.json ? analysis::renderJson(report) : analysis::renderText(report));
    return kSuccess;
  }
  switch (analysis::checkPrediction(picture, *payload)) {
    case analysis::PredictionRefusal::CarrierTooNarrow:
      std::cerr << runs::text::kNotEnoughSpace << '\n';
      return kFailure;
    case analysis::PredictionRefusal::PayloadTooLarge:
      std::cerr << runs::text::kTooLarge << '\n';
      return kFailure;
    case analysis::PredictionRefusal::None:
      break;
  }
  const analysis::Prediction prediction =
      analysis::predictAfterHiding(picture, static_cast<std::uint32_t>(*payload));
  std::cout << (options.json ? analysis::renderJson(prediction) : analysis::renderText(prediction));
  return kSuccess;
}

}  // namespace velmoor::cli
