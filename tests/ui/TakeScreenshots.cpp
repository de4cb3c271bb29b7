// Pictures of the three windows for the README: the main window, and the hide and extract
// dialogs after a whole run with the example files, answered by script. Run under a display:
//   xvfb-run -a build/tests/ui/ui_screenshots docs/screenshots
#include <QApplication>
#include <QIcon>
#include <QTest>
#include <QTimer>

#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/MainDialog.h"

namespace {

bool save(QWidget& window, const QString& folder, const char* name) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(200);
  return window.grab().save(folder + u'/' + QString::fromLatin1(name));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmoor"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(VELMOOR_SOURCE_DIR "/res/velmoor.png")));
  if (argc != 2) return 2;
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::filesystem::path source = VELMOOR_SOURCE_DIR;
  const std::filesystem::path examples = source / "examples";
  const velmoor::ui::DataFiles data({source / "res"});
  const auto pictures = velmoor::ui::StartupPictures::load(data);
  velmoor::testing::TempFolder folder;
  velmoor::testing::ScriptedServices services;
  velmoor::keying::KeyMaterial key;
  bool ok = true;

  velmoor::ui::CMainDialog window(services, data);
  ok = save(window, out, "main-window.png") && ok;
  window.hide();

  services.answers = {examples / "carrier.jpg", examples / "key.jpg", examples / "message.txt",
                      folder / "carrier-with-message.png"};
  velmoor::ui::CHideDialog hide(services, key, pictures.hideBanner);
  hide.show();
  for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
    ok = velmoor::testing::press(hide, button) && ok;
  ok = save(hide, out, "hide-dialog.png") && ok;
  hide.hide();

  services.answers = {folder / "carrier-with-message.png", examples / "key.jpg",
                      folder / "message"};
  velmoor::ui::CExtractDialog extract(services, key, pictures.extractBanner);
  extract.show();
  for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
    ok = velmoor::testing::press(extract, button) && ok;
  ok = save(extract, out, "extract-dialog.png") && ok;
  extract.hide();

  velmoor::ui::CAboutDialog about;
  ok = save(about, out, "about-box.png") && ok;
  return ok ? 0 : 1;
}
