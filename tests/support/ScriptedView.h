// SPDX-License-Identifier: GPL-3.0-or-later
// Answers a run's file dialogs from a script and records every message and status text, in
// order, so tests can check what a user would have seen.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runs/ExtractSession.h"
#include "runs/HideSession.h"

namespace velmoor::testing {

struct Recorded {
  std::vector<runs::FileDialogRequest> dialogs;
  std::vector<runs::Message> messages;
  std::vector<std::string> statuses;
  // Each long step with the status shown when it began.
  std::vector<std::pair<runs::LongStep, std::string>> longSteps;
  std::vector<std::pair<runs::LongStep, double>> progress;  // every report, in order
  std::vector<std::filesystem::path> keptFiles;
  std::vector<std::string> notes;  // lines only the command line shows

  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.text);
    return t;
  }
};

template <class View>
class Scripted final : public View {
 public:
  // Each file dialog takes the next answer; an empty answer cancels it.
  std::deque<std::optional<std::filesystem::path>> answers;
  Recorded seen;
  bool drawsPictures = true;
  bool replaces = true;
  // The answer to every passphrase question; none declines.
  std::optional<std::string> passphrase;

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& r) override {
    seen.dialogs.push_back(r);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose) override {
    if (!passphrase) return std::nullopt;
    return envelope::Passphrase(*passphrase);
  }
  void showMessage(const runs::Message& m) override { seen.messages.push_back(m); }
  void setStatus(std::string_view text) override { seen.statuses.emplace_back(text); }
  bool showsPictures() const override { return drawsPictures; }
  void longStepBegins(runs::LongStep step) override {
    seen.longSteps.emplace_back(step, seen.statuses.empty() ? "" : seen.statuses.back());
  }
  void progress(runs::LongStep step, double fraction) override {
    seen.progress.emplace_back(step, fraction);
  }
  void note(std::string_view text) override { seen.notes.emplace_back(text); }
  bool replacesExistingFiles() const override { return replaces; }
  void existingFileKept(const std::filesystem::path& path) override {
    seen.keptFiles.push_back(path);
  }
};

using ScriptedHide = Scripted<runs::HideView>;
using ScriptedExtract = Scripted<runs::ExtractView>;

}  // namespace velmoor::testing
