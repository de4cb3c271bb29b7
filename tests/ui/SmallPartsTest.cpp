// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces the windows are built from: filters for Qt's file dialogs, pictures turned into
// Qt pictures, where supplied files are found, path boxes, and the pictures the command line
// names.
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/CommandLine.h"
#include "ui/DataFiles.h"
#include "ui/FileFilter.h"
#include "ui/ImageConversion.h"
#include "ui/PathBox.h"
#include "ui/RunIndicator.h"

namespace velmoor::testing {

class SmallPartsTest : public QObject {
  Q_OBJECT

 private slots:
  // A step that has not said how far it is gets a moving bar after half a second, named but
  // without a figure; once it reports a fraction, the bar measures.
  void runIndicatorMovesWhileAStepSaysNothing() {
    QWidget window;
    ui::RunIndicator bar(&window);
    window.show();
    bar.runStarts();
    bar.report(runs::LongStep::Encoding, 0);
    QVERIFY(!bar.isVisible());
    QTRY_VERIFY(bar.isVisible());
    QCOMPARE(bar.maximum(), 0);
    QCOMPARE(bar.format(), QString("encoding"));
    bar.report(runs::LongStep::Encoding, 0.5);
    QCOMPARE(bar.maximum(), 1000);
    QCOMPARE(bar.text(), QString("encoding  50%"));
    bar.runEnds();
    QVERIFY(!bar.isVisible());
  }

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

  // The working folder, then the data folder beside the program, then the built-in copies.
  void suppliedFilesAreFoundInTheWorkingFolderFirst() {
    TempFolder working, prefix;
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share/velmoor");
    const auto installed = prefix / "share/velmoor";
    writeBytes(installed / "hide31.jpg", {1});
    writeBytes(installed / "Velmoor_Help_2_1_Demo.html", {1});
    writeBytes(working / "Velmoor_Help_2_1_Demo.html", {2});
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(qs(working.path())));
    const ui::DataFiles files = ui::DataFiles::standard(qs(prefix / "bin"));
    const auto found = [&](const char* name) { return files.find(name).value_or("(none)"); };
    QCOMPARE(found("Velmoor_Help_2_1_Demo.html"), qs(working / "Velmoor_Help_2_1_Demo.html"));
    QCOMPARE(found("hide31.jpg"), qs(installed / "hide31.jpg"));
    QCOMPARE(found("velmoor31.jpg"), QString(":/velmoor/velmoor31.jpg"));
    QVERIFY(!files.find("nothing.jpg"));
    QVERIFY(QDir::setCurrent(before));
    // Not a picture: an empty place, no complaint.
    QVERIFY(files.loadPicture("hide31.jpg").isNull());
  }

  void everySuppliedFileIsBuiltIn() {
    const ui::DataFiles builtIn({ui::DataFiles::builtIn()});
    for (const char* picture : {"velmoor31.jpg", "sidepanel11.jpg", "hide31.jpg", "unhide51.jpg"})
      QVERIFY2(!builtIn.loadPicture(picture).isNull(), picture);
    QVERIFY(builtIn.find("Velmoor_Help_2_1_Demo.html"));
    const QIcon icon = ui::applicationIcon();
    QCOMPARE(icon.availableSizes(),
             QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {128, 128}, {256, 256}}));
  }

  void longPathsKeepTheirFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");  // in widths of the whole path
    QTest::addColumn<QString>("shown");
    const QString path = "/home/someone/Pictures/holidays/beach.png";
    QTest::newRow("fits") << path << 100 << path;
    QTest::newRow("folders left out") << path << 60 << "\u2026/holidays/beach.png";
    QTest::newRow("only the file name fits") << path << 30 << "\u2026/beach.png";
    QTest::newRow("not even the file name") << path << 20 << "\u2026ach.png";
  }
  void longPathsKeepTheirFileName() {
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, shown);
    // A font whose every character has the same width makes the cases exact.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    const QFontMetrics metrics(font);
    const int available = metrics.horizontalAdvance(path) * width / 100;
    const QString fitting = ui::fittingPath(path, metrics, available);
    QVERIFY(metrics.horizontalAdvance(fitting) <= available);
    QCOMPARE(fitting, shown);
  }

  // The pictures named on velmoor-gui's command line keep their bytes, valid text or not.
  void namedPicturesKeepTheirBytes_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("pictures");
    QTest::newRow("not valid UTF-8") << QByteArrayList{"caf\xe9.png", "\xff\xfe/x.bmp"}
                                     << QByteArrayList{"caf\xe9.png", "\xff\xfe/x.bmp"};
    QTest::newRow("options left out; - is a name")
        << QByteArrayList{"--reverse", "a.png", "-", "-x"} << QByteArrayList{"a.png", "-"};
    QTest::newRow("after --, names only") << QByteArrayList{"a.png", "--", "--help", "-b.png"}
                                          << QByteArrayList{"a.png", "--help", "-b.png"};
    QTest::newRow("none") << QByteArrayList{} << QByteArrayList{};
  }
  void namedPicturesKeepTheirBytes() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, pictures);
    std::vector<const char*> argv;
    for (const QByteArray& argument : arguments) argv.push_back(argument.constData());
    QByteArrayList named;
    for (const std::filesystem::path& picture : ui::namedPictures(argv))
      named.append(QByteArray::fromStdString(picture.native()));
    QCOMPARE(named, pictures);
  }

  void pathBoxShowsTheFileNameAndTheWholePathOnRequest() {
    QWidget window;
    auto* box = new ui::PathBox(&window);
    auto* other = new QPushButton(&window);
    box->setGeometry(0, 0, 150, 24);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    const QString path = "/home/someone/Pictures/holidays/2024/summer/beach-at-night.png";
    box->setPath(path);
    QVERIFY(box->text().startsWith(u'\u2026'));
    QVERIFY(box->text().endsWith("/beach-at-night.png"));
    QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) <= box->textWidth());
    QCOMPARE(box->toolTip(), path);
    QCOMPARE(box->path(), path);
    // With the focus, the whole path, to be scrolled through or copied; without, the end again.
    box->setFocus();
    QTRY_COMPARE(box->text(), path);
    other->setFocus();
    QTRY_VERIFY(box->text().startsWith(u'\u2026'));
    box->setPath("/tmp/a.png");
    QCOMPARE(box->text(), QString("/tmp/a.png"));
  }
};

std::unique_ptr<QObject> makeSmallPartsTest() { return std::make_unique<SmallPartsTest>(); }

}  // namespace velmoor::testing

#include "SmallPartsTest.moc"
