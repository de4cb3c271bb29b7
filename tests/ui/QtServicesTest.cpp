// The Qt side of the one interface: how file dialogs and message boxes are set up, the folders
// the file dialogs remember, and handing documents to the desktop's viewer.
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include "ModalWatch.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "runs/PictureFormats.h"
#include "ui/DialogServices.h"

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

  void saveDialogReplacesWithoutAsking() {
    TempFolder folder;
    writeBytes(folder / "old.png", {1, 2, 3});
    ui::QtDialogServices services(settingsFile());
    bool confirms = true;
    QString suffix;
    ModalWatch watch([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      suffix = dialog->defaultSuffix();
      dialog->selectFile(QString::fromStdString((folder / "old.png").string()));
      static_cast<QDialog*>(dialog)->accept();  // public in QDialog
    });
    const auto chosen = services.chooseFile(
        {runs::FilePurpose::SaveImage, true, " Save Image AS ", runs::kSaveFilter, "bmp", ""},
        nullptr);
    QVERIFY(!watch.stuck());
    QVERIFY(!confirms);
    QCOMPARE(suffix, QString("bmp"));
    QCOMPARE(chosen.value_or(""), folder / "old.png");
  }

  void messageBoxes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("dialog box") << int(runs::MessageStyle::DialogBox) << " VELMOOR "
                                << int(QMessageBox::Warning);
    QTest::newRow("plain notice") << int(runs::MessageStyle::PlainNotice) << "velmoor"
                                  << int(QMessageBox::NoIcon);
  }
  void messageBoxes() {
    QFETCH(int, style);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    ui::QtDialogServices services(settingsFile());
    QString seenCaption, seenText;
    int seenIcon = -1;
    QMessageBox::StandardButtons buttons;
    ModalWatch watch([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      seenCaption = box->windowTitle();
      seenText = box->text();
      seenIcon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    });
    services.showMessage({runs::MessageStyle(style), " Select Key Image ", true}, nullptr);
    QVERIFY(!watch.stuck());
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenText, QString(" Select Key Image "));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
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
    }
    ui::QtDialogServices nextSession(settingsFile());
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
  void init() { settings_ = std::make_unique<TempFolder>(); }
  void cleanup() { settings_.reset(); }

 private:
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
