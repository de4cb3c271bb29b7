// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the windows' file dialogs and passphrase questions from a script and records every
// message box, with the status line as it read when the box opened, and every document handed to
// the viewer.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/DialogServices.h"
#include "ui/WorkDialog.h"

namespace velmoor::testing {

struct SeenMessage {
  runs::MessageStyle style;
  QString text;
  QString status;  // the parent dialog's status line at that moment
  bool failure = true;
  runs::Severity severity = runs::Severity::Warning;
  // As the real box shows them: under the text, and in the title bar.
  QString informative;
  QString caption;
  bool offersFolder = false;  // the box has a button that opens the folder it names
};

class ScriptedServices final : public ui::DialogServices {
 public:
  // Each file dialog takes the next answer; an empty answer or none left cancels it.
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<runs::FileDialogRequest> dialogs;
  // Each question about a JPEG file takes the next answer; none left says no. The warnings
  // shown go to `questions` with the yes/no ones.
  std::deque<runs::JpegSourceAnswer> jpegFileAnswers;
  std::vector<SeenMessage> messages;
  QStringList statusAtDialogs;  // the parent dialog's status line when each file dialog opened
  // What each file dialog offered and what it would complete a name with; the requests' own
  // views of these end with the call.
  QStringList offeredNames;
  QStringList storedExtensions;
  std::vector<QUrl> opened;
  // Set: the viewer gives up on every document, a moment later, with this reason.
  std::optional<QString> viewerFailure;
  // Each passphrase question takes the next answer; an empty answer or none left cancels it.
  std::deque<std::optional<std::string>> passphrases;
  std::vector<runs::PassphrasePurpose> passphrasePurposes;
  // Each yes/no question takes the next answer; none left says no. Asked: the warnings shown.
  std::deque<bool> goOnAnswers;
  std::vector<SeenMessage> questions;
  // Each choice of files to hide together takes the next answer; none left cancels it.
  std::deque<std::vector<std::filesystem::path>> filesToHide;
  std::vector<bool> filesToHideFolder;  // whether each such choice was of a folder

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request,
                                                  QWidget* parent) override {
    dialogs.push_back(request);
    statusAtDialogs << statusOf(parent);
    offeredNames << QString::fromUtf8(request.initialName.data(),
                                      static_cast<qsizetype>(request.initialName.size()));
    storedExtensions << QString::fromUtf8(request.storedExtension.data(),
                                          static_cast<qsizetype>(request.storedExtension.size()));
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Set: every box that offers to open a folder is answered with that button.
  bool openFolders = false;
  // The reason each passphrase question asked again showed.
  QStringList passphraseRefusals;

  bool showMessage(const runs::Message& message, QWidget* parent) override {
    const auto box = ui::messageBox(message, parent);
    const bool offersFolder =
        box->findChild<QAbstractButton*>(QString::fromLatin1(ui::kOpenFolderButton)) != nullptr;
    messages.push_back({message.style, box->text(), statusOf(parent), message.failure,
                        message.severity, box->informativeText(), box->windowTitle(),
                        offersFolder});
    return offersFolder && openFolders;
  }
  std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose purpose,
                                                    QWidget*) override {
    passphrasePurposes.push_back(purpose);
    if (passphrases.empty() || !passphrases.front()) {
      if (!passphrases.empty()) passphrases.pop_front();
      return std::nullopt;
    }
    envelope::Passphrase answer(*passphrases.front());
    passphrases.pop_front();
    return answer;
  }
  bool askGoOn(const runs::Message& warning, std::string_view question, QWidget* parent) override {
    const auto box = ui::goOnBox(warning, question, parent);
    questions.push_back({warning.style, box->text(), statusOf(parent), warning.failure,
                         warning.severity, box->informativeText(), box->windowTitle()});
    if (goOnAnswers.empty()) return false;
    const bool answer = goOnAnswers.front();
    goOnAnswers.pop_front();
    return answer;
  }
  runs::JpegSourceAnswer askJpegFile(const runs::Message& warning, QWidget* parent) override {
    const auto box = ui::jpegFileBox(warning, parent);
    questions.push_back({warning.style, box->text(), statusOf(parent), warning.failure,
                         warning.severity, box->informativeText(), box->windowTitle()});
    if (jpegFileAnswers.empty()) return runs::JpegSourceAnswer::No;
    const runs::JpegSourceAnswer answer = jpegFileAnswers.front();
    jpegFileAnswers.pop_front();
    return answer;
  }
  std::vector<std::filesystem::path> chooseFilesToHide(bool folder, QWidget*) override {
    filesToHideFolder.push_back(folder);
    if (filesToHide.empty()) return {};
    auto answer = filesToHide.front();
    filesToHide.pop_front();
    return answer;
  }
  std::optional<envelope::Passphrase> askPassphraseAgain(runs::PassphrasePurpose purpose,
                                                         const QString& why,
                                                         QWidget* parent) override {
    passphraseRefusals << why;
    return askPassphrase(purpose, parent);
  }
  void openDocument(const QUrl& url, QObject* context,
                    std::function<void(const QString&)> failed) override {
    opened.push_back(url);
    if (viewerFailure)
      QTimer::singleShot(0, context, [failed, reason = *viewerFailure] { failed(reason); });
  }

  QStringList texts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
  }
  QStringList titles() const {
    QStringList out;
    for (const auto& d : dialogs)
      out << QString::fromUtf8(d.title.data(), static_cast<qsizetype>(d.title.size()));
    return out;
  }

 private:
  static QString statusOf(QWidget* parent) {
    const auto* dialog = qobject_cast<const ui::WorkDialog*>(parent);
    return dialog ? dialog->statusText() : QString();
  }
};

}  // namespace velmoor::testing
