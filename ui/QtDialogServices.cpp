#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "runs/Messages.h"
#include "ui/DialogServices.h"
#include "ui/FileFilter.h"

namespace velmoor::ui {

namespace {

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Why xdg-open, ending with `code`, showed nothing: its own words on it where it gave some,
// without the trail of browsers it tried.
QString viewerFailure(int code, const QByteArray& said) {
  QString words;
  for (const QString& line : QString::fromLocal8Bit(said).split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QStringLiteral("xdg-open:"))) words = line.trimmed();
  if (words.isEmpty()) words = QStringLiteral("xdg-open ended with code %1.").arg(code);
  return QStringLiteral("No web browser could show it.\n") + words;
}

}  // namespace

std::optional<std::filesystem::path> QtDialogServices::chooseFile(
    const runs::FileDialogRequest& request, QWidget* parent) {
  QFileDialog dialog(parent, fromView(request.title));
  dialog.setNameFilter(toQtFilter(request.filter));
  dialog.setDefaultSuffix(fromView(request.defaultExtension));
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  dialog.setDirectory(folders_.startFolder(request.purpose));
  // "*.*" as a starting name is the all-files pattern, not a name to offer.
  if (!request.initialName.empty() && request.initialName != "*.*")
    dialog.selectFile(fromView(request.initialName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().first();
  folders_.remember(request.purpose, chosen);
  return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

void QtDialogServices::showMessage(const runs::Message& message, QWidget* parent) {
  const bool box = message.style == runs::MessageStyle::DialogBox;
  QMessageBox dialog(
      box ? QMessageBox::Warning : QMessageBox::NoIcon,
      box ? fromView(runs::text::kBoxCaption) : QApplication::applicationDisplayName(),
      QString::fromUtf8(message.text), QMessageBox::Ok, parent);
  dialog.setTextFormat(Qt::PlainText);
  dialog.exec();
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
