// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the windows ask the user for files and passphrases, show message boxes and open
// documents, so that tests can answer in place of the user.
#pragma once

#include <QMap>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "runs/Interaction.h"
#include "runs/Layout.h"
#include "ui/RememberedFolders.h"

class QFileDialog;
class QMessageBox;
class QObject;
class QUrl;
class QWidget;

namespace velmoor::ui {

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  // The chosen file's full path, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request,
                                                          QWidget* parent) = 0;
  // Shows the box and waits; true when the user took its offer to open the folder it names
  // (a success notice's `folder`) rather than OK.
  virtual bool showMessage(const runs::Message& message, QWidget* parent) = 0;
  // The passphrase the user typed, or nothing when the user cancelled.
  virtual std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose purpose,
                                                            QWidget* parent) = 0;
  // A passphrase asked for again, `why` the last one was refused shown with the question;
  // nothing when the user cancelled.
  virtual std::optional<envelope::Passphrase> askPassphraseAgain(runs::PassphrasePurpose purpose,
                                                                 const QString& why,
                                                                 QWidget* parent) = 0;
  // Hands a document to the desktop's viewer without waiting for it. If no viewer takes it,
  // `failed` is called with the reason, now or later, unless `context` is gone by then.
  virtual void openDocument(const QUrl& url, QObject* context,
                            std::function<void(const QString& reason)> failed) = 0;
  // Whether the hide dialog writes the lowest bits by ±1 steps rather than replacing them: the
  // user's choice, kept across sessions where the services can keep it. Off until chosen.
  virtual bool writesByOneSteps() const { return oneSteps_; }
  virtual void chooseOneSteps(bool on) { oneSteps_ = on; }
  // Whether to go on despite `warning`, asked with `question`: true for yes; no is the default.
  virtual bool askGoOn(const runs::Message& warning, std::string_view question,
                       QWidget* parent) = 0;
  // For a JPEG file, after `warning`: hide in its own coefficients (the default), in its pixels
  // anyway, or not at all.
  virtual runs::JpegSourceAnswer askJpegFile(const runs::Message& warning, QWidget* parent) = 0;
  // Several files, or one folder, to hide together in an envelope; empty when the user
  // cancelled.
  virtual std::vector<std::filesystem::path> chooseFilesToHide(bool folder, QWidget* parent) = 0;
  // Where the hide dialog puts the file: the classic record until another layout is chosen,
  // which is then kept as the ±1 choice is.
  virtual runs::Layout hideLayout() const { return layout_; }
  virtual void chooseHideLayout(runs::Layout layout) { layout_ = layout; }
  // The size a window was last left at; invalid when it was never shown.
  virtual QSize windowSize(const QString& window) const { return sizes_.value(window); }
  virtual void rememberWindowSize(const QString& window, QSize size) { sizes_[window] = size; }

 private:
  bool oneSteps_ = false;
  runs::Layout layout_ = runs::Layout::Classic;
  QMap<QString, QSize> sizes_;
};

// File dialogs that start in the folder last used for their purpose, message boxes, and the
// desktop's viewer, as Qt and the desktop provide them.
class QtDialogServices final : public DialogServices {
 public:
  // `settingsFile` empty: the folders are remembered in the user's own settings.
  explicit QtDialogServices(const QString& settingsFile = {}) : folders_(settingsFile) {}

  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request,
                                                  QWidget* parent) override;
  bool showMessage(const runs::Message& message, QWidget* parent) override;
  std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose purpose,
                                                    QWidget* parent) override;
  std::optional<envelope::Passphrase> askPassphraseAgain(runs::PassphrasePurpose purpose,
                                                         const QString& why,
                                                         QWidget* parent) override;
  void openDocument(const QUrl& url, QObject* context,
                    std::function<void(const QString& reason)> failed) override;
  bool writesByOneSteps() const override { return folders_.writesByOneSteps(); }
  void chooseOneSteps(bool on) override { folders_.chooseOneSteps(on); }
  bool askGoOn(const runs::Message& warning, std::string_view question, QWidget* parent) override;
  runs::JpegSourceAnswer askJpegFile(const runs::Message& warning, QWidget* parent) override;
  std::vector<std::filesystem::path> chooseFilesToHide(bool folder, QWidget* parent) override;
  runs::Layout hideLayout() const override { return folders_.hideLayout(); }
  void chooseHideLayout(runs::Layout layout) override { folders_.chooseHideLayout(layout); }
  QSize windowSize(const QString& window) const override { return folders_.windowSize(window); }
  void rememberWindowSize(const QString& window, QSize size) override {
    folders_.rememberWindowSize(window, size);
  }

 private:
  // Starts on the filter last used for the purpose and asks before a file of the name to be
  // written is replaced; "No" goes back to the dialog.
  std::optional<std::filesystem::path> chooseSaveName(QFileDialog& dialog,
                                                      const runs::FileDialogRequest& request);
  // A folder, existing or made with the dialog's own button.
  std::optional<std::filesystem::path> chooseFolder(QFileDialog& dialog,
                                                    const runs::FileDialogRequest& request);

  RememberedFolders folders_;
};

// The message box that shows `message`: the one caption of every box, the run's fixed text with
// its reason beneath, its icon by weight (information for a success notice, warning for a
// refusal, critical for work that failed), OK, and for a notice that names a folder a button
// that opens it.
std::unique_ptr<QMessageBox> messageBox(const runs::Message& message, QWidget* parent);
// The box that shows `warning` with its reason and asks `question`: Yes or No, No the default.
std::unique_ptr<QMessageBox> goOnBox(const runs::Message& warning, std::string_view question,
                                     QWidget* parent);
// The box that shows a JPEG file's `warning` and asks how to hide in it: in its coefficients
// (the default), in its pixels, or No.
std::unique_ptr<QMessageBox> jpegFileBox(const runs::Message& warning, QWidget* parent);
// Its buttons for the two ways of hiding.
inline constexpr const char* kCoefficientsButton = "hideInCoefficients";
inline constexpr const char* kPixelsButton = "hideInPixels";
// The button of messageBox that opens the folder a notice names.
inline constexpr const char* kOpenFolderButton = "openFolder";

}  // namespace velmoor::ui
