// The Qt side of the one interface: how file dialogs and message boxes are set up.
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "ModalWatch.h"
#include "UiTests.h"
#include "runs/PictureFormats.h"
#include "support/TempFolder.h"
#include "ui/DialogServices.h"

namespace velmoor::testing {

class QtServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void openDialogTakesOnlyExistingFiles() {
    ui::QtDialogServices services;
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
    ui::QtDialogServices services;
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
    ui::QtDialogServices services;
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
};

std::unique_ptr<QObject> makeQtServicesTest() { return std::make_unique<QtServicesTest>(); }

}  // namespace velmoor::testing

#include "QtServicesTest.moc"
