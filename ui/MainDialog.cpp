// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainDialog.h"

#include <QAction>
#include <QHideEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "ui/AboutDialog.h"
#include "ui/DialogLayout.h"
#include "ui/DialogServices.h"
#include "ui/ExtractDialog.h"
#include "ui/HelpPage.h"
#include "ui/HideDialog.h"
#include "ui/KeyboardOrder.h"
#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

// Runs the main window, whose buttons open modal dialogs that live only as long as the slot that
// shows them. Hiding and extracting are both handed key_, so it has to outlive each dialog. The
// constructor loads the pictures from the dataFiles_ member, which must therefore stay declared
// before pictures_. Showing, resizing and hiding the window go through template_ and the services,
// which together restore, apply and store its size.
CMainDialog::CMainDialog(DialogServices& services, DataFiles dataFiles, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      dataFiles_(std::move(dataFiles)),
      pictures_(StartupPictures::load(dataFiles_)) {
  setWindowTitle(QStringLiteral("VELMOOR"));
  setFont(dialogFont());
  // The template's units are taken from font(), so the dialog's font has to be set before this.
  template_ = std::make_unique<ScaledTemplate>(this, DialogUnits(font()), 443, 241);

  struct ButtonSpec {
    const char* name;
    const char* text;
    int y;
    void (CMainDialog::*slot)();
    bool isDefault;
  };
  // On screen they read Hide, Extract, About, Help, Exit, and so does Tab (below).
  const ButtonSpec buttons[] = {
      {"hideMessage", "Hide The Message", 124, &CMainDialog::OnHideMessage, true},
      {"extractMessage", "Extract The Message", 146, &CMainDialog::OnExtractMessage, false},
      {"help", "Help", 188, &CMainDialog::OnHelpButton, false},
      {"exit", "Exit", 209, &CMainDialog::OnExit, false},
      {"about", "About Velmoor", 167, &CMainDialog::OnAbout, false},
  };
  for (const ButtonSpec& spec : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(spec.text), this);
    button->setObjectName(QString::fromLatin1(spec.name));
    template_->place(button, {259, spec.y, 171, 19});
    connect(button, &QPushButton::clicked, this, spec.slot);
    if (spec.isDefault) {
      button->setDefault(true);
      button->setFocus();
    }
  }

  // Linux desktops offer no application entries in the window menu; the window's context menu
  // carries the About entry instead.
  auto* about = new QAction(QStringLiteral("&About VELMOOR..."), this);
  about->setObjectName(QStringLiteral("aboutAction"));
  connect(about, &QAction::triggered, this, &CMainDialog::OnAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // Both calls go by the buttons' positions, so they come after the loop that places them.
  tabInScreenOrder(this);
  // In screen order Hide gets H, Extract E and About A; Help finds H and E taken and gets L, and
  // Exit gets X.
  giveAltShortcuts(this);
}

void CMainDialog::showEvent(QShowEvent* event) {
  // The first time: the size the user left it at, or the template's, on this screen.
  if (!opened_) {
    opened_ = true;
    template_->open(services_.windowSize(QStringLiteral("main")));
  }
  QDialog::showEvent(event);
}

void CMainDialog::hideEvent(QHideEvent* event) {
  // A spontaneous hide comes from the window system, as when the window is minimised. Only a hide
  // by the program itself stores the size, under the same name that showEvent reads.
  if (!event->spontaneous()) services_.rememberWindowSize(QStringLiteral("main"), size());
  QDialog::hideEvent(event);
}

void CMainDialog::resizeEvent(QResizeEvent* event) {
  // The template is used unchecked, so it must exist before the first resize event arrives.
  template_->layOut();
  QDialog::resizeEvent(event);
}

void CMainDialog::paintEvent(QPaintEvent*) {
  LogicalCanvas canvas(this);
  // The two widths, 271 and 229, add up to the logical 500. In a window 1000 pixels wide and 600
  // high, this picture covers 542 x 600 pixels; the other stops at 240 of 500, leaving the lower
  // right to the buttons.
  canvas.drawStretched({0, 0, 271, 500}, pictures_.mainPicture);
  canvas.drawStretched({271, 0, 229, 240}, pictures_.sidePicture);
}

void CMainDialog::OnHideMessage() {
  CHideDialog dialog(services_, key_, pictures_.hideBanner, this);
  dialog.exec();
}

void CMainDialog::OnExtractMessage() { runExtractDialog(std::nullopt); }

void CMainDialog::extractFrom(const std::filesystem::path& picture) { runExtractDialog(picture); }

void CMainDialog::runExtractDialog(const std::optional<std::filesystem::path>& picture) {
  CExtractDialog dialog(services_, key_, pictures_.extractBanner, this);
  // The picture is chosen once the dialog is on screen, as if its button had been pressed.
  if (picture)
    QTimer::singleShot(0, &dialog, [&dialog, &picture] {
      // This runs from the event loop of exec below, while this function is still waiting, so both
      // references hold. With the dialog as the timer's context, the call is dropped if the dialog
      // goes first.
      dialog.chooseFor(runs::FilePurpose::StegImage, *picture);
    });
  dialog.exec();
}

void CMainDialog::OnAbout() {
  CAboutDialog dialog(this);
  dialog.exec();
}

void CMainDialog::OnHelpButton() {
  const HelpPage page =
      locateHelpPage(dataFiles_, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  if (!page.failure.isEmpty()) return tellHelpProblem(page.failure);
  // A viewer's failure can be reported after this slot has returned, so the lambda keeps its own
  // copy of the path.
  services_.openDocument(QUrl::fromLocalFile(page.path), this,
                         [this, path = page.path](const QString& reason) {
                           tellHelpProblem(helpNotShown(path, reason));
                         });
}

void CMainDialog::tellHelpProblem(const QString& text) {
  services_.showMessage({runs::MessageStyle::DialogBox, text.toStdString(), true}, this);
}

// done hides the window, and so hideEvent stores its size on this way out too.
void CMainDialog::OnExit() { done(0); }

}  // namespace velmoor::ui
