// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the windows for the README and the software centres: the main window, the hide
// and extract dialogs after a whole run with copies of the example files in a folder of their
// own, answered by script, an envelope hide with its "how visible is it?" window, the question
// before hiding in a JPEG and a JPEG hidden in its coefficients, the passphrase asked to find a
// keyed layout, and a message box of each weight. Run under a display:
//   xvfb-run -a build/tests/ui/ui_screenshots docs/screenshots
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "runs/Messages.h"
#include "ui/AboutDialog.h"
#include "ui/DialogServices.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/MainDialog.h"
#include "ui/PassphraseDialog.h"
#include "ui/VisibilityPanel.h"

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
  QApplication::setWindowIcon(velmoor::ui::applicationIcon());
  if (argc != 2) return 2;
  const QString out = QString::fromLocal8Bit(argv[1]);
  const velmoor::ui::DataFiles data({velmoor::ui::DataFiles::builtIn()});
  const auto pictures = velmoor::ui::StartupPictures::load(data);
  // The path boxes show the end of where the files lie: a folder any user might have. The
  // temporary folder in front of it is always too long to be shown.
  velmoor::testing::TempFolder temporary;
  const std::filesystem::path folder = temporary / "home/user/Pictures";
  std::filesystem::create_directories(folder);
  for (const char* name : {"carrier.png", "carrier.jpg", "key.jpg", "message.txt"})
    std::filesystem::copy_file(std::filesystem::path(VELMOOR_SOURCE_DIR) / "examples" / name,
                               folder / name);
  velmoor::testing::ScriptedServices services;
  velmoor::keying::KeyMaterial key;
  bool ok = true;

  velmoor::ui::CMainDialog window(services, data);
  ok = save(window, out, "main-window.png") && ok;
  window.hide();

  services.answers = {folder / "carrier.png", folder / "key.jpg", folder / "message.txt",
                      folder / "carrier-with-message.png"};
  velmoor::ui::CHideDialog hide(services, key, pictures.hideBanner);
  hide.show();
  for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
    ok = velmoor::testing::press(hide, button) && ok;
  ok = save(hide, out, "hide-dialog.png") && ok;
  hide.hide();

  // Two files and a passphrase, from the More menu, in the adaptive layout; the window that
  // reads the picture written.
  velmoor::testing::writeBytes(folder / "notes.txt",
                               {'m', 'e', 'e', 't', ' ', 'a', 't', ' ', 'n', 'o', 'o', 'n', '\n'});
  services.answers = {folder / "carrier.png", folder / "key.jpg",
                      folder / "carrier-with-files.png"};
  services.filesToHide = {{folder / "message.txt", folder / "notes.txt"}};
  services.passphrases = {"lantern over the bridge"};
  velmoor::ui::CHideDialog envelope(services, key, pictures.hideBanner);
  envelope.show();
  envelope.findChild<QAction*>("sealWithPassphrase")->trigger();
  envelope.findChild<QAction*>("adaptiveLayout")->trigger();
  for (const char* button : {"loadOriginalImage", "loadKeyImage"})
    ok = velmoor::testing::press(envelope, button) && ok;
  envelope.findChild<QAction*>("hideFiles")->trigger();
  ok = save(envelope, out, "hide-envelope.png") && ok;
  if (auto* panel = const_cast<velmoor::ui::VisibilityPanel*>(envelope.visibilityPanel()))
    ok = save(*panel, out, "how-visible.png") && ok;
  else
    ok = false;
  envelope.hide();

  // A JPEG photograph hidden in its own coefficients, as the question before it offers. The
  // layout is kept for the windows after it, so it comes last of the hides.
  services.answers = {folder / "carrier.jpg", folder / "key.jpg", folder / "message.txt",
                      folder / "carrier-hidden.jpg"};
  services.jpegFileAnswers = {velmoor::runs::JpegSourceAnswer::HideInCoefficients};
  velmoor::ui::CHideDialog jpeg(services, key, pictures.hideBanner);
  jpeg.show();
  for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
    ok = velmoor::testing::press(jpeg, button) && ok;
  ok = save(jpeg, out, "hide-jpeg.png") && ok;
  jpeg.hide();

  services.answers = {folder / "carrier-with-message.png", folder / "key.jpg", folder / "message"};
  velmoor::ui::CExtractDialog extract(services, key, pictures.extractBanner);
  extract.show();
  for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
    ok = velmoor::testing::press(extract, button) && ok;
  ok = save(extract, out, "extract-dialog.png") && ok;
  extract.hide();

  velmoor::ui::CAboutDialog about;
  ok = save(about, out, "about-box.png") && ok;

  // A notice informs, a refusal warns, work that could not be done is critical; the reason is
  // under the fixed text, and a restore's notice offers its folder.
  using velmoor::runs::Message;
  namespace text = velmoor::runs::text;
  const std::string userFolder = "/home/user/Pictures/";
  const struct {
    Message message;
    const char* file;
  } boxes[] = {
      {{.text = std::string(text::kMaximumSize) + "140" + std::string(text::kKb), .failure = false},
       "message-notice.png"},
      {{.text = std::string(text::kPoorKey),
        .reason = velmoor::runs::reasonAbout(userFolder + "sky.png", text::kKeyTooEven)},
       "message-refusal.png"},
      {{.text = std::string(text::kCannotWriteImage),
        .reason = velmoor::runs::reasonAbout("/media/cdrom/holiday.png", "Read-only file system"),
        .severity = velmoor::runs::Severity::Critical},
       "message-failure.png"},
      {{.text = std::string(text::kFilesRestored) + userFolder + "restored/notes",
        .failure = false,
        .folder = userFolder + "restored/notes"},
       "message-restored.png"},
  };
  for (const auto& box : boxes) {
    const auto shown = velmoor::ui::messageBox(box.message, nullptr);
    ok = save(*shown, out, box.file) && ok;
  }
  // The question before hiding in a JPEG file, as the hide dialog asks it.
  const auto question = velmoor::ui::jpegFileBox(
      {.text = std::string(text::kJpegSource),
       .reason = velmoor::runs::reasonAbout(userFolder + "carrier.jpg", text::kJpegFileReason)},
      nullptr);
  ok = save(*question, out, "jpeg-question.png") && ok;
  // The passphrase the extract dialog asks for when the key picture alone finds nothing.
  velmoor::ui::PassphraseDialog find(velmoor::runs::PassphrasePurpose::Find, nullptr);
  ok = save(find, out, "passphrase-find.png") && ok;
  return ok ? 0 : 1;
}
