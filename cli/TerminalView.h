// SPDX-License-Identifier: GPL-3.0-or-later
// Answers a run's questions from the command line's arguments and prints what it shows.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/Passphrase.h"
#include "cli/ProgressLine.h"
#include "image/FormatRegistry.h"
#include "runs/Interaction.h"
#include "runs/Messages.h"

namespace velmoor::cli {

// How the command prints and writes, as its options ask.
struct TerminalOptions {
  bool force = false;                // an existing output may be replaced
  bool quiet = false;                // nothing on success; failures still say what and why
  bool standardOutputTaken = false;  // standard output carries data (a file or JSON) only
  std::optional<image::FormatCode> outputFormat;    // --format, else the output's extension
  std::optional<std::filesystem::path> storedName;  // the name whose extension hide stores
  runs::ExtractedFileSink* extractedFileSink = nullptr;
  PassphraseSource passphrase;   // where a passphrase comes from, when one is needed
};

template <class View>
class TerminalView final : public View {
 public:
  TerminalView(std::map<runs::FilePurpose, std::filesystem::path> answers, TerminalOptions options)
      : answers_(std::move(answers)),
        options_(options),
        progress_(!options.quiet && ::isatty(STDERR_FILENO) == 1),
        progressLine_(std::cerr, progress_) {}

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request) override {
    const auto found = answers_.find(request.purpose);
    if (found == answers_.end()) return std::nullopt;
    progressLine_.clear();
    if (progress_ && !request.save) std::cerr << "Reading " << found->second.string() << " ...\n";
    return found->second;
  }

  // Answers a question whose answer was not known when the view was made (standard input's copy).
  void answer(runs::FilePurpose purpose, std::filesystem::path path) {
    answers_[purpose] = std::move(path);
  }

  // The run's own text, then on the next line the file concerned and why. A run's closing box
  // after its cause was shown says nothing new, and is left out.
  void showMessage(const runs::Message& message) override {
    progressLine_.clear();
    if (!message.failure) return inform(message.text);
    lastFailure_ = message;
    if (message.closesFailure && cause_) return;
    // The run's "none was given" after this front end has said why it had none.
    if (message.kind == runs::FailureKind::NoPassphrase && passphraseFailed_) return;
    if (!cause_) cause_ = message;
    for (const std::string& line : failureLines(message)) std::cerr << line << '\n';
  }

  // What the terminal shows for a failure: the run's text, why, and what to do about it.
  std::vector<std::string> failureLines(const runs::Message& message) const {
    std::vector<std::string> lines{message.text};
    if (!message.reason.empty()) lines.push_back(message.reason);
    if (message.kind == runs::FailureKind::Exists && !options_.force)
      lines.emplace_back("use --force to replace existing files");
    return lines;
  }

  void note(std::string_view text) override {
    progressLine_.clear();
    inform(text);
  }

  bool showsNotes() const override { return !options_.quiet && !options_.standardOutputTaken; }

  // The status line itself means nothing here.
  void setStatus(std::string_view) override {}

  // On a terminal, a long step shows its prompt as a sign of progress.
  void longStepBegins(runs::LongStep step) override {
    progressLine_.clear();
    if (progress_) std::cerr << runs::longStepPrompt(step) << '\n';
  }

  void progress(runs::LongStep step, double fraction) override {
    progressLine_.show(runs::longStepName(step), fraction);
  }

  bool showsPictures() const override { return false; }

  bool replacesExistingFiles() const override { return options_.force; }
  bool replacesRestoredFiles() const override { return options_.force; }

  // Any case and the usual aliases (T.PNG, t.tiff, t.ppm), or the format named with --format.
  std::optional<image::FormatCode> saveFormatFor(
      const std::filesystem::path& target) const override {
    if (options_.outputFormat) return options_.outputFormat;
    const image::Codec* codec = image::findCodecByExtension(image::extensionOf(target));
    if (!codec || !codec->canEncode) return std::nullopt;
    return codec->code;
  }

  std::filesystem::path storedNameFor(const std::filesystem::path& messageFile) const override {
    return options_.storedName.value_or(messageFile);
  }

  // A passphrase that cannot be had is a failure of its own, with the command line's headline.
  std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose purpose) override {
    progressLine_.clear();
    PassphraseProblem problem;
    std::optional<envelope::Passphrase> passphrase = options_.passphrase.get(purpose, problem);
    if (!passphrase) {
      showMessage({runs::MessageStyle::PlainNotice, std::string(runs::text::kPassphraseUnavailable),
                   true, problem.reason, runs::Severity::Warning, problem.kind});
      passphraseFailed_ = true;
    }
    return passphrase;
  }

  runs::ExtractedFileSink* extractedFileSink() override { return options_.extractedFileSink; }

  // The last failure the run reported, and the first, which says why the run stopped: for the
  // JSON object that ends the command.
  const std::optional<runs::Message>& lastFailure() const { return lastFailure_; }
  const std::optional<runs::Message>& cause() const { return cause_; }

 private:
  // Success notices and notes: standard error when standard output carries data.
  void inform(std::string_view text) {
    if (options_.quiet) return;
    (options_.standardOutputTaken ? std::cerr : std::cout) << text << '\n';
  }

  std::map<runs::FilePurpose, std::filesystem::path> answers_;
  TerminalOptions options_;
  bool progress_;
  ProgressLine progressLine_;
  std::optional<runs::Message> lastFailure_;
  std::optional<runs::Message> cause_;
  bool passphraseFailed_ = false;
};

}  // namespace velmoor::cli
