// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that asks for an envelope's passphrase: one hidden field to open an envelope, two
// that must agree to seal one. What was typed leaves the fields as soon as it is taken. Asked
// again after a passphrase that did not open the envelope, it says so above the field.
#pragma once

#include <QDialog>
#include <optional>

#include "envelope/AgeKeys.h"
#include "runs/Interaction.h"

class QDialogButtonBox;
class QLineEdit;

namespace velmoor::ui {

class PassphraseDialog final : public QDialog {
  Q_OBJECT

 public:
  PassphraseDialog(runs::PassphrasePurpose purpose, QWidget* parent,
                   const QString& refusal = QString());
  ~PassphraseDialog() override;

  // Shows the dialog and waits: the passphrase typed, or nothing when the user cancelled.
  std::optional<envelope::Passphrase> ask();

 private:
  // OK only once there is a passphrase, typed the same twice where it is confirmed.
  void updateOk();
  void clearFields();

  QLineEdit* passphrase_ = nullptr;
  QLineEdit* again_ = nullptr;  // only to seal
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace velmoor::ui
