// Answers a run's questions from the command line's arguments and prints what it shows.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "runs/Interaction.h"
#include "runs/Messages.h"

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

  void showMessage(const runs::Message& message) override {
    (message.failure ? std::cerr : std::cout) << message.text << '\n';
  }

  // Only the "please wait" prompts mean anything here; on a terminal they show progress.
  void setStatus(std::string_view text) override {
    if (progress_ &&
        (text == runs::text::kEncryptingPrompt || text == runs::text::kExtractingPrompt))
      std::cerr << text << '\n';
  }

  bool showsPictures() const override { return false; }

  bool mayReplace(const std::filesystem::path& path) override {
    if (!force_) std::cerr << path.string() << " exists; use --force to replace it\n";
    return force_;
  }

 private:
  std::map<runs::FilePurpose, std::filesystem::path> answers_;
  bool force_;
  bool progress_;
};

}  // namespace velmoor::cli
