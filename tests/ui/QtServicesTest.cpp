// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of the one interface: how file dialogs and message boxes are set up, the folders
// the file dialogs remember, and handing documents to the desktop's viewer.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include "ModalScript.h"
#include "ModalWatch.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "runs/PictureFormats.h"
#include "ui/DialogServices.h"
#include "ui/PassphraseDialog.h"

namespace velmoor::testing {

class QtServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void openDialogTakesOnlyExistingFiles() {
    ui::QtDialogServices services(settingsFile());
    QString title, suffix;
    QStringList filters;
    QFileDialog::FileMode mode{};
    QFileDialog::AcceptMode accept{};
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      title = dialog->windowTitle();
      suffix = dialog->defaultSuffix();
      filters = dialog->nameFilters();
      mode = dialog->fileMode();
      accept = dialog->acceptMode();
      dialog->reject();
    });
    const auto chosen = services.chooseFile(
        {runs::FilePurpose::KeyImage, false, " Open Key Image  ", runs::kPictureFilter, "jpg", ""},
        nullptr);
    QVERIFY(!watch.stuck());
    QVERIFY(!chosen);
    QCOMPARE(title, QString(" Open Key Image  "));
    QCOMPARE(suffix, QString("jpg"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(accept, QFileDialog::AcceptOpen);
    QCOMPARE(filters.size(), 12);
    QCOMPARE(filters.first(),
             QString("All Supported Formats (*.jpg *.bmp *.png *.tif *.tga *.gif *.pcx *.jp2 "
                     "*.jpc *.pnm *.ras)"));
  }

  // Replacing a file is asked about, under the name that will be written: the one the filter's
  // extension or the stored extension completes. "No" goes back to the dialog.
  void saveDialogsAskBeforeReplacing_data() {
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("existing");
    QTest::newRow("picture as typed") << int(runs::FilePurpose::SaveImage) << ""
                                      << "old.png"
                                      << "old.png";
    QTest::newRow("picture completed by its filter") << int(runs::FilePurpose::SaveImage) << ""
                                                     << "old"
                                                     << "old.png";
    QTest::newRow("extracted file completed by its extension")
        << int(runs::FilePurpose::SaveExtracted) << "txt"
        << "recovered"
        << "recovered.txt";
    QTest::newRow("extracted file named in full") << int(runs::FilePurpose::SaveExtracted) << "txt"
                                                  << "recovered.txt"
                                                  << "recovered.txt";
  }
  void saveDialogsAskBeforeReplacing() {
    QFETCH(int, purpose);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    TempFolder folder;
    writeBytes(folder / existing.toStdString(), {1, 2, 3});
    const std::string extension = stored.toStdString();
    const runs::FileDialogRequest request{
        runs::FilePurpose(purpose),
        true,
        " Save At ",
        extension.empty() ? runs::kSaveFilter : runs::kExtractedFilter,
        extension.empty() ? "bmp" : "",
        extension.empty() ? "carrier-hidden.png" : "",
        extension};
    ui::QtDialogServices services(settingsFile());
    for (const bool replace : {false, true}) {
      int dialogsShown = 0;
      QStringList questions;
      ModalScript script([&](QWidget* w) {
        if (auto* question = qobject_cast<QMessageBox*>(w)) {
          questions << question->text();
          question->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
          // Back in the dialog after a "No": given up on.
          if (dialogsShown++ > 0) return dialog->reject();
          typeFileName(dialog, folder / typed.toStdString());
          static_cast<QDialog*>(dialog)->accept();
        }
      });
      const auto chosen = services.chooseFile(request, nullptr);
      QVERIFY(!script.stuck());
      QCOMPARE(questions, QStringList({existing + " already exists.\nDo you want to replace it?"}));
      QCOMPARE(dialogsShown, replace ? 1 : 2);
      QCOMPARE(chosen, replace ? std::optional(folder / existing.toStdString()) : std::nullopt);
      QCOMPARE(readBytes(folder / existing.toStdString()), (std::vector<std::uint8_t>{1, 2, 3}));
    }
  }

  // The picture's format is the filter's when the name has no extension; the dialog starts on the
  // filter last chosen (PNG the first time, from the offered name), and offers the name in it.
  void saveFilterDecidesTheFormat() {
    TempFolder folder;
    const runs::FileDialogRequest request{
        runs::FilePurpose::SaveImage, true, " Save Image AS ", runs::kSaveFilter, "bmp",
        "carrier-hidden.png"};
    ui::QtDialogServices services(settingsFile());
    const auto save = [&](const QString& filter, const QString& typed, QString& startFilter,
                          QString& offered) {
      ModalScript script([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return;
        startFilter = dialog->selectedNameFilter();
        offered = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        if (!filter.isEmpty()) {
          dialog->selectNameFilter(filter);
          emit dialog->filterSelected(filter);  // as choosing it in the box does
        }
        typeFileName(dialog, folder / typed.toStdString());
        static_cast<QDialog*>(dialog)->accept();
      });
      return services.chooseFile(request, nullptr);
    };
    QString startFilter, offered;
    QCOMPARE(save("JP2 (*.jp2)", "bighidden", startFilter, offered), folder / "bighidden.jp2");
    QCOMPARE(startFilter, QString("Portable Network Graphics (*.png)"));
    QCOMPARE(offered, QString("carrier-hidden.png"));
    // Next time: JP2, and a typed extension still wins over the filter.
    QCOMPARE(save({}, "other.bmp", startFilter, offered), folder / "other.bmp");
    QCOMPARE(startFilter, QString("JP2 (*.jp2)"));
    QCOMPARE(offered, QString("carrier-hidden.jp2"));
  }

  void messageBoxes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    const int warning = int(runs::Severity::Warning);
    const int critical = int(runs::Severity::Critical);
    const int box = int(runs::MessageStyle::DialogBox);
    const int notice = int(runs::MessageStyle::PlainNotice);
    QTest::newRow("success box") << box << false << warning << " VELMOOR "
                                 << int(QMessageBox::Information);
    QTest::newRow("refusal box") << box << true << warning << " VELMOOR "
                                 << int(QMessageBox::Warning);
    QTest::newRow("failure box") << box << true << critical << " VELMOOR "
                                 << int(QMessageBox::Critical);
    // Boxes raised inside a run look like the others: one program, one caption.
    QTest::newRow("success notice")
        << notice << false << warning << " VELMOOR " << int(QMessageBox::Information);
    QTest::newRow("refusal notice")
        << notice << true << warning << " VELMOOR " << int(QMessageBox::Warning);
    QTest::newRow("failure notice")
        << notice << true << critical << " VELMOOR " << int(QMessageBox::Critical);
  }
  void messageBoxes() {
    QFETCH(int, style);
    QFETCH(bool, failure);
    QFETCH(int, severity);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    ui::QtDialogServices services(settingsFile());
    QString seenCaption, seenText, seenReason;
    int seenIcon = -1;
    QMessageBox::StandardButtons buttons;
    int allButtons = 0;
    ModalWatch watch([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      seenCaption = box->windowTitle();
      seenText = box->text();
      seenReason = box->informativeText();
      seenIcon = box->icon();
      buttons = box->standardButtons();
      allButtons = int(box->buttons().size());
      box->accept();
    });
    const bool open = services.showMessage({runs::MessageStyle(style), " Cannot Load ", failure,
                                            "key.png: not a picture", runs::Severity(severity)},
                                           nullptr);
    QVERIFY(!watch.stuck());
    QVERIFY(!open);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenText, QString(" Cannot Load "));
    QCOMPARE(seenReason, QString("key.png: not a picture"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(allButtons, 1);
  }

  // A notice that names a folder offers to open it; the answer says which button was taken.
  void noticeOffersToOpenItsFolder_data() {
    QTest::addColumn<bool>("openIt");
    QTest::newRow("open folder") << true;
    QTest::newRow("ok") << false;
  }
  void noticeOffersToOpenItsFolder() {
    QFETCH(bool, openIt);
    ui::QtDialogServices services(settingsFile());
    bool offered = false;
    ModalWatch watch([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      auto* open = box->findChild<QAbstractButton*>(QString::fromLatin1(ui::kOpenFolderButton));
      offered = open != nullptr;
      if (open && openIt)
        open->click();
      else
        box->button(QMessageBox::Ok)->click();
    });
    const bool open =
        services.showMessage({.text = " Files Successfully Restored , Location /tmp/x",
                              .failure = false,
                              .folder = "/tmp/x"},
                             nullptr);
    QVERIFY(!watch.stuck());
    QVERIFY(offered);
    QCOMPARE(open, openIt);
  }

  // The yes/no question shows the warning with its reason and the question under it; Enter or
  // Esc says no, only Yes goes on.
  void goOnQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    QTest::newRow("escape") << -1 << false;
  }
  void goOnQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    ui::QtDialogServices services(settingsFile());
    QString seenText, seenMore;
    int defaultButton = -1;
    ModalWatch watch([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      seenText = box->text();
      seenMore = box->informativeText();
      defaultButton = box->standardButton(box->defaultButton());
      if (answer < 0)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    const bool goesOnNow = services.askGoOn(
        {runs::MessageStyle::DialogBox, " The warning ", true, "photo.jpg: why not"},
        "Hide in it anyway?", nullptr);
    QVERIFY(!watch.stuck());
    QCOMPARE(goesOnNow, goesOn);
    QCOMPARE(seenText, QString(" The warning "));
    QCOMPARE(seenMore, QString("photo.jpg: why not\n\nHide in it anyway?"));
    QCOMPARE(defaultButton, int(QMessageBox::No));
  }

  // The question for a JPEG file: its coefficients are the default (Enter), its pixels a button
  // of their own, No or Esc loads nothing; each button gives its own answer.
  void jpegFileQuestion_data() {
    QTest::addColumn<QString>("press");  // a button's name, "enter" or "escape"
    QTest::addColumn<int>("answer");
    using runs::JpegSourceAnswer;
    QTest::newRow("coefficients") << QString(ui::kCoefficientsButton)
                                  << int(JpegSourceAnswer::HideInCoefficients);
    QTest::newRow("pixels") << QString(ui::kPixelsButton) << int(JpegSourceAnswer::HideInPixels);
    QTest::newRow("enter") << "enter" << int(JpegSourceAnswer::HideInCoefficients);
    QTest::newRow("escape") << "escape" << int(JpegSourceAnswer::No);
  }
  void jpegFileQuestion() {
    QFETCH(QString, press);
    QFETCH(int, answer);
    ui::QtDialogServices services(settingsFile());
    QString seenMore;
    ModalWatch watch([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      seenMore = box->informativeText();
      if (press == "enter" || press == "escape")
        QTest::keyClick(box, press == "enter" ? Qt::Key_Return : Qt::Key_Escape);
      else
        box->findChild<QAbstractButton*>(press)->click();
    });
    const runs::JpegSourceAnswer given = services.askJpegFile(
        {runs::MessageStyle::DialogBox, " The warning ", true, "photo.jpg: why not"}, nullptr);
    QVERIFY(!watch.stuck());
    QCOMPARE(int(given), answer);
    QVERIFY2(
        seenMore.startsWith("photo.jpg: why not\n\nHide in the photograph's own coefficients") &&
            seenMore.contains("re-encoding, resizing or recompression destroys the hidden file"),
        qPrintable(seenMore));
  }

  // Each kind of file dialog starts where a file of its kind was last chosen, also in the next
  // session; the first time in the Pictures folder (pictures) or home (other files).
  void fileDialogsRememberTheirFolder() {
    TempFolder shots, keys;
    writeBytes(shots / "a.png", {1});
    writeBytes(keys / "key.png", {1});
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString firstForPictures = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    const runs::FileDialogRequest original{runs::FilePurpose::OriginalImage,
                                           false,
                                           "Open Image Whose LOOK ALIKE Should be Created ",
                                           runs::kPictureFilter,
                                           "jpg",
                                           ""};
    const runs::FileDialogRequest key{runs::FilePurpose::KeyImage, false, " Open Key Image  ",
                                      runs::kPictureFilter,        "jpg", ""};
    const runs::FileDialogRequest message{
        runs::FilePurpose::MessageFile, false, " Open Message File Which Should Be Hidden ",
        "All Files (*.*)|*.*||",        "txt", "*.*"};
    {
      ui::QtDialogServices session(settingsFile());
      QCOMPARE(startsIn(session, original), firstForPictures);
      QCOMPARE(startsIn(session, message), QDir::homePath());
      QCOMPARE(startsIn(session, original, shots / "a.png"), firstForPictures);
      QCOMPARE(startsIn(session, original), qs(shots.path()));
      QCOMPARE(startsIn(session, key, keys / "key.png"), firstForPictures);
      QVERIFY(!session.writesByOneSteps());
      session.chooseOneSteps(true);
      QCOMPARE(session.hideLayout(), runs::Layout::Classic);
      session.chooseHideLayout(runs::Layout::Adaptive);
      QVERIFY(!session.windowSize("hide").isValid());
      session.rememberWindowSize("hide", QSize(640, 410));
    }
    ui::QtDialogServices nextSession(settingsFile());
    QVERIFY(nextSession.writesByOneSteps());
    QCOMPARE(nextSession.hideLayout(), runs::Layout::Adaptive);
    nextSession.chooseHideLayout(runs::Layout::Jpeg);
    QCOMPARE(ui::QtDialogServices(settingsFile()).hideLayout(), runs::Layout::Jpeg);
    QCOMPARE(nextSession.windowSize("hide"), QSize(640, 410));
    QCOMPARE(startsIn(nextSession, original), qs(shots.path()));
    QCOMPARE(startsIn(nextSession, key), qs(keys.path()));
    QCOMPARE(startsIn(nextSession, message), QDir::homePath());
    // A remembered folder that is gone: back to the first place.
    std::filesystem::remove_all(keys.path());
    QCOMPARE(startsIn(nextSession, key), firstForPictures);
  }

  // The viewer is started and not waited for; if it shows nothing, the reason comes back.
  void documentsGoToTheDesktopsViewer_data() {
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("shown") << "exit 0" << QString();
    QTest::newRow("no browser")
        << "echo '/usr/bin/xdg-open: 882: lynx: not found' >&2\n"
           "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
           "echo '/usr/bin/xdg-open: 811: x-terminal-emulator: not found' >&2; exit 4"
        << "No web browser could show it.\nxdg-open: no method available for opening "
           "'/some/folder/Velmoor_Help_2_1_Demo.html'";
    QTest::newRow("silent failure") << "exit 3"
                                    << "No web browser could show it.\nxdg-open ended with code 3.";
  }
  void documentsGoToTheDesktopsViewer() {
    QFETCH(QString, viewer);
    QFETCH(QString, reason);
    // A stand-in xdg-open, found first on the path, notes what it was given.
    TempFolder bin;
    const auto given = bin / "given";
    const std::string script =
        "#!/bin/sh\nprintf '%s' \"$1\" > '" + given.string() + "'\n" + viewer.toStdString() + "\n";
    writeBytes(bin / "xdg-open", std::vector<std::uint8_t>(script.begin(), script.end()));
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(qs(bin.path())) + ':' + path);

    ui::QtDialogServices services(settingsFile());
    QObject context;
    QStringList reasons;
    services.openDocument(QUrl::fromLocalFile("/some/folder/Velmoor_Help_2_1_Demo.html"), &context,
                          [&](const QString& why) { reasons << why; });
    qputenv("PATH", path);
    QVERIFY(reasons.isEmpty());
    QTRY_VERIFY(std::filesystem::exists(given));
    // Once the viewer has ended, its process is gone, with the reason if it showed nothing.
    QTRY_VERIFY(context.findChildren<QProcess*>().isEmpty());
    QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList({reason}));
    const auto bytes = readBytes(given);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
             QByteArray("/some/folder/Velmoor_Help_2_1_Demo.html"));
  }

 private slots:
  // The passphrase is typed into hidden fields; OK waits for one, typed the same twice where it
  // seals; Cancel gives none; the fields are empty once it is taken.
  void passphraseDialog_data() {
    QTest::addColumn<bool>("seal");
    QTest::addColumn<QString>("again");  // typed in the second field, when there is one
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("given");
    QTest::newRow("open") << false << "" << false << true;
    QTest::newRow("open cancelled") << false << "" << true << false;
    QTest::newRow("seal confirmed") << true << "pässphrase 7" << false << true;
    QTest::newRow("seal mistyped") << true << "passphrase 7" << false << false;
  }
  void passphraseDialog() {
    QFETCH(bool, seal);
    QFETCH(QString, again);
    QFETCH(bool, cancel);
    QFETCH(bool, given);
    const QString typed = QStringLiteral("pässphrase 7");
    ui::QtDialogServices services(settingsFile());
    // What the dialog showed, noted while it is there: it is gone once answered.
    QList<QLineEdit::EchoMode> echoModes;
    bool okBeforeTyping = true, okAfterTyping = false;
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<ui::PassphraseDialog*>(w);
      if (!dialog) return;
      const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
      for (const QLineEdit* field : fields) echoModes << field->echoMode();
      QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      okBeforeTyping = ok->isEnabled();
      typeInto(fields.value(0), typed);
      if (fields.size() > 1) typeInto(fields[1], again);
      okAfterTyping = ok->isEnabled();
      if (cancel || !okAfterTyping) return dialog->reject();
      ok->click();
    });
    const auto passphrase = services.askPassphrase(
        seal ? runs::PassphrasePurpose::Seal : runs::PassphrasePurpose::Open, nullptr);
    QVERIFY(!watch.stuck());
    QCOMPARE(echoModes.size(), seal ? 2 : 1);
    for (const QLineEdit::EchoMode mode : echoModes) QCOMPARE(mode, QLineEdit::Password);
    QVERIFY(!okBeforeTyping);
    QCOMPARE(okAfterTyping, again.isEmpty() || again == typed);
    QCOMPARE(passphrase.has_value(), given);
    if (passphrase) {
      const QByteArray utf8 = typed.toUtf8();
      QVERIFY(std::ranges::equal(passphrase->bytes(), std::span(utf8.constData(), utf8.size()),
                                 [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
    }
  }

  // Asked again after a wrong passphrase, the dialog says why above the field; its title is
  // never cut for want of width.
  void passphraseAskedAgainSaysWhy() {
    ui::QtDialogServices services(settingsFile());
    QString said, title;
    int width = 0;
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<ui::PassphraseDialog*>(w);
      if (!dialog) return;
      const auto* why = dialog->findChild<QLabel*>(QStringLiteral("refusal"));
      said = why ? why->text() : QString();
      title = dialog->windowTitle();
      width = dialog->width();
      dialog->reject();
    });
    const auto passphrase = services.askPassphraseAgain(
        runs::PassphrasePurpose::Open, " The Passphrase Does Not Open The Hidden File ", nullptr);
    QVERIFY(!watch.stuck());
    QVERIFY(!passphrase);
    QCOMPARE(said, QString("The Passphrase Does Not Open The Hidden File"));
    QCOMPARE(title, QString(" Passphrase Of The Hidden Files "));
    QVERIFY(width > QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100);
  }

  // The folder to restore into is chosen with a folder dialog, which shows folders only.
  void folderDialogGivesAFolder() {
    TempFolder folder;
    std::filesystem::create_directory(folder / "restored");
    ui::QtDialogServices services(settingsFile());
    QFileDialog::FileMode mode{};
    bool dirsOnly = false;
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      mode = dialog->fileMode();
      dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
      typeFileName(dialog, folder / "restored");
      static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = services.chooseFile({runs::FilePurpose::RestoreFolder, true,
                                             " Restore The Hidden Files In ", "", "", "", "", true},
                                            nullptr);
    QVERIFY(!watch.stuck());
    QCOMPARE(mode, QFileDialog::Directory);
    QVERIFY(dirsOnly);
    QCOMPARE(chosen, std::optional(folder / "restored"));
  }

  void init() { settings_ = std::make_unique<TempFolder>(); }
  void cleanup() { settings_.reset(); }

 private:
  // Types `text` key by key, letters beyond ASCII as a keyboard layout sends them.
  static void typeInto(QWidget* field, const QString& text) {
    for (const QChar letter : text) {
      if (letter.unicode() < 0x80)
        QTest::keyClick(field, char(letter.unicode()));
      else
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
  }
  QString settingsFile() const { return qs(*settings_ / "velmoor.conf"); }

  // The folder the dialog for `request` opens in; it is then cancelled, or, given `choose`,
  // accepted with that file.
  static QString startsIn(ui::QtDialogServices& services, const runs::FileDialogRequest& request,
                          const std::optional<std::filesystem::path>& choose = {}) {
    QString folder;
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      folder = dialog->directory().absolutePath();
      if (!choose) return dialog->reject();
      dialog->selectFile(qs(*choose));
      static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = services.chooseFile(request, nullptr);
    if (watch.stuck() || chosen != choose) return QStringLiteral("(not as expected)");
    return folder;
  }

  // Each test's own settings, so that no test reads or writes the user's.
  std::unique_ptr<TempFolder> settings_;
};

std::unique_ptr<QObject> makeQtServicesTest() { return std::make_unique<QtServicesTest>(); }

}  // namespace velmoor::testing

#include "QtServicesTest.moc"
