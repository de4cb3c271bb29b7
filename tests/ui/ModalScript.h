// SPDX-License-Identifier: GPL-3.0-or-later
// Answers every modal window a step opens, each as it comes, until the script goes: for steps
// that open several in turn (a file dialog, its question, the file dialog again). Whatever is
// still open after a while is closed, so that a window nobody answers fails the test instead of
// hanging it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

namespace velmoor::testing {

class ModalScript {
 public:
  explicit ModalScript(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    clock_.start();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
  }
  bool stuck() const { return stuck_; }

 private:
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (clock_.elapsed() > kGiveUpMs) {
      stuck_ = stuck_ || modal;
      if (modal) modal->close();
      return;
    }
    // A window met again after another one (the file dialog after its question) is new.
    if (modal == seen_.data()) return;
    seen_ = modal;
    if (modal) answer_(modal);
  }

  static constexpr qint64 kGiveUpMs = 10000;
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  QElapsedTimer clock_;
  QPointer<QWidget> seen_;
  bool stuck_ = false;
};

// Types a name into a file dialog's name box, as the user does, in the folder it lies in.
inline void typeFileName(QFileDialog* dialog, const std::filesystem::path& file) {
  dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
      ->setText(QString::fromStdString(file.filename().string()));
}

}  // namespace velmoor::testing
