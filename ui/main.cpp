// velmoor-gui: the desktop application. The process ends when the main window closes.
#include <QApplication>
#include <QIcon>

#include "ui/DataFiles.h"
#include "ui/DialogServices.h"
#include "ui/MainDialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmoor"));
  QApplication::setApplicationVersion(QStringLiteral("2.0.0.1"));
  QApplication::setDesktopFileName(QStringLiteral("velmoor"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmoor/velmoor.png")));

  velmoor::ui::QtDialogServices services;
  velmoor::ui::CMainDialog window(services, velmoor::ui::DataFiles::standard());
  window.exec();
  return 0;
}
