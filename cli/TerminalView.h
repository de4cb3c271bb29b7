// Answers a run's questions from the command line's arguments and prints what it shows.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "cli/ProgressLine.h"
#include "runs/Interaction.h"

namespace velmoor::cli {

template <class View>
class TerminalView final : public View {
 public:
  // `showProgress`: whether stderr shows what a long run is doing; by default only on a terminal.
  TerminalView(std::map<runs::FilePurpose, std::filesystem::path> answers, bool force,
               bool showProgress = ::isatty(STDERR_FILENO) == 1)
      : answers_(std::move(answers)),
        force_(force),
        progress_(showProgress),
        progressLine_(std::cerr, showProgress) {}

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request) override {
    const auto found = answers_.find(request.purpose);
    if (found == answers_.end()) return std::nullopt;
    progressLine_.clear();
    if (progress_ && !request.save) std::cerr << "Reading " << found->second.string() << " ...\n";
    return found->second;
  }

  void showMessage(const runs::Message& message) override {
    progressLine_.clear();
    (message.failure ? std::cerr : std::cout) << message.text << '\n';
  }

  void note(std::string_view text) override {
    progressLine_.clear();
    std::cout << text << '\n';
  }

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

  bool replacesExistingFiles() const override { return force_; }

  void existingFileKept(const std::filesystem::path& path) override {
    progressLine_.clear();
    std::cerr << path.string() << " exists; use --force to replace it\n";
  }

 private:
  std::map<runs::FilePurpose, std::filesystem::path> answers_;
  bool force_;
  bool progress_;
  ProgressLine progressLine_;
};

}  // namespace velmoor::cli
