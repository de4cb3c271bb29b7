// Answers a run's questions from the command line's arguments and prints what it shows.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "runs/Interaction.h"

namespace velmoor::cli {

template <class View>
class TerminalView final : public View {
 public:
  TerminalView(std::map<runs::FilePurpose, std::filesystem::path> answers, bool force)
      : answers_(std::move(answers)), force_(force), progress_(::isatty(STDERR_FILENO) == 1) {}

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request) override {
    const auto found = answers_.find(request.purpose);
    if (found == answers_.end()) return std::nullopt;
    if (progress_ && !request.save) std::cerr << "Reading " << found->second.string() << " ...\n";
    return found->second;
  }

  // The run's own text, then on the next line the file concerned and why.
  void showMessage(const runs::Message& message) override {
    std::ostream& out = message.failure ? std::cerr : std::cout;
    out << message.text << '\n';
    if (!message.reason.empty()) out << message.reason << '\n';
  }

  void note(std::string_view text) override { std::cout << text << '\n'; }

  // The status line itself means nothing here.
  void setStatus(std::string_view) override {}

  // On a terminal, a long step shows its prompt as a sign of progress.
  void longStepBegins(runs::LongStep step) override {
    if (progress_) std::cerr << runs::longStepPrompt(step) << '\n';
  }

  bool showsPictures() const override { return false; }

  bool replacesExistingFiles() const override { return force_; }

  void existingFileKept(const std::filesystem::path& path) override {
    std::cerr << path.string() << " exists; use --force to replace it\n";
  }

 private:
  std::map<runs::FilePurpose, std::filesystem::path> answers_;
  bool force_;
  bool progress_;
};

}  // namespace velmoor::cli
