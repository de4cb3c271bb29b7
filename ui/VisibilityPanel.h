// SPDX-License-Identifier: GPL-3.0-or-later
// "How visible is it?" after a hide: the verdict on the picture written in plain words, and
// under it the readings `velmoor analyse` gives. A window beside the hide dialog, not a
// question: the dialog stays usable while it is open.
#pragma once

#include <QDialog>

#include "runs/Visibility.h"

class QLabel;
class QPlainTextEdit;

namespace velmoor::ui {

class VisibilityPanel final : public QDialog {
  Q_OBJECT

 public:
  explicit VisibilityPanel(QWidget* parent);

  // Shows `reading` for the picture at `path`, in place of any earlier one.
  void showReading(const runs::VisibilityReading& reading, const QString& path);
  QString verdict() const;

 private:
  QLabel* picture_ = nullptr;
  QLabel* verdict_ = nullptr;
  QPlainTextEdit* readings_ = nullptr;
};

}  // namespace velmoor::ui
