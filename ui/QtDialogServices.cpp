// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "runs/Messages.h"
#include "ui/DialogServices.h"
#include "ui/FileFilter.h"
#include "ui/PassphraseDialog.h"
#include "ui/QtText.h"

namespace velmoor::ui {

namespace {

// Why xdg-open, ending with `code`, showed nothing: its own words on it where it gave some,
// without the trail of browsers it tried.
QString viewerFailure(int code, const QByteArray& said) {
  QString words;
  for (const QString& line : QString::fromLocal8Bit(said).split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QStringLiteral("xdg-open:"))) words = line.trimmed();
  if (words.isEmpty()) words = QStringLiteral("xdg-open ended with code %1.").arg(code);
  return QStringLiteral("No web browser could show it.\n") + words;
}

// The extension a filter saves in: "JP2 (*.jp2)" gives "jp2"; "All Files (*)" none.
QString extensionOfFilter(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+))"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

// The question Qt's own save dialog asks, in its words and its translation.
bool confirmReplace(QFileDialog& dialog, const QString& path) {
  const QString question =
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
          .arg(QFileInfo(path).fileName());
  return QMessageBox::warning(&dialog, dialog.windowTitle(), question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

// Success notices inform; a failure is a refusal to choose again, or work that could not be
// done.
QMessageBox::Icon iconFor(const runs::Message& message) {
  if (!message.failure) return QMessageBox::Information;
  return message.severity == runs::Severity::Critical ? QMessageBox::Critical
                                                      : QMessageBox::Warning;
}

}  // namespace

std::optional<std::filesystem::path> QtDialogServices::chooseFile(
    const runs::FileDialogRequest& request, QWidget* parent) {
  QFileDialog dialog(parent, fromView(request.title));
  dialog.setNameFilter(toQtFilter(request.filter));
  dialog.setDefaultSuffix(fromView(request.defaultExtension));
  dialog.setDirectory(folders_.startFolder(request.purpose));
  if (request.folder) return chooseFolder(dialog, request);
  if (!request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // "*.*" as a starting name is the all-files pattern, not a name to offer.
    if (!request.initialName.empty() && request.initialName != "*.*")
      dialog.selectFile(fromView(request.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    folders_.remember(request.purpose, chosen);
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
  }
  return chooseSaveName(dialog, request);
}

std::optional<std::filesystem::path> QtDialogServices::chooseFolder(
    QFileDialog& dialog, const runs::FileDialogRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().first();
  // Next time the dialog starts beside this folder, where another one is likely made.
  folders_.remember(request.purpose, chosen);
  return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

std::optional<std::filesystem::path> QtDialogServices::chooseSaveName(
    QFileDialog& dialog, const runs::FileDialogRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Asked below about the name that will be written, which for an extracted file only the
  // stored extension completes.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QString offered = fromView(request.initialName);
  const QString filter =
      folders_.startFilter(request.purpose, dialog.nameFilters(), QFileInfo(offered).suffix());
  if (!filter.isEmpty()) {
    dialog.selectNameFilter(filter);
    // A name without an extension is saved in the format of the filter chosen.
    const auto followFilter = [&dialog](const QString& chosenFilter) {
      const QString extension = extensionOfFilter(chosenFilter);
      if (!extension.isEmpty()) dialog.setDefaultSuffix(extension);
    };
    followFilter(filter);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    // The offered name is in the format the dialog starts on.
    const QString extension = extensionOfFilter(filter);
    if (!offered.isEmpty() && !extension.isEmpty())
      offered = QFileInfo(offered).completeBaseName() + u'.' + extension;
  }
  if (!offered.isEmpty()) dialog.selectFile(offered);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString typed = dialog.selectedFiles().first();
    const std::filesystem::path written = runs::withStoredExtension(
        std::filesystem::path(QFile::encodeName(typed).toStdString()), request.storedExtension);
    const QString shown = QFile::decodeName(written.c_str());
    if (!QFileInfo::exists(shown) || confirmReplace(dialog, shown)) {
      folders_.remember(request.purpose, typed);
      folders_.rememberFilter(request.purpose, dialog.selectedNameFilter());
      return written;
    }
    // "No": back to the dialog, with the name as it was typed.
    dialog.selectFile(QFileInfo(typed).fileName());
  }
}

std::unique_ptr<QMessageBox> messageBox(const runs::Message& message, QWidget* parent) {
  // One caption for every box, whichever part of a run raised it: the user sees one program.
  auto dialog =
      std::make_unique<QMessageBox>(iconFor(message), fromView(runs::text::kBoxCaption),
                                    QString::fromUtf8(message.text), QMessageBox::Ok, parent);
  dialog->setTextFormat(Qt::PlainText);
  // The fixed text says what; the reason beneath says which file, which folder, which limit.
  if (!message.reason.empty()) dialog->setInformativeText(QString::fromUtf8(message.reason));
  if (!message.folder.empty()) {
    QPushButton* open = dialog->addButton(QStringLiteral("&Open Folder"), QMessageBox::ActionRole);
    open->setObjectName(QString::fromLatin1(kOpenFolderButton));
  }
  return dialog;
}

std::unique_ptr<QMessageBox> goOnBox(const runs::Message& warning, std::string_view question,
                                     QWidget* parent) {
  auto box = messageBox(warning, parent);
  QString more = QString::fromUtf8(warning.reason);
  more += (more.isEmpty() ? QString() : QStringLiteral("\n\n")) + fromView(question);
  box->setInformativeText(more);
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

std::unique_ptr<QMessageBox> jpegFileBox(const runs::Message& warning, QWidget* parent) {
  auto box = goOnBox(warning, runs::text::kHideInJpegFile, parent);
  box->setStandardButtons(QMessageBox::No);
  QPushButton* coefficients =
      box->addButton(QStringLiteral("Hide In Its &Coefficients (JPEG)"), QMessageBox::AcceptRole);
  coefficients->setObjectName(QString::fromLatin1(kCoefficientsButton));
  QPushButton* pixels = box->addButton(QStringLiteral("Hide In Its &Pixels"), QMessageBox::YesRole);
  pixels->setObjectName(QString::fromLatin1(kPixelsButton));
  box->setDefaultButton(coefficients);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

runs::JpegSourceAnswer QtDialogServices::askJpegFile(const runs::Message& warning,
                                                     QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = jpegFileBox(warning, parent);
  box->exec();
  const QAbstractButton* clicked = box->clickedButton();
  const QString name = clicked ? clicked->objectName() : QString();
  if (name == QString::fromLatin1(kCoefficientsButton))
    return runs::JpegSourceAnswer::HideInCoefficients;
  if (name == QString::fromLatin1(kPixelsButton)) return runs::JpegSourceAnswer::HideInPixels;
  return runs::JpegSourceAnswer::No;
}

bool QtDialogServices::askGoOn(const runs::Message& warning, std::string_view question,
                               QWidget* parent) {
  return goOnBox(warning, question, parent)->exec() == QMessageBox::Yes;
}

std::vector<std::filesystem::path> QtDialogServices::chooseFilesToHide(bool folder,
                                                                       QWidget* parent) {
  QFileDialog dialog(
      parent, fromView(folder ? runs::text::kOpenFolderToHide : runs::text::kOpenFilesToHide));
  dialog.setDirectory(folders_.startFolder(runs::FilePurpose::MessageFile));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
  if (folder) dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<std::filesystem::path> chosen;
  for (const QString& file : dialog.selectedFiles())
    chosen.emplace_back(QFile::encodeName(file).toStdString());
  if (!chosen.empty())
    folders_.remember(runs::FilePurpose::MessageFile, dialog.selectedFiles().first());
  return chosen;
}

bool QtDialogServices::showMessage(const runs::Message& message, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = messageBox(message, parent);
  box->exec();
  const QAbstractButton* clicked = box->clickedButton();
  return clicked && clicked->objectName() == QString::fromLatin1(kOpenFolderButton);
}

std::optional<envelope::Passphrase> QtDialogServices::askPassphrase(runs::PassphrasePurpose purpose,
                                                                    QWidget* parent) {
  return PassphraseDialog(purpose, parent).ask();
}

std::optional<envelope::Passphrase> QtDialogServices::askPassphraseAgain(
    runs::PassphrasePurpose purpose, const QString& why, QWidget* parent) {
  return PassphraseDialog(purpose, parent, why).ask();
}

void QtDialogServices::openDocument(const QUrl& url, QObject* context,
                                    std::function<void(const QString& reason)> failed) {
  // xdg-open is what Qt itself would run here, but only its exit status tells whether a viewer
  // took the document; without it, Qt's own search for a browser answers at once.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url))
      failed(QStringLiteral("No web browser was found to show it."));
    return;
  }
  // Owned by `context`; stopping xdg-open when the window goes does not stop a browser it started.
  auto* process = new QProcess(context);
  process->setProgram(opener);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
  process->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, failed](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0)
                       failed(viewerFailure(code, process->readAllStandardError()));
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, failed](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     failed(process->errorString());
                     process->deleteLater();
                   });
  process->start();
}

}  // namespace velmoor::ui
