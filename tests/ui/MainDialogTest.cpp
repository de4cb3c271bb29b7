// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: what its buttons, keys and menu open, how it ends, its pictures and help, and
// the picture given on the command line.
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include "ModalWatch.h"
#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/AboutDialog.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/MainDialog.h"
#include "ui/PathBox.h"

namespace velmoor::testing {

// Drives the real dialogs with ScriptedServices in place of the user's desktop, then checks what
// those services recorded: file dialogs asked for, messages shown, documents opened. A step that
// opens a modal window does not return until that window closes, so a ModalWatch is set up before
// the step; its callback runs in the nested event loop, copies what it sees into local variables
// and closes the window, and the checks follow. Slots ending in _data supply the rows for the slot
// of the same name. The class has no fields: windows, services and temporary folders are built
// inside the tests, so no test depends on another having run.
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
    QTest::newRow("Alt+E") << "Alt+E"
                           << "EXTRACT THE MESSAGE FILE FROM IMAGE";
    QTest::newRow("Alt+A") << "Alt+A"
                           << "Velmoor Version 2.1";
  }
  // Except for Enter and the Alt rows, `how` is itself the object name of the button or action to
  // trigger, so renaming a widget in the dialog means changing its row here.
  void opensItsWindows() {
    QFETCH(QString, how);
    QFETCH(QString, title);
    TempFolder empty;
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({qs(empty.path())}));
    window.show();
    window.activateWindow();
    // Shortcuts such as Alt+E are matched only in the active window, so the keys must not be sent
    // before activation has happened.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QString seen;
    // The watch looks once only. With no delay, an Alt row would be looked at while its button is
    // still shown pressed and no modal window exists; `seen` would stay empty and the dialog would
    // stay open until the five-second guard closed it.
    ModalWatch watch(
        [&](QWidget* modal) {
          if (!modal) return;
          seen = modal->windowTitle();
          modal->close();
        },
        how.startsWith("Alt+") ? 500 : 0);
    // Return goes to the window and not to a button, so it is the dialog's own choice of default
    // button that is tested.
    if (how == "Enter")
      QTest::keyClick(&window, Qt::Key_Return);
    else if (how.startsWith("Alt+"))
      QTest::keyClick(&window, how.back().toLatin1(), Qt::AltModifier);
    else if (how == "aboutAction")
      window.findChild<QAction*>(how)->trigger();
    else
      QVERIFY(press(window, qPrintable(how)));
    // An Alt key click returns before its dialog opens. This wait runs the event loop in which the
    // dialog appears and the watch reads its title; the other ways have opened and closed theirs
    // by now.
    if (how.startsWith("Alt+")) QTRY_VERIFY(!seen.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!watch.stuck());
    QCOMPARE(seen, title);
    QVERIFY(window.isVisible());
    QVERIFY(services.messages.empty());
  }

  // Tab goes through every window as it reads, rows from the top and each row from the left,
  // passing the read-only path boxes by; each button has an Alt letter of its own.
  void keyboardFollowsTheScreen() {
    TempFolder empty;
    ScriptedServices services;
    keying::KeyMaterial key;
    ui::CMainDialog main(services, ui::DataFiles({qs(empty.path())}));
    ui::CHideDialog hide(services, key, QImage());
    ui::CExtractDialog extract(services, key, QImage());
    ui::CAboutDialog about;
    // Each row pairs a window with the object names of its tab stops in the expected order,
    // starting from the widget that is given focus first.
    const struct {
      QWidget* window;
      QStringList order;
    } windows[] = {{&main, {"hideMessage", "extractMessage", "about", "help", "exit"}},
                   {&hide, {"loadOriginalImage", "loadKeyImage", "loadMessageFile", "hideChoices"}},
                   {&extract, {"loadStegImage", "loadKeyImage", "extractMessageFile"}},
                   {&about, {"ok"}}};
    for (const auto& [window, order] : windows) {
      window->show();
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      // Hidden widgets are never reached by Tab, so the path boxes are shown first; otherwise
      // their being passed by would prove nothing.
      for (auto* box : window->findChildren<ui::PathBox*>()) box->show();
      window->findChild<QWidget*>(order.first())->setFocus();
      QStringList reached;
      // Takes one reading more than there are stops, to see Tab wrap round. The extract dialog has
      // three stops, so four names are read and the fourth must be the first again.
      for (qsizetype i = 0; i <= order.size(); ++i) {
        reached << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
      QCOMPARE(reached, order + QStringList{order.first()});

      // A new set for each window: the same letter may serve in two windows, but not twice in one.
      QSet<QString> letters;
      for (const auto* button : window->findChildren<QAbstractButton*>()) {
        // The mnemonic is the letter after the ampersand: "Load &Key Image" gives Alt+K. Text
        // without one gives an empty string, which fails the check below just as a repeated letter
        // does.
        const QString letter = QKeySequence::mnemonic(button->text()).toString();
        QVERIFY2(!letter.isEmpty() && !letters.contains(letter), qPrintable(button->text()));
        letters << letter;
      }
      // Hidden again so that the next window can become the active one and take the keys.
      window->hide();
    }
    // The letter works: Alt+K in the hide dialog is "Load Key Image".
    hide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hide));
    QTest::keyClick(&hide, Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE(services.titles(), QStringList({" Open Key Image  "}));
    QCOMPARE(hide.findChild<QPushButton*>("loadKeyImage")->text(), QString("Load &Key Image"));
  }

  // Each opening of the hide dialog starts afresh.
  // An interactive program under the GPL names its licence and that there is no warranty; the
  // help page does too.
  void licenceIsNamed() {
    ui::CAboutDialog about;
    about.show();
    const auto* licence = about.findChild<QLabel*>(QStringLiteral("licence"));
    QVERIFY(licence && licence->isVisible());
    for (const char* words : {"GPL-3.0-or-later", "NO WARRANTY", "https://velmoor.org/"})
      QVERIFY2(licence->text().contains(words), words);
    // Being visible is not enough: a label reaching past the dialog's edge would be cut off, so
    // its whole rectangle must lie inside.
    QVERIFY(about.rect().contains(licence->geometry()));
    QFile help(VELMOOR_SOURCE_DIR "/res/Velmoor_Help_2_1_Demo.html");
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(help.readAll());
    for (const char* words : {"GPL-3.0-or-later", "WITHOUT ANY WARRANTY", "https://velmoor.org/"})
      QVERIFY2(page.contains(words), words);
  }

  // Opens the hide dialog twice from the same main window: the first time a carrier is loaded, the
  // second time nothing is, and the path noted then must be empty.
  void hideDialogForgetsItsPictures() {
    TempFolder folder;
    ScriptedServices services;
    services.answers = {savePicture(folder, "carrier.png", randomPicture(100, 100))};
    ui::CMainDialog window(services, ui::DataFiles({qs(folder.path())}));
    window.show();
    QStringList shownPaths;
    const auto loadAndClose = [&](QWidget* modal) {
      if (!modal) return;
      press(*modal, "loadOriginalImage");
      shownPaths << pathIn(*modal, "originalPath");
      modal->close();
    };
    {
      // The inner scope ends this watch, and its guard timer with it, before the second opening
      // gets a watch of its own.
      ModalWatch watch(loadAndClose);
      QVERIFY(press(window, "hideMessage"));
    }
    ModalWatch watch([&](QWidget* modal) {
      if (!modal) return;
      shownPaths << pathIn(*modal, "originalPath");
      // Asks for a message file with no picture loaded. The refusal shows that the picture itself
      // is forgotten, and not just the path on display.
      press(*modal, "loadMessageFile");
      modal->close();
    });
    QVERIFY(press(window, "hideMessage"));
    QCOMPARE(shownPaths,
             QStringList({QString::fromStdString((folder / "carrier.png").string()), QString()}));
    // The size comes from loading the 100 by 100 carrier in the first opening, the refusal from
    // the second.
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
    ui::CMainDialog window(services, ui::DataFiles({qs(empty.path())}));
    // Queued before exec(), which blocks; the timer fires once the dialog's own event loop is
    // running.
    QTimer::singleShot(0, &window, [&] {
      if (how == "exit")
        press(window, "exit");
      else if (how == "Esc")
        QTest::keyClick(&window, Qt::Key_Escape);
      else
        window.close();
    });
    // If the window ignores the request, it is ended with 99, so the comparison fails and the test
    // does not hang. With the window as context, the timer is dropped when the window goes.
    QTimer::singleShot(5000, &window, [&] { window.done(99); });
    QCOMPARE(window.exec(), 0);
    QVERIFY(!window.isVisible());
  }

  void helpIsHandedToTheViewerWithoutWaiting() {
    TempFolder working, installed;
    // Only the second folder holds the page, so the search has to go on past the first. One byte
    // will do, as the test looks only at which URL is handed over.
    writeBytes(installed / "Velmoor_Help_2_1_Demo.html", {'<'});
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({qs(working.path()), qs(installed.path())}));
    window.show();
    QVERIFY(press(window, "help"));
    // The second press must work like the first: the same URL is handed over again.
    QVERIFY(press(window, "help"));
    const QUrl help = QUrl::fromLocalFile(qs(installed / "Velmoor_Help_2_1_Demo.html"));
    QCOMPARE(services.opened, std::vector<QUrl>({help, help}));
    // A viewer's failure is reported later, from the event loop, so the loop runs briefly before
    // the absence of messages is checked.
    QTest::qWait(50);
    QVERIFY(services.messages.empty());
  }

  // The built-in page is copied out where a browser can read it.
  void builtInHelpIsOpenedFromACopy() {
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({ui::DataFiles::builtIn()}));
    window.show();
    QVERIFY(press(window, "help"));
    QCOMPARE(services.opened.size(), std::size_t(1));
    // toLocalFile() is empty for a URL that is not a local file, so handing over any other kind of
    // URL fails the next check.
    const QString copy = services.opened.front().toLocalFile();
    QVERIFY(copy.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    QFile copied(copy), builtIn(ui::DataFiles::builtIn() + "/Velmoor_Help_2_1_Demo.html");
    QVERIFY(copied.open(QIODevice::ReadOnly) && builtIn.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), builtIn.readAll());
    QVERIFY(services.messages.empty());
  }

  // A box names the page's path, whether the page is missing or no viewer showed it.
  void helpThatCannotBeShownIsReported() {
    TempFolder working, installed;
    ScriptedServices services;
    ui::CMainDialog missing(services, ui::DataFiles({qs(working.path()), qs(installed.path())}));
    missing.show();
    QVERIFY(press(missing, "help"));
    QVERIFY(services.opened.empty());
    QCOMPARE(services.messages.size(), std::size_t(1));
    QCOMPARE(services.messages.front().style, runs::MessageStyle::DialogBox);
    // The message lists each folder's candidate path in the order searched.
    QCOMPARE(services.texts().front(), "The help page was not found. It was looked for as:\n" +
                                           qs(working / "Velmoor_Help_2_1_Demo.html") + "\n" +
                                           qs(installed / "Velmoor_Help_2_1_Demo.html"));

    // With the page now in place, the only failure left is the viewer's. Fresh services keep the
    // first message out of the second check.
    writeBytes(installed / "Velmoor_Help_2_1_Demo.html", {'<'});
    ScriptedServices noBrowser;
    noBrowser.viewerFailure = "No web browser could show it.";
    ui::CMainDialog window(noBrowser, ui::DataFiles({qs(installed.path())}));
    window.show();
    QVERIFY(press(window, "help"));
    QVERIFY(noBrowser.messages.empty());  // not waited for
    QTRY_COMPARE(noBrowser.texts(), QStringList({"The help page could not be opened:\n" +
                                                 qs(installed / "Velmoor_Help_2_1_Demo.html") +
                                                 "\nNo web browser could show it."}));
  }

  // velmoor-gui PICTURE: the extract dialog with the picture loaded as by its first button.
  void extractDialogOpensWithAPictureChosen() {
    TempFolder folder;
    const auto picture = savePicture(folder, "picture.png", randomPicture(100, 100));
    ScriptedServices services;
    ui::CMainDialog window(services, ui::DataFiles({qs(folder.path())}));
    window.show();
    QString title, shownPath;
    ModalWatch watch([&](QWidget* modal) {
      if (!modal) return;
      title = modal->windowTitle();
      // The picture is chosen once the dialog runs; the dialog can be closed once it is loaded.
      QTimer::singleShot(0, modal, [&, modal] {
        whenIdle(modal, [&, modal] {
          shownPath = pathIn(*modal, "carrierPath");
          modal->close();
        });
      });
    });
    // Returns only after the dialog has closed, so the title and path noted by the callbacks can
    // be compared straight away.
    window.extractFrom(picture);
    QVERIFY(!watch.stuck());
    QCOMPARE(title, QString("EXTRACT THE MESSAGE FILE FROM IMAGE"));
    QCOMPARE(shownPath, qs(picture));
    // The picture came from the argument, so no file dialog may have been asked for.
    QVERIFY(services.dialogs.empty());
    QVERIFY(services.messages.empty());
  }

  void startUpPicturesFillTheirPlaces_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("present");
    QTest::newRow("pictures supplied") << VELMOOR_SOURCE_DIR "/res" << true;
    QTest::newRow("built into the program") << ui::DataFiles::builtIn() << true;
    QTest::newRow("pictures missing") << QString() << false;
  }
  void startUpPicturesFillTheirPlaces() {
    QFETCH(QString, folder);
    QFETCH(bool, present);
    TempFolder empty;
    ScriptedServices services;
    // The missing row is pointed at an empty folder, made here because its path is not known when
    // the rows are built.
    ui::CMainDialog window(services, ui::DataFiles({present ? folder : qs(empty.path())}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = window.palette().color(QPalette::Window);
    // The two areas lie side by side, 271 + 229 = 500 across. Comparing with `present` tests both
    // ways: supplied pictures must differ from the plain window colour, and missing ones must
    // leave it showing.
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

// Returns a plain QObject so that the class can stay private to this .cpp; for the same reason the
// .moc has to be included at the end, after the class.
std::unique_ptr<QObject> makeMainDialogTest() { return std::make_unique<MainDialogTest>(); }

}  // namespace velmoor::testing

#include "MainDialogTest.moc"
