// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/VisibilityPanel.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "runs/Messages.h"
#include "ui/QtText.h"

namespace velmoor::ui {

// Builds a dialog that stacks a picture's path, a bold verdict and a read-only table of readings
// above a Close button. The widgets are made once, and showReading only replaces their texts and
// shows the window, so one panel serves one reading after another. verdict reads its answer back
// from the label and is empty before the first reading.
VisibilityPanel::VisibilityPanel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("visibilityPanel"));
  setWindowTitle(fromView(runs::text::kVisibilityTitle));
  auto* layout = new QVBoxLayout(this);
  picture_ = new QLabel(this);
  // The default format guesses, and a path that looks like markup would be drawn as rich text.
  picture_->setTextFormat(Qt::PlainText);
  picture_->setWordWrap(true);
  layout->addWidget(picture_);
  verdict_ = new QLabel(this);
  verdict_->setObjectName(QStringLiteral("visibilityVerdict"));
  verdict_->setTextFormat(Qt::PlainText);
  verdict_->setWordWrap(true);
  QFont bold = verdict_->font();
  bold.setBold(true);
  verdict_->setFont(bold);
  layout->addWidget(verdict_);
  readings_ = new QPlainTextEdit(this);
  readings_->setObjectName(QStringLiteral("visibilityReadings"));
  readings_->setReadOnly(true);
  readings_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The readings are a table in columns.
  readings_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The stretch of 1 gives the table the extra height when the window grows.
  layout->addWidget(readings_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so the box emits rejected and not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 420);
}

void VisibilityPanel::showReading(const runs::VisibilityReading& reading, const QString& path) {
  picture_->setText(path);
  verdict_->setText(QString::fromStdString(reading.verdict));
  readings_->setPlainText(QString::fromStdString(reading.readings));
  // show returns at once and does not lift a window that is already open, hence the raise.
  show();
  raise();
}

QString VisibilityPanel::verdict() const { return verdict_->text(); }

}  // namespace velmoor::ui
