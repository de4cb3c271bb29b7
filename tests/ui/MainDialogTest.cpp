// The main window: what its buttons, keys and menu open, how it ends, and its pictures.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "ModalWatch.h"
#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/MainDialog.h"

namespace velmoor::testing {

class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void opensItsWindows_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::newRow("hide button") << "hideMessage"
                                 << "HIDE YOUR MESSAGE FILE IN THE IMAGE";
    QTest::newRow("Enter: the default button") << "Enter"
                                               << "HIDE YOUR MESSAGE FILE IN THE IMAGE";
    QTest::newRow("extract button") << "extractMessage"
                                    << "EXTRACT THE MESSAGE FILE FROM IMAGE";
    QTest::newRow("About button") << "about"
                                  << "Velmoor Version 2.1";
    QTest::newRow("About menu entry") << "aboutAction"
                                      << "Velmoor Version 2.1";
  }
  void opensItsWindows() {
    QFETCH(QString, how);
    QFETCH(QString, title);
    TempFolder empty;
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({empty.path()}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString seen;
    ModalWatch watch([&](QWidget* modal) {
      if (!modal) return;
      seen = modal->windowTitle();
      modal->close();
    });
    if (how == "Enter")
      QTest::keyClick(&window, Qt::Key_Return);
    else if (how == "aboutAction")
      window.findChild<QAction*>(how)->trigger();
    else
      QVERIFY(press(window, qPrintable(how)));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!watch.stuck());
    QCOMPARE(seen, title);
    QVERIFY(window.isVisible());
    QVERIFY(services.messages.empty());
  }

  // Each opening of the hide dialog starts afresh.
  void hideDialogForgetsItsPictures() {
    TempFolder folder;
    ScriptedServices services;
    services.answers = {savePicture(folder, "carrier.png", randomPicture(100, 100))};
    ui::CMainDialog window(services, ui::DataFiles({folder.path()}));
    window.show();
    QStringList shownPaths;
    const auto loadAndClose = [&](QWidget* modal) {
      if (!modal) return;
      press(*modal, "loadOriginalImage");
      shownPaths << modal->findChild<QLineEdit*>("originalPath")->text();
      modal->close();
    };
    {
      ModalWatch watch(loadAndClose);
      QVERIFY(press(window, "hideMessage"));
    }
    ModalWatch watch([&](QWidget* modal) {
      if (!modal) return;
      shownPaths << modal->findChild<QLineEdit*>("originalPath")->text();
      press(*modal, "loadMessageFile");
      modal->close();
    });
    QVERIFY(press(window, "hideMessage"));
    QCOMPARE(shownPaths,
             QStringList({QString::fromStdString((folder / "carrier.png").string()), QString()}));
    QCOMPARE(services.texts(),
             QStringList({" Maximum Size of Hide File : 3kb", " Select an Original Image"}));
  }

  void endsWithResultZero_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit button") << "exit";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("window closed") << "close";
  }
  void endsWithResultZero() {
    QFETCH(QString, how);
    TempFolder empty;
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({empty.path()}));
    QTimer::singleShot(0, &window, [&] {
      if (how == "exit")
        press(window, "exit");
      else if (how == "Esc")
        QTest::keyClick(&window, Qt::Key_Escape);
      else
        window.close();
    });
    QTimer::singleShot(5000, &window, [&] { window.done(99); });
    QCOMPARE(window.exec(), 0);
    QVERIFY(!window.isVisible());
  }

  void helpIsHandedToTheViewerWithoutWaiting() {
    TempFolder working, installed, empty;
    writeBytes(installed / "Velmoor_Help_2_1_Demo.html", {'<'});
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({working.path(), installed.path()}));
    window.show();
    QVERIFY(press(window, "help"));
    QVERIFY(press(window, "help"));
    const QUrl help = QUrl::fromLocalFile(
        QString::fromStdString((installed / "Velmoor_Help_2_1_Demo.html").string()));
    QCOMPARE(services.opened, std::vector<QUrl>({help, help}));

    ScriptedServices nothing;
    ui::CMainDialog without(nothing, ui::DataFiles({empty.path()}));
    without.show();
    QVERIFY(press(without, "help"));
    QVERIFY(nothing.opened.empty() && nothing.messages.empty());
  }

  void startUpPicturesFillTheirPlaces_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("pictures supplied") << true;
    QTest::newRow("pictures missing") << false;
  }
  void startUpPicturesFillTheirPlaces() {
    QFETCH(bool, present);
    TempFolder empty;
    const std::filesystem::path folder =
        present ? std::filesystem::path(VELMOOR_SOURCE_DIR) / "res" : empty.path();
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({folder}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = window.palette().color(QPalette::Window);
    QCOMPARE(shownAt(window, 0, 0, 271, 500) != background, present);
    QCOMPARE(shownAt(window, 271, 0, 229, 240) != background, present);
    // The hide dialog's banner comes from the same place.
    bool bannerShown = false;
    ModalWatch watch([&](QWidget* modal) {
      if (!modal) return;
      bannerShown = shownAt(*modal, 0, 0, 500, 98) != background;
      modal->close();
    });
    QVERIFY(press(window, "hideMessage"));
    QCOMPARE(bannerShown, present);
    QVERIFY(services.messages.empty());
  }
};

std::unique_ptr<QObject> makeMainDialogTest() { return std::make_unique<MainDialogTest>(); }

}  // namespace velmoor::testing

#include "MainDialogTest.moc"
