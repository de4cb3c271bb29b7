// The pieces the windows are built from: filters for Qt's file dialogs, pictures turned into
// Qt pictures, and where supplied files are found.
#include <QTest>

#include "UiTests.h"
#include "support/TempFolder.h"
#include "ui/DataFiles.h"
#include "ui/FileFilter.h"
#include "ui/ImageConversion.h"

namespace velmoor::testing {

class SmallPartsTest : public QObject {
  Q_OBJECT

 private slots:
  void filtersForQt_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("list of patterns and a described one")
        << "All Supported Formats|*.jpg;*.bmp;*.png|Jpeg (*.jpg)|*.jpg||"
        << "All Supported Formats (*.jpg *.bmp *.png);;Jpeg (*.jpg)";
    QTest::newRow("no blank before the parenthesis") << "JPC(*.jpc)|*.jpc|PNM (*.pnm)|*.pnm||"
                                                     << "JPC (*.jpc);;PNM (*.pnm)";
    // Every file, with a dot in its name or not.
    QTest::newRow("all files") << "All Files (*.*)|*.*||"
                               << "All Files (*)";
    QTest::newRow("empty pattern") << "Proper Format||"
                                   << "Proper Format (*)";
  }
  void filtersForQt() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(ui::toQtFilter(filter.toStdString()), expected);
  }

  void picturesAreTurnedRightWayUp() {
    image::Image picture = image::Image::truecolour(2, 2);
    picture.setPixel(0, 0, {255, 0, 0});  // bottom left
    picture.setPixel(1, 1, {0, 0, 255});  // top right
    const QImage shown = ui::toQImage(picture);
    QCOMPARE(shown.pixelColor(0, 1), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(1, 0), QColor(0, 0, 255));
    QCOMPARE(shown.pixelColor(0, 0), QColor(0, 0, 0));

    image::Image grey = image::Image::paletted(3, 1, {{0, 0, 0}, {128, 128, 128}, {9, 8, 7}});
    grey.setIndex(1, 0, 1);
    grey.setIndex(2, 0, 2);
    const QImage greyShown = ui::toQImage(grey);
    QCOMPARE(greyShown.pixelColor(1, 0), QColor(128, 128, 128));
    QCOMPARE(greyShown.pixelColor(2, 0), QColor(9, 8, 7));
    QVERIFY(ui::toQImage(image::Image()).isNull());
  }

  void suppliedFilesAreFoundInTheWorkingFolderFirst() {
    TempFolder working, installed;
    writeBytes(installed / "hide31.jpg", {1});
    writeBytes(installed / "Velmoor_Help_2_1_Demo.html", {1});
    writeBytes(working / "Velmoor_Help_2_1_Demo.html", {2});
    const ui::DataFiles files({working.path(), installed.path()});
    QCOMPARE(files.find("Velmoor_Help_2_1_Demo.html").value_or(""),
             working / "Velmoor_Help_2_1_Demo.html");
    QCOMPARE(files.find("hide31.jpg").value_or(""), installed / "hide31.jpg");
    QVERIFY(!files.find("velmoor31.jpg"));
    // Not a picture: an empty place, no complaint.
    QVERIFY(files.loadPicture("hide31.jpg").isNull());
  }
};

std::unique_ptr<QObject> makeSmallPartsTest() { return std::make_unique<SmallPartsTest>(); }

}  // namespace velmoor::testing

#include "SmallPartsTest.moc"
