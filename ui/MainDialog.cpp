#include "ui/MainDialog.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QUrl>

#include "ui/AboutDialog.h"
#include "ui/DialogLayout.h"
#include "ui/DialogServices.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

CMainDialog::CMainDialog(DialogServices& services, DataFiles dataFiles, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      dataFiles_(std::move(dataFiles)),
      pictures_(StartupPictures::load(dataFiles_)) {
  setWindowTitle(QStringLiteral("VELMOOR"));
  setFont(dialogFont());
  const DialogUnits units(font());
  setFixedSize(units.size(443, 241));

  struct ButtonSpec {
    const char* name;
    const char* text;
    int y;
    void (CMainDialog::*slot)();
  };
  // Tab order; on screen they read Hide, Extract, About, Help, Exit.
  const ButtonSpec buttons[] = {
      {"hideMessage", "Hide The Message", 124, &CMainDialog::OnHideMessage},
      {"extractMessage", "Extract The Message", 146, &CMainDialog::OnExtractMessage},
      {"help", "Help", 188, &CMainDialog::OnHelpButton},
      {"exit", "Exit", 209, &CMainDialog::OnExit},
      {"about", "About Velmoor", 167, &CMainDialog::OnAbout},
  };
  for (const ButtonSpec& spec : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(spec.text), this);
    button->setObjectName(QString::fromLatin1(spec.name));
    place(button, units, 259, spec.y, 171, 19);
    connect(button, &QPushButton::clicked, this, spec.slot);
    if (spec.y == 124) {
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
}

void CMainDialog::paintEvent(QPaintEvent*) {
  LogicalCanvas canvas(this);
  canvas.drawStretched({0, 0, 271, 500}, pictures_.mainPicture);
  canvas.drawStretched({271, 0, 229, 240}, pictures_.sidePicture);
}

void CMainDialog::OnHideMessage() {
  CHideDialog dialog(services_, key_, pictures_.hideBanner, this);
  dialog.exec();
}

void CMainDialog::OnExtractMessage() {
  CExtractDialog dialog(services_, key_, pictures_.extractBanner, this);
  dialog.exec();
}

void CMainDialog::OnAbout() {
  CAboutDialog dialog(this);
  dialog.exec();
}

void CMainDialog::OnHelpButton() {
  // A missing help file is not reported: there is nothing to open.
  if (const auto help = dataFiles_.find(kHelpFile))
    services_.openDocument(QUrl::fromLocalFile(QFile::decodeName(help->c_str())));
}

void CMainDialog::OnExit() { done(0); }

}  // namespace velmoor::ui
