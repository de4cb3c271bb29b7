// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PassphraseDialog.h"

#include <sodium.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "runs/Messages.h"
#include "ui/QtText.h"

namespace velmoor::ui {

namespace {

// Room for a title bar's icon and buttons, beside the title itself.
constexpr int kTitleBarButtons = 160;

QLineEdit* hiddenField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setEchoMode(QLineEdit::Password);
  return field;
}

// Overwrites a copy of the passphrase before Qt frees it.
void wipe(QString& text) {
  if (!text.isEmpty()) sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * 2);
  text.clear();
}
void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
}

}  // namespace

PassphraseDialog::PassphraseDialog(runs::PassphrasePurpose purpose, QWidget* parent,
                                   const QString& refusal)
    : QDialog(parent) {
  const bool seal = purpose == runs::PassphrasePurpose::Seal;
  setWindowTitle(fromView(runs::text::kPassphraseTitle));
  // Wide enough for the whole title beside a title bar's buttons, in a title bar's font, which
  // is often bolder and larger than the dialog's: a window manager would cut it short.
  setMinimumWidth(QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle()) * 3 / 2 +
                  kTitleBarButtons);
  auto* layout = new QVBoxLayout(this);
  // Cancel saves the envelope as stored when opening it, and nothing when looking for one.
  auto* prompt = new QLabel(
      fromView(seal                                       ? runs::text::kSealPassphrasePrompt
               : purpose == runs::PassphrasePurpose::Find ? runs::text::kFindPassphrasePrompt
                                                          : runs::text::kOpenPassphrasePrompt),
      this);
  prompt->setObjectName(QStringLiteral("prompt"));
  prompt->setTextFormat(Qt::PlainText);
  prompt->setWordWrap(true);
  layout->addWidget(prompt);
  if (!refusal.isEmpty()) {
    auto* why = new QLabel(refusal.trimmed(), this);
    why->setObjectName(QStringLiteral("refusal"));
    why->setTextFormat(Qt::PlainText);
    why->setWordWrap(true);
    QFont bold = why->font();
    bold.setBold(true);
    why->setFont(bold);
    layout->addWidget(why);
  }
  passphrase_ = hiddenField(this, "passphrase");
  layout->addWidget(passphrase_);
  if (seal) {
    again_ = hiddenField(this, "passphraseAgain");
    layout->addWidget(again_);
  }
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(passphrase_, &QLineEdit::textChanged, this, &PassphraseDialog::updateOk);
  if (again_) connect(again_, &QLineEdit::textChanged, this, &PassphraseDialog::updateOk);
  updateOk();
  passphrase_->setFocus();
}

PassphraseDialog::~PassphraseDialog() { clearFields(); }

void PassphraseDialog::updateOk() {
  const bool typed = !passphrase_->text().isEmpty();
  const bool agreed = !again_ || again_->text() == passphrase_->text();
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(typed && agreed);
}

void PassphraseDialog::clearFields() {
  passphrase_->clear();
  if (again_) again_->clear();
}

std::optional<envelope::Passphrase> PassphraseDialog::ask() {
  if (exec() != QDialog::Accepted) {
    clearFields();
    return std::nullopt;
  }
  QString typed = passphrase_->text();
  clearFields();
  QByteArray bytes = typed.toUtf8();
  wipe(typed);
  envelope::Passphrase passphrase(std::string_view(bytes.constData(), bytes.size()));
  wipe(bytes);
  return passphrase;
}

}  // namespace velmoor::ui
