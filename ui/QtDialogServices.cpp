#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "runs/Messages.h"
#include "ui/DialogServices.h"
#include "ui/FileFilter.h"

namespace velmoor::ui {

namespace {

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
  // "*.*" as a starting name is the all-files pattern, not a name to offer.
  if (!request.initialName.empty() && request.initialName != "*.*")
    dialog.selectFile(fromView(request.initialName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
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

void QtDialogServices::openDocument(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace velmoor::ui
