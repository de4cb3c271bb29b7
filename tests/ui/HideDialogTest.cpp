// SPDX-License-Identifier: GPL-3.0-or-later
// The hide dialog driven through its buttons, with the user's answers scripted.
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "ModalScript.h"
#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "image/ImageFile.h"
#include "ui/DialogServices.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/VisibilityPanel.h"

namespace velmoor::testing {

namespace {

// Works the hide dialog as a user would, through buttons, menu items and dropped files, and checks
// what it says, shows and writes. Each test starts from a new folder of inputs, new scripted
// services and a new dialog. A test queues its answers in the order the dialogs will ask for them,
// presses, and then compares the titles, texts and status lines the services recorded. An answer
// queued out of order would therefore reach the wrong dialog. Where the hidden content matters,
// the extract dialog is run over the saved picture with the same key object and the restored bytes
// are compared.
const QString kWelcome = "Welcome to Velmoor Version 2.1 !";
// Belongs to the 120 x 100 carrier.png, whose 4479 bytes are told in whole kilobytes. Another
// carrier size would need another text.
const QString kMaximum4kb = " Maximum Size of Hide File : 4kb";
// Object names of the path boxes. visiblePathBoxes() reports in this order, so the expected lists
// in the tests must follow it.
const QStringList kPathBoxes = {"originalPath", "keyPath", "messagePath"};
// Must stay the colour carrier.png is filled with in init(), as the panels are compared with it.
const QColor kCarrierColour(200, 30, 40);
const std::string kPassphrase = "lantern over the bridge";
// Root of the source tree, handed in by the build. Tests read photographs from it and write only
// to their own folder.
const std::filesystem::path kSource(VELMOOR_SOURCE_DIR);

}  // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each, and once
// per row where a slot of the same name ending in _data supplies rows. Helpers stay out of the
// slots section so that they are not run as tests.
class HideDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test and every data row, so no queued answer, recorded message or remembered
  // layout carries over. If a check fails here, QtTest does not run the test itself.
  void init() {
    folder_ = std::make_unique<TempFolder>();
    // 120 x 100 pixels hold 4479 bytes: " 4kb".
    savePicture(*folder_, "carrier.png", solidPicture(120, 100, {200, 30, 40}));
    // At one bit per colour value, 89 x 60 pixels would carry 2002 bytes, far more than the 100 of
    // message.txt, so its refusal is not for want of pixels.
    savePicture(*folder_, "narrow.png", randomPicture(89, 60, 3));
    // Random pixels make a key picture that is accepted; the single-colour one below is there to
    // be refused as too poor.
    savePicture(*folder_, "key.png", randomPicture(64, 64, 77));
    savePicture(*folder_, "flat.png", solidPicture(50, 50, {0, 0, 0}));
    // Forty bytes under a picture's name, for the case where the image cannot be loaded.
    saveFile(*folder_, "broken.png", 40);
    saveFile(*folder_, "message.txt", 100);
    // Exactly as many bytes as carrier.png is said to hold, to test the boundary.
    saveFile(*folder_, "big.txt", 4479);
    services_ = std::make_unique<ScriptedServices>();
    key_ = std::make_unique<keying::KeyMaterial>();
    // Built last, on the services and the key made just above.
    dialog_ = std::make_unique<ui::CHideDialog>(*services_, *key_, QImage());
    dialog_->show();
    // Tests read the visibility of boxes and captions and the colours of panels, so the window has
    // to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void cleanup() {
    // The dialog goes first, as it was built on the others. The services and the key stay until
    // the next init() replaces them, when no dialog is left that could use them.
    dialog_.reset();
    folder_.reset();
  }

  void startsWithCaptionsAndPathsHidden() {
    QCOMPARE(dialog_->windowTitle(), QString("HIDE YOUR MESSAGE FILE IN THE IMAGE"));
    QCOMPARE(dialog_->statusText(), kWelcome);
    QCOMPARE(visiblePathBoxes(), QStringList());
    QCOMPARE(visibleCaptions(), QStringList());
  }

  // ±1 writing, chosen in the context menu, is remembered and stores the bits replacement
  // stores, by moving values instead of setting their lowest bit.
  void oneStepsAreChosenOnceAndStoreTheSameBits() {
    // Replaces the whole queue of answers, so both hides get the same carrier, key and message and
    // differ only in the target path and the way of writing.
    const auto hideInto = [&](ui::CHideDialog& dialog, const std::filesystem::path& saved) {
      services_->answers = {*folder_ / "carrier.png", *folder_ / "key.png",
                            *folder_ / "message.txt", saved};
      QVERIFY(press(dialog, "loadOriginalImage"));
      QVERIFY(press(dialog, "loadKeyImage"));
      QVERIFY(press(dialog, "loadMessageFile"));
    };
    auto* oneSteps = dialog_->findChild<QAction*>("oneSteps");
    QVERIFY(oneSteps && !oneSteps->isChecked());
    hideInto(*dialog_, *folder_ / "replaced.png");
    // Triggered only after the first hide, so replaced.png is written in the default way and can
    // serve as the reference.
    oneSteps->trigger();
    QVERIFY(services_->writesByOneSteps());
    // The first dialog is gone before the second is made, so the second can know the choice only
    // through services_.
    dialog_.reset();
    ui::CHideDialog again(*services_, *key_, QImage());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(again.findChild<QAction*>("oneSteps")->isChecked());
    hideInto(again, *folder_ / "stepped.png");

    // PNG keeps pixels exactly, so the values read back are the ones the hides wrote.
    const auto carrier = image::loadImage(*folder_ / "carrier.png", image::FormatCode::Png);
    const auto replaced = image::loadImage(*folder_ / "replaced.png", image::FormatCode::Png);
    const auto stepped = image::loadImage(*folder_ / "stepped.png", image::FormatCode::Png);
    QVERIFY(carrier.image && replaced.image && stepped.image);
    // Counts the pixels where the two ways of writing gave different colours.
    int moved = 0;
    for (std::uint32_t y = 0; y < 100; ++y)
      for (std::uint32_t x = 0; x < 120; ++x) {
        const image::Colour c = carrier.image->pixel(x, y);
        const image::Colour a = replaced.image->pixel(x, y), b = stepped.image->pixel(x, y);
        // The first hide, before the choice, only set lowest bits.
        QCOMPARE(a.red >> 1, c.red >> 1);
        // Dropping the lowest bit of both values leaves the part that replacement must not touch:
        // 200 and 201 both give 100, while 199 gives 99 and would fail.
        QCOMPARE(a.green >> 1, c.green >> 1);
        QCOMPARE(a.blue >> 1, c.blue >> 1);
        // Both files must carry the same bit in each colour value. To store a 1 in a red of 200,
        // replacement writes 201, while a step may write 199 or 201; all of these are odd, so the
        // bit read back is the same.
        QCOMPARE(a.red & 1, b.red & 1);
        QCOMPARE(a.green & 1, b.green & 1);
        QCOMPARE(a.blue & 1, b.blue & 1);
        moved += a.red != b.red || a.green != b.green || a.blue != b.blue;
      }
    // Equal bits alone would also pass if the menu choice had no effect. At least one value must
    // have gone the other way, such as 199 against 201.
    QVERIFY(moved > 0);
  }

  // The plain run from start to finish. The third button does the hide and then opens the save
  // dialog itself, which is why three presses use up four answers.
  void wholeHideThroughTheButtons() {
    const auto saved = *folder_ / "saved.png";
    services_->answers = {*folder_ / "carrier.png", *folder_ / "key.png", *folder_ / "message.txt",
                          saved};
    QVERIFY(press(*dialog_, "loadOriginalImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    QVERIFY(press(*dialog_, "loadMessageFile"));

    QCOMPARE(services_->titles(),
             QStringList({"Open Image Whose LOOK ALIKE Should be Created ", " Open Key Image  ",
                          " Open Message File Which Should Be Hidden ", " Save Image AS "}));
    // The status line as it stood when each file dialog opened, one entry for each title above.
    QCOMPARE(services_->statusAtDialogs,
             QStringList({"Please select the image in which you want to HIDE !",
                          "Please select the Key Image !",
                          "Please browse the message file to HIDE + ENCRYPT !",
                          "Please select destination path to save the Image !"}));
    const auto& save = services_->dialogs.back();
    QVERIFY(save.save);
    QCOMPARE(QString::fromUtf8(save.defaultExtension.data()), QString("bmp"));
    // The name offered is made from the original's: carrier.png gives carrier-hidden.png.
    QCOMPARE(services_->offeredNames.last(), QString("carrier-hidden.png"));
    // The first text comes from loading the original; the other two come from the third button,
    // one before the save dialog and one after it.
    QCOMPARE(services_->texts(),
             QStringList({kMaximum4kb, " Message Successfully Written ",
                          " Image Successully Saved , Location : " + qs(saved)}));
    for (const auto& m : services_->messages) {
      QCOMPARE(m.style, runs::MessageStyle::DialogBox);
      // When a box opens, the prompt of the step before it has already given way to the welcome
      // text.
      QCOMPARE(m.status, kWelcome);
      QVERIFY(!m.failure);  // all three inform
    }
    QCOMPARE(dialog_->statusText(), kWelcome);
    QVERIFY(std::filesystem::file_size(saved) > 0);

    QVERIFY(dialog_->session().savedShown());
    QCOMPARE(visiblePathBoxes(), kPathBoxes);
    QCOMPARE(pathIn("originalPath"), qs(*folder_ / "carrier.png"));
    QCOMPARE(pathIn("keyPath"), qs(*folder_ / "key.png"));
    QCOMPARE(pathIn("messagePath"), qs(*folder_ / "message.txt"));
    // The order is that of the list in visibleCaptions(), not that of the screen. The trailing
    // space in "Saved Image " is part of the label's text.
    QCOMPARE(visibleCaptions(),
             QStringList({"Original Image", "Key Image", "Saved Image ", "Hides Message File"}));
    // The three panels show the original, the key and the saved picture, stretched.
    QVERIFY(closeTo(shownAt(*dialog_, 10, 110, 150, 227), kCarrierColour));
    // The key picture is random, so there is no single colour to expect; it is enough that the
    // panel no longer shows the empty background.
    QVERIFY(!closeTo(shownAt(*dialog_, 170, 110, 150, 227), background()));
    QVERIFY(closeTo(shownAt(*dialog_, 330, 110, 150, 227), kCarrierColour));
  }

  // A step refused before its file dialog opens uses no answer, so a row may hold fewer answers
  // than buttons. In "no key picture", two presses need only carrier.png, because the message
  // button refuses without asking for a file.
  void refusals_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("pathBoxes");
    const QStringList all = {"loadOriginalImage", "loadKeyImage", "loadMessageFile"};
    QTest::newRow("nothing loaded") << QStringList{"loadMessageFile"} << QStringList{}
                                    << QStringList{" Select an Original Image"} << QStringList{};
    QTest::newRow("no key picture")
        << QStringList{"loadOriginalImage", "loadMessageFile"} << QStringList{"carrier.png"}
        << QStringList{kMaximum4kb, " Select Key Image "} << QStringList{"originalPath"};
    QTest::newRow("unreadable picture")
        << QStringList{"loadOriginalImage"} << QStringList{"broken.png"}
        << QStringList{" The image can not be loaded "} << QStringList{};
    // The refused original does not count as loaded: its path is not shown, and the message button
    // asks for an original even though the key picture was accepted.
    QTest::newRow("original too narrow")
        << all << QStringList{"narrow.png", "key.png"}
        << QStringList{" Not Enough space in the Image Select some other Image ",
                       " Select an Original Image"}
        << QStringList{"keyPath"};
    // A refused key picture keeps its path on show.
    QTest::newRow("flat key picture")
        << all << QStringList{"carrier.png", "flat.png"}
        << QStringList{kMaximum4kb, " Very poor quality key generated Select some other Image",
                       " Select Key Image "}
        << QStringList{"originalPath", "keyPath"};
    // big.txt has 4479 bytes, the capacity itself, and is still refused, so a message must be
    // smaller than the capacity. Its path is not shown either.
    QTest::newRow("message as large as the capacity")
        << all << QStringList{"carrier.png", "key.png", "big.txt"}
        << QStringList{kMaximum4kb, " Size of File is Too Large :  Maximum Size of Hide File : 4kb"}
        << QStringList{"originalPath", "keyPath"};
  }
  // Every row has to stop short of the save dialog and leave the folder, the saved panel and the
  // status line as they were; only texts and path boxes differ from row to row.
  void refusals() {
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, pathBoxes);
    for (const QString& name : answers) services_->answers.push_back(*folder_ / name.toStdString());
    // Taken before the first press, so that a file left behind by a refused run would be noticed.
    const auto before = folder_->entries();
    for (const QString& button : buttons) QVERIFY(press(*dialog_, qPrintable(button)));

    QCOMPARE(services_->texts(), messages);
    QVERIFY(!services_->titles().contains(" Save Image AS "));
    QCOMPARE(folder_->entries(), before);
    QVERIFY(!dialog_->session().savedShown());
    QCOMPARE(visiblePathBoxes(), pathBoxes);
    QVERIFY(!visibleCaptions().contains("Saved Image "));
    QCOMPARE(dialog_->statusText(), kWelcome);
  }

  // A refusal of what the user chose warns; work that could not be done is critical.
  void failuresCarryTheirWeight() {
    // Six answers for five presses. flat.png is refused, so the key button is pressed again for
    // key.png, which is accepted without a box. gone.txt does not exist, so the message button is
    // pressed again too, and that press uses both message.txt and the save name x.jpg.
    services_->answers = {*folder_ / "carrier.png", *folder_ / "flat.png",    *folder_ / "key.png",
                          *folder_ / "gone.txt",    *folder_ / "message.txt", *folder_ / "x.jpg"};
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadKeyImage",
                               "loadMessageFile", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    QCOMPARE(services_->texts(),
             QStringList({kMaximum4kb, " Very poor quality key generated Select some other Image",
                          " File Could NOT be Opened ", " Message Successfully Written ",
                          " CANNOT Write The Image  "}));
    using runs::Severity;
    // One entry for each box above, in order; nullopt stands for a box that only informs. The
    // missing file is critical, while the flat key and the save name are the user's choices and
    // only warn.
    const std::vector<std::optional<Severity>> weights = {
        std::nullopt, Severity::Warning, Severity::Critical, std::nullopt, Severity::Warning};
    // Indexing is in range because the comparison of texts above has already fixed the number of
    // messages at five.
    for (std::size_t i = 0; i < weights.size(); ++i) {
      const SeenMessage& m = services_->messages[i];
      QCOMPARE(m.failure ? std::optional(m.severity) : std::nullopt, weights[i]);
      QCOMPARE(m.status, kWelcome);
    }
  }

  // The real save dialog asks before the hidden picture replaces a file; "No" goes back to it.
  void replacingAFileIsAsked() {
    // The real services, with real Qt dialogs, in place of the scripted ones. Their settings file
    // is put in the test folder and is removed with it.
    ui::QtDialogServices services(qs(*folder_ / "velmoor.conf"));
    ui::CHideDialog dialog(services, *key_, QImage());
    dialog.show();
    // Ten bytes, so that its size shows at the end whether anything was written over it.
    const auto existing = saveFile(*folder_, "existing.png", 10);
    QStringList asked;
    int saveDialogs = 0;
    // Has to be in place before the first chooseFor(), because the modal windows it answers open
    // while that call is still running.
    ModalScript script([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        asked << box->text();
        // Only the question about replacing gets "No"; the boxes that inform are closed with OK so
        // that the run can go on.
        box->button(box->text().contains("replace") ? QMessageBox::No : QMessageBox::Ok)->click();
      } else if (auto* save = qobject_cast<QFileDialog*>(w)) {
        // After "No" the save dialog is back. Typing the same name again would only bring the same
        // question again, so the second time the script cancels.
        if (saveDialogs++ > 0) return save->reject();
        typeFileName(save, *folder_ / "existing");  // PNG, the filter it starts on
        // accept() is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(save)->accept();
      }
    });
    // chooseFor() is given the file directly, so the only file dialog the script meets is the one
    // for saving.
    QVERIFY(dialog.chooseFor(runs::FilePurpose::OriginalImage, *folder_ / "carrier.png"));
    QVERIFY(dialog.chooseFor(runs::FilePurpose::KeyImage, *folder_ / "key.png"));
    QVERIFY(dialog.chooseFor(runs::FilePurpose::MessageFile, *folder_ / "message.txt"));
    QVERIFY(!script.stuck());
    QCOMPARE(asked, QStringList({kMaximum4kb, " Message Successfully Written ",
                                 "existing.png already exists.\nDo you want to replace it?"}));
    QCOMPARE(saveDialogs, 2);
    QCOMPARE(std::filesystem::file_size(existing), 10u);
    QVERIFY(!dialog.session().savedShown());
  }

  // The message has been hidden in memory by the time the save dialog opens, so its box still
  // appears. What a cancel leaves out is the file, the saved panel with its captions, and the
  // message's path.
  void cancelledSaveKeepsTheSavedPanelEmpty() {
    // nullopt in the queue answers a file dialog with Cancel.
    services_->answers = {*folder_ / "carrier.png", *folder_ / "key.png", *folder_ / "message.txt",
                          std::nullopt};
    const auto before = folder_->entries();
    QVERIFY(press(*dialog_, "loadOriginalImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    QVERIFY(press(*dialog_, "loadMessageFile"));
    QCOMPARE(services_->texts(), QStringList({kMaximum4kb, " Message Successfully Written "}));
    QCOMPARE(folder_->entries(), before);
    QVERIFY(!dialog_->session().savedShown());
    QCOMPARE(visiblePathBoxes(), QStringList({"originalPath", "keyPath"}));
    QCOMPARE(visibleCaptions(), QStringList({"Original Image", "Key Image"}));
    QCOMPARE(dialog_->statusText(), kWelcome);
    QVERIFY(closeTo(shownAt(*dialog_, 330, 110, 150, 227), background()));
  }

  // After a save, the saved panel, its captions and the message's path go as soon as they no
  // longer show what the next save would write: a new original, or a save cancelled.
  void savedPanelEmptiesAfterASave_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("new original") << QStringList{"loadOriginalImage"} << QStringList{"carrier.png"};
    QTest::newRow("save cancelled")
        << QStringList{"loadMessageFile"} << QStringList{"message.txt", ""};
  }
  // Runs a complete hide first, then the row's buttons, and expects the dialog to look as it did
  // before anything was saved.
  void savedPanelEmptiesAfterASave() {
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, answers);
    services_->answers = {*folder_ / "carrier.png", *folder_ / "key.png", *folder_ / "message.txt",
                          *folder_ / "saved.png"};
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    // Shows that the panel was filled, so that finding it empty at the end means it was cleared.
    QVERIFY(closeTo(shownAt(*dialog_, 330, 110, 150, 227), kCarrierColour));
    // The first run has used up its four answers, so these are the next to be taken. An empty
    // string in a row stands for Cancel.
    for (const QString& answer : answers)
      services_->answers.push_back(
          answer.isEmpty() ? std::nullopt : std::optional(*folder_ / answer.toStdString()));
    for (const QString& button : buttons) QVERIFY(press(*dialog_, qPrintable(button)));

    // With nothing left in the queue, the row's buttons did open their dialogs and were not
    // ignored.
    QVERIFY(services_->answers.empty());
    QVERIFY(!dialog_->session().savedShown());
    QCOMPARE(visiblePathBoxes(), QStringList({"originalPath", "keyPath"}));
    QCOMPARE(visibleCaptions(), QStringList({"Original Image", "Key Image"}));
    QVERIFY(closeTo(shownAt(*dialog_, 330, 110, 150, 227), background()));
  }

  // A hide long enough to notice runs off the GUI thread: the dialog keeps repainting and its
  // timers keep ticking, the bar names the step, a click meanwhile does nothing, and the boxes
  // and prompts come in the same order as ever.
  void staysAliveDuringALongHide() {
    // At one bit per colour value, 1600 x 1200 pixels carry 720000 bytes, so the 400000 bytes of
    // long.bin fit and still keep the run busy for a while.
    const auto carrier = savePicture(*folder_, "large.png", randomPicture(1600, 1200, 5));
    const auto saved = *folder_ / "saved.png";
    services_->answers = {carrier, *folder_ / "key.png", saveFile(*folder_, "long.bin", 400000),
                          saved};
    QVERIFY(press(*dialog_, "loadOriginalImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    // Drops the capacity text of this picture, so that the comparison of texts at the end starts
    // with the hide. The recorded titles are kept.
    services_->messages.clear();

    PaintCounter paints(*dialog_);
    auto* bar = dialog_->findChild<QProgressBar*>("runProgress");
    QVERIFY(bar);
    int ticks = 0;
    QStringList barTexts;
    QSet<QString> statuses;  // while the run works
    QTimer ticker;
    ticker.setInterval(10);
    // The handler changes the locals above by reference, so they are declared before the ticker
    // and outlive it.
    connect(&ticker, &QTimer::timeout, [&] {
      if (ticks++ == 0) QVERIFY(press(*dialog_, "loadOriginalImage"));  // ignored: no dialog
      // Asks for a repaint on every tick, so the paint count tells whether the event loop is being
      // served, not whether anything in the dialog changed.
      dialog_->update();
      // A step that has not said how far it is shows a moving bar, named but without a figure.
      if (bar->isVisible()) barTexts << (bar->maximum() == 0 ? bar->format() : bar->text());
      if (dialog_->running()) statuses.insert(dialog_->statusText());
    });
    QElapsedTimer clock;
    clock.start();
    ticker.start();
    // The press returns only when the run is over, with events served meanwhile, so the ticks,
    // paints and texts gathered by then belong to the run.
    QVERIFY(press(*dialog_, "loadMessageFile"));
    // The ticker is due every 10 ms, but the check below asks for only one tick per 100 ms and
    // never fewer than three: a run of 2000 ms needs 20 ticks, one of 150 ms needs 3.
    const qint64 elapsed = clock.elapsed();
    ticker.stop();

    // Generous bounds: a tenth of what an idle event loop would do.
    QVERIFY2(ticks >= std::max<qint64>(3, elapsed / 100),
             qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(elapsed)));
    QVERIFY2(paints.count >= 3, qPrintable(QString("%1 paints").arg(paints.count)));
    QVERIFY(!bar->isVisible());
    // What stands before the first double space is the name of the step; a figure may follow it
    // and is not compared.
    for (const QString& text : barTexts)
      QVERIFY2(QStringList({"enciphering", "encoding", "writing", "reading back"})
                   .contains(text.section("  ", 0, 0)),
               qPrintable(text));
    // The status line says the picture is being saved while it is.
    QVERIFY2(statuses.contains("Please Wait while the Image is being Saved !"),
             qPrintable(QStringList(statuses.values()).join(',')));
    // Original, key, message and save. A fifth title would mean that the click during the run had
    // opened a dialog.
    QCOMPARE(services_->titles().size(), 4);
    QCOMPARE(services_->statusAtDialogs.last(),
             QString("Please select destination path to save the Image !"));
    QCOMPARE(services_->texts(),
             QStringList({" Message Successfully Written ",
                          " Image Successully Saved , Location : " + qs(saved)}));
    for (const auto& m : services_->messages) QCOMPARE(m.status, kWelcome);
    QCOMPARE(dialog_->statusText(), kWelcome);
    QVERIFY(std::filesystem::file_size(saved) > 0);
  }

  // A file dropped on a panel answers the file dialog of the button beneath it; on the third
  // panel it is the message file and the hide run goes on to the save dialog.
  void dropsAnswerTheButtonsFileDialogs() {
    const auto saved = *folder_ / "saved.png";
    // Only the save path is queued, since the three dropped files stand in for the other answers.
    services_->answers = {saved};
    QVERIFY(dropOn(*dialog_, panel(0), {*folder_ / "carrier.png"}));
    // What a drop starts need not be over when dropOn() returns, so QTRY_COMPARE keeps serving
    // events until the text arrives or its time runs out.
    QTRY_COMPARE(services_->texts(), QStringList({kMaximum4kb}));
    QVERIFY(dropOn(*dialog_, panel(1), {*folder_ / "key.png"}));
    QVERIFY(dropOn(*dialog_, panel(2), {*folder_ / "message.txt"}));
    QTRY_COMPARE(services_->texts(),
                 QStringList({kMaximum4kb, " Message Successfully Written ",
                              " Image Successully Saved , Location : " + qs(saved)}));
    // The save dialog is the only one that opened; the dropped files answered the rest.
    QCOMPARE(services_->titles(), QStringList({" Save Image AS "}));
    QCOMPARE(services_->statusAtDialogs,
             QStringList({"Please select destination path to save the Image !"}));
    QCOMPARE(pathIn("originalPath"), qs(*folder_ / "carrier.png"));
    QCOMPARE(pathIn("keyPath"), qs(*folder_ / "key.png"));
    QCOMPARE(pathIn("messagePath"), qs(*folder_ / "message.txt"));
    QVERIFY(dialog_->session().savedShown());
    QVERIFY(closeTo(shownAt(*dialog_, 330, 110, 150, 227), kCarrierColour));
    QCOMPARE(dialog_->statusText(), kWelcome);
  }

  // The panel numbers follow the buttons: 0 for the original, 1 for the key, 2 for the message.
  void dropsGoThroughTheSameChecks_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("message before the pictures")
        << 2 << "message.txt" << QStringList{" Select an Original Image"};
    QTest::newRow("not a picture")
        << 0 << "broken.png" << QStringList{" The image can not be loaded "};
    QTest::newRow("weak key picture")
        << 1 << "flat.png"
        << QStringList{" Very poor quality key generated Select some other Image"};
  }
  void dropsGoThroughTheSameChecks() {
    QFETCH(int, panel);
    QFETCH(QString, file);
    QFETCH(QStringList, messages);
    // The local variable fetched from the row hides the method of the same name, hence "this->".
    QVERIFY(dropOn(*dialog_, this->panel(panel), {*folder_ / file.toStdString()}));
    QTRY_COMPARE(services_->texts(), messages);
    QVERIFY(services_->dialogs.empty());
    QCOMPARE(dialog_->statusText(), kWelcome);
    // The answer went with that one press, used or not: every button asks again.
    services_->answers = {*folder_ / "carrier.png", *folder_ / "key.png", std::nullopt};
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    // One title for each button. A dropped file still waiting to be used would have answered one
    // of them, and that title would be missing.
    QCOMPARE(services_->titles(),
             QStringList({"Open Image Whose LOOK ALIKE Should be Created ", " Open Key Image  ",
                          " Open Message File Which Should Be Hidden "}));
  }

  void dropsThatAreNotTaken_data() {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QStringList>("files");
    // The points are in the coordinates panel() uses, where the first panel spans x 10 to 160 and
    // y 110 to 337 and the second starts at x 170. So y 50 lies above the panels, x 165 lies in
    // the gap, and (85, 200) is well inside the first panel, where the files themselves must be
    // the reason for refusing.
    QTest::newRow("on the banner") << QPoint(250, 50) << QStringList{"carrier.png"};
    QTest::newRow("between the panels") << QPoint(165, 200) << QStringList{"carrier.png"};
    QTest::newRow("two files") << QPoint(85, 200) << QStringList{"carrier.png", "key.png"};
    QTest::newRow("a folder") << QPoint(85, 200) << QStringList{"."};
  }
  void dropsThatAreNotTaken() {
    QFETCH(QPoint, where);
    QFETCH(QStringList, files);
    QList<std::filesystem::path> paths;
    for (const QString& name : files) paths << *folder_ / name.toStdString();
    // With no width or height, the centre of the area is the point itself.
    QVERIFY(!dropOn(*dialog_, centreOf(dialog_->size(), where.x(), where.y(), 0, 0), paths));
    // Gives a run started by mistake time to show itself before its absence is checked.
    QTest::qWait(20);
    QVERIFY(services_->messages.empty());
    QCOMPARE(visiblePathBoxes(), QStringList());
  }

  // Several files, chosen from the menu or dropped on the third panel, are hidden together in
  // an envelope, sealed with a passphrase where one is chosen (asked twice); the extract dialog
  // restores them byte for byte.
  void severalFilesAreHiddenInAnEnvelope_data() {
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("withPassphrase");
    QTest::newRow("chosen, passphrase") << false << true;
    QTest::newRow("dropped, key picture") << true << false;
  }
  void severalFilesAreHiddenInAnEnvelope() {
    QFETCH(bool, dropped);
    QFETCH(bool, withPassphrase);
    // At one bit per colour value these pixels carry 14400 bytes, ample for the 1200 bytes of the
    // two files and the envelope around them.
    const auto carrier = savePicture(*folder_, "roomy.png", randomPicture(240, 160, 6));
    const auto first = saveFile(*folder_, "first.txt", 900, 3);
    const auto second = saveFile(*folder_, "second.bin", 300, 9);
    const auto saved = *folder_ / "envelope.png";
    services_->answers = {carrier, *folder_ / "key.png", saved};
    // Queued in both rows. In the row sealed for the key picture nothing may ask for it, which the
    // recorded purposes show further down.
    services_->passphrases = {kPassphrase};
    if (withPassphrase) dialog_->findChild<QAction*>("sealWithPassphrase")->trigger();
    QVERIFY(press(*dialog_, "loadOriginalImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    if (dropped) {
      QVERIFY(dropOn(*dialog_, panel(2), {first, second}));
    } else {
      // The scripted answer to the menu item's choice of files. The false recorded for it means
      // that files were asked for, not a folder.
      services_->filesToHide = {{first, second}};
      dialog_->findChild<QAction*>("hideFiles")->trigger();
      QCOMPARE(services_->filesToHideFolder, std::vector<bool>{false});
    }
    // Skips the capacity text, whose figure depends on the roomier carrier.
    QTRY_COMPARE(services_->texts().mid(1),
                 QStringList({" Message Successfully Written ",
                              " Image Successully Saved , Location : " + qs(saved)}));
    QCOMPARE(services_->passphrasePurposes, withPassphrase
                                                ? std::vector{runs::PassphrasePurpose::Seal}
                                                : std::vector<runs::PassphrasePurpose>{});
    QCOMPARE(dialog_->session().lastHidden()->envelope->files, 2u);
    // The box has room for one path and shows the first of the files.
    QCOMPARE(pathIn("messagePath"), qs(first));

    const auto restored = *folder_ / "restored";
    QCOMPARE(restoredByTheExtractDialog(saved, restored, {kPassphrase}),
             QStringList({" Files Successfully Restored , Location " + qs(restored)}));
    // Files chosen singly come back directly in the chosen folder, under their own names.
    QVERIFY(readBytes(restored / "first.txt") == readBytes(first));
    QVERIFY(readBytes(restored / "second.bin") == readBytes(second));
  }

  // The adaptive layout, once chosen, is kept; the capacity shown follows it; the picture
  // written holds the file in that layout, which the extract dialog finds without being told.
  void adaptiveLayoutIsWrittenAndKept() {
    const auto carrier = savePicture(*folder_, "roomy.png", randomPicture(240, 160, 6));
    const auto saved = *folder_ / "adaptive.png";
    services_->answers = {carrier, *folder_ / "key.png", *folder_ / "message.txt", saved};
    QVERIFY(press(*dialog_, "loadOriginalImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    auto* adaptive = dialog_->findChild<QAction*>("adaptiveLayout");
    QVERIFY(!adaptive->isChecked());
    // Chosen after the original is loaded, which makes the dialog tell the capacity a second time.
    // That is why four texts are expected: two capacities and the two boxes of the hide.
    adaptive->trigger();
    QCOMPARE(services_->hideLayout(), runs::Layout::Adaptive);
    // The choice of ±1 writing is not offered while this layout is on.
    QVERIFY(!dialog_->findChild<QAction*>("oneSteps")->isEnabled());
    QVERIFY(press(*dialog_, "loadMessageFile"));
    const QStringList texts = services_->texts();
    QCOMPARE(texts.size(), 4);
    // The figures depend on the picture, so only the fixed wording is compared, and that the
    // second capacity differs from the first.
    QVERIFY2(texts[1].startsWith(" Maximum Size of Hide File : ") && texts[1] != texts[0],
             qPrintable(texts.join('|')));
    QCOMPARE(texts.mid(2), QStringList({" Message Successfully Written ",
                                        " Image Successully Saved , Location : " + qs(saved)}));
    QCOMPARE(dialog_->session().lastHidden()->layout, runs::Layout::Adaptive);

    // Closed before the next dialog is made, so that the layout can only have been kept by
    // services_.
    dialog_.reset();
    ui::CHideDialog again(*services_, *key_, QImage());
    QVERIFY(again.findChild<QAction*>("adaptiveLayout")->isChecked());
    QCOMPARE(again.session().layout(), runs::Layout::Adaptive);

    const auto restored = *folder_ / "restored";
    // The text is the one for restored files although a single file was hidden, so here even one
    // message comes back into a folder under its own name.
    QCOMPARE(restoredByTheExtractDialog(saved, restored),
             QStringList({" Files Successfully Restored , Location " + qs(restored)}));
    QVERIFY(readBytes(restored / "message.txt") == readBytes(*folder_ / "message.txt"));
  }

  // An original that is a JPEG, or was decompressed from one, is hidden in only when the user
  // says so after being told why not: "no" writes nothing, "yes" hides, and the panel after the
  // hide says the hide is detectable.
  void jpegOriginalIsUsedOnlyWhenTheUserSaysSo_data() {
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("goOn");
    QTest::newRow("JPEG file, no") << "examples/carrier.jpg" << false;
    QTest::newRow("decompressed from a JPEG, yes") << "tests/fixtures/photos/rocket.png" << true;
  }
  void jpegOriginalIsUsedOnlyWhenTheUserSaysSo() {
    QFETCH(QString, original);
    QFETCH(bool, goOn);
    const auto saved = *folder_ / "saved.png";
    services_->answers = {kSource / original.toStdString(), *folder_ / "key.png",
                          *folder_ / "message.txt", saved};
    // The answer to the question asked while the original is being loaded, apart from the queue of
    // files.
    services_->goOnAnswers = {goOn};
    const auto before = folder_->entries();
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));

    // Asked once, although the row goes on to press the other buttons. A PNG made from a JPEG gets
    // the same question as a JPEG file.
    QCOMPARE(services_->questions.size(), 1u);
    QCOMPARE(services_->questions[0].text,
             QString(" The Image Was Decompressed From A JPEG : Anything Hidden In Its Pixels Can "
                     "Be Detected "));
    // After "no" the original does not count as loaded, so no capacity is told, the key is still
    // accepted, and the message button asks for an original without using the last two answers.
    if (!goOn) {
      QCOMPARE(services_->texts(), QStringList({" Select an Original Image"}));
      QCOMPARE(folder_->entries(), before);
      QVERIFY(!dialog_->session().carrierReady());
      QCOMPARE(visiblePathBoxes(), QStringList({"keyPath"}));
      QVERIFY(!dialog_->visibilityPanel());
      return;
    }
    QVERIFY(std::filesystem::exists(saved));
    QVERIFY(dialog_->visibilityPanel() && dialog_->visibilityPanel()->isVisible());
    QVERIFY2(
        dialog_->visibilityPanel()->verdict().startsWith("Decompressed from a JPEG: detectable."),
        qPrintable(dialog_->visibilityPanel()->verdict()));
  }

  // After a hide the panel says in plain words what the readings of `velmoor analyse` say of
  // the picture written, and shows those readings; the menu shows it again.
  void visibilityPanelReadsThePictureWritten() {
    const auto original = kSource / "tests/fixtures/photos/astronaut.png";
    services_->answers = {original, *folder_ / "key.png", *folder_ / "message.txt",
                          *folder_ / "saved.png"};
    auto* howVisible = dialog_->findChild<QAction*>("howVisible");
    // Before the first hide there are no readings for the menu item to show.
    QVERIFY(!howVisible->isEnabled());
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    // This photograph raises no question about JPEG, unlike rocket.png in the test above, so its
    // verdict rests on the other tests.
    QVERIFY(services_->questions.empty());
    const ui::VisibilityPanel* panel = dialog_->visibilityPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->verdict(), QString("None of the classic tests flags it. Learned detectors, and "
                                       "anyone holding the original, may still tell."));
    const QString readings = panel->findChild<QPlainTextEdit*>("visibilityReadings")->toPlainText();
    QVERIFY2(readings.contains("No trace of a JPEG decompression.") &&
                 readings.contains("Verdict: none of these classic tests flags this picture"),
             qPrintable(readings));
    // visibilityPanel() is used through a pointer to const, and closing a widget changes it.
    const_cast<ui::VisibilityPanel*>(panel)->close();
    QVERIFY(howVisible->isEnabled());
    // The pointer taken earlier is used again: closing only hid the panel, and the menu item shows
    // the same one.
    howVisible->trigger();
    QVERIFY(panel->isVisible());
  }

  // A JPEG original, hidden in its own coefficients on the user's answer (or with the layout
  // chosen in the menu), is saved as a JPEG that differs from it only where the hide moved a
  // coefficient; the fragility is said where the user decides and with the saved picture; the
  // extract dialog finds the file in it without being told.
  void jpegOriginalIsHiddenInItsCoefficients_data() {
    QTest::addColumn<bool>("fromTheMenu");
    QTest::newRow("answered when loaded") << false;
    QTest::newRow("chosen in the menu") << true;
  }
  void jpegOriginalIsHiddenInItsCoefficients() {
    QFETCH(bool, fromTheMenu);
    const auto original = kSource / "examples/carrier.jpg";
    const auto saved = *folder_ / "photo.jpg";
    services_->answers = {original, *folder_ / "key.png", *folder_ / "message.txt", saved};
    // Queued in both rows, but with the layout already chosen in the menu no question is asked and
    // the answer stays unused.
    services_->jpegFileAnswers = {runs::JpegSourceAnswer::HideInCoefficients};
    auto* jpeg = dialog_->findChild<QAction*>("jpegLayout");
    // Has to come before the original is loaded, since loading is when the question would be
    // asked.
    if (fromTheMenu) jpeg->trigger();
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));

    if (fromTheMenu) {
      QVERIFY(services_->questions.empty());
    } else {
      QCOMPARE(services_->questions.size(), 1u);
      QVERIFY2(services_->questions[0].informative.contains(
                   "re-encoding, resizing or recompression destroys the hidden file"),
               qPrintable(services_->questions[0].informative));
    }
    // Both ways must end in the same state: the menu item checked, the other layout unchecked and
    // the choice remembered by the services.
    QVERIFY(jpeg->isChecked());
    QVERIFY(!dialog_->findChild<QAction*>("adaptiveLayout")->isChecked());
    QCOMPARE(services_->hideLayout(), runs::Layout::Jpeg);
    const QStringList texts = services_->texts();
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[0].startsWith(" Maximum Size of Hide File : "), qPrintable(texts[0]));
    QCOMPARE(texts.mid(1), QStringList({" Message Successfully Written ",
                                        " Image Successully Saved , Location : " + qs(saved)}));
    // The last box is the one about the saved picture, and it repeats the warning for users who
    // chose the layout in the menu and saw no question.
    QVERIFY(services_->messages.back().informative.contains("destroys the hidden file"));
    const auto& save = services_->dialogs.back();
    // No other format is offered, as the file is hidden in the JPEG's own coefficients.
    QCOMPARE(QString::fromUtf8(save.filter.data(), save.filter.size()),
             QString("Jpeg (*.jpg)|*.jpg||"));
    QCOMPARE(services_->offeredNames.last(), QString("carrier-hidden.jpg"));
    QCOMPARE(dialog_->session().lastHidden()->layout, runs::Layout::Jpeg);
    // "How visible is it?" reads the file written in its own coefficients, as analyse does.
    const ui::VisibilityPanel* panel = dialog_->visibilityPanel();
    QVERIFY(panel && panel->isVisible());
    QVERIFY2(panel->verdict().startsWith("None of the classic tests flags it."),
             qPrintable(panel->verdict()));
    // The readings must be those for a JPEG's coefficients. A mention of JPEG decompression would
    // mean that the file had been read as plain pixels.
    const QString readings = panel->findChild<QPlainTextEdit*>("visibilityReadings")->toPlainText();
    QVERIFY2(readings.contains("Classic JPEG attacks on this file's own DCT coefficients") &&
                 !readings.contains("JPEG decompression"),
             qPrintable(readings));
    // Both panels show the photograph.
    QVERIFY(!closeTo(shownAt(*dialog_, 10, 110, 150, 227), background()));
    QVERIFY(!closeTo(shownAt(*dialog_, 330, 110, 150, 227), background()));

    // Written from its coefficients: same headers, same size, and pixels close to the original's.
    const auto before = image::loadImage(original, image::FormatCode::Jpeg);
    const auto after = image::loadImage(saved, image::FormatCode::Jpeg);
    QVERIFY(before.image && after.image);
    QCOMPARE(after.image->width(), before.image->width());
    QCOMPARE(after.image->height(), before.image->height());
    // Qt's own JPEG reader opens it as any photograph.
    const QImage opened(qs(saved));
    QVERIFY(!opened.isNull());
    QCOMPARE(opened.size(), QSize(before.image->width(), before.image->height()));
    const auto restored = *folder_ / "restored";
    // No passphrase and no layout is given to the extract dialog; the key picture is enough for it
    // to find the file.
    QCOMPARE(restoredByTheExtractDialog(saved, restored),
             QStringList({" Files Successfully Restored , Location " + qs(restored)}));
    QVERIFY(readBytes(restored / "message.txt") == readBytes(*folder_ / "message.txt"));
  }

  // The jpeg layout is for JPEG photographs: with it chosen (or remembered from one), an
  // original that is no JPEG file is loaded in its pixels under the layout last used for them.
  void jpegLayoutLeavesOtherOriginalsToThePixelLayout() {
    // The order matters: adaptive is chosen first so that it is the last pixel layout in use when
    // jpeg takes over, and so the one to fall back to.
    dialog_->findChild<QAction*>("adaptiveLayout")->trigger();
    dialog_->findChild<QAction*>("jpegLayout")->trigger();
    QCOMPARE(services_->hideLayout(), runs::Layout::Jpeg);
    services_->answers = {*folder_ / "carrier.png"};
    QVERIFY(press(*dialog_, "loadOriginalImage"));

    // The session, the menu and the remembered setting must all have moved back together;
    // otherwise the menu would show one layout while the hide used another.
    QCOMPARE(dialog_->session().layout(), runs::Layout::Adaptive);
    QVERIFY(dialog_->session().carrierReady());
    QVERIFY(!dialog_->findChild<QAction*>("jpegLayout")->isChecked());
    QVERIFY(dialog_->findChild<QAction*>("adaptiveLayout")->isChecked());
    QCOMPARE(services_->hideLayout(), runs::Layout::Adaptive);
    const QStringList texts = services_->texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith(" Maximum Size of Hide File : "), qPrintable(texts[0]));
  }

  // A hide in the adaptive layout sealed with a passphrase is keyed with it too: the extract
  // dialog, finding nothing for the key picture alone, asks for it, asks again after one that
  // finds nothing, and on cancel says there is no hidden file and writes nothing.
  void passphraseIsAskedToFindAKeyedLayout_data() {
    // The layout column holds the object name of a menu item, which the test looks up and triggers
    // directly.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("typed");  // empty: cancelled
    QTest::addColumn<bool>("found");
    const QString right = QString::fromStdString(kPassphrase);
    QTest::newRow("right") << "adaptiveLayout" << QStringList{right} << true;
    QTest::newRow("wrong, then right") << "adaptiveLayout" << QStringList{"not it", right} << true;
    QTest::newRow("cancelled") << "adaptiveLayout" << QStringList{""} << false;
    QTest::newRow("wrong, then cancelled")
        << "adaptiveLayout" << QStringList{"not it", ""} << false;
    QTest::newRow("jpeg layout, right") << "jpegLayout" << QStringList{right} << true;
  }
  void passphraseIsAskedToFindAKeyedLayout() {
    QFETCH(QString, layout);
    QFETCH(QStringList, typed);
    QFETCH(bool, found);
    const bool jpeg = layout == "jpegLayout";
    const auto carrier = jpeg ? kSource / "examples/carrier.jpg"
                              : savePicture(*folder_, "roomy.png", randomPicture(240, 160, 6));
    const auto saved = *folder_ / (jpeg ? "sealed.jpg" : "sealed.png");
    services_->answers = {carrier, *folder_ / "key.png", *folder_ / "message.txt", saved};
    services_->passphrases = {kPassphrase};
    dialog_->findChild<QAction*>(layout)->trigger();
    // Sealing is switched on before the hide, so that the passphrase takes part in placing the
    // file as well as in closing the envelope.
    dialog_->findChild<QAction*>("sealWithPassphrase")->trigger();
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    QVERIFY(std::filesystem::exists(saved));

    // Services of its own, so that the prompts recorded are those of the extraction and not the
    // one the hide made for sealing.
    ScriptedServices extracting;
    for (const QString& passphrase : typed)
      extracting.passphrases.push_back(
          passphrase.isEmpty() ? std::nullopt : std::optional(passphrase.toStdString()));
    const auto restored = *folder_ / "restored";
    // Taken after the hide, so the saved picture is already in the list and only what the
    // extraction adds would show.
    const auto before = folder_->entries();
    const QStringList texts = runExtractDialog(extracting, saved, restored);

    // Asked only to find the file: the passphrase that found it opened the envelope too.
    QCOMPARE(extracting.passphrasePurposes,
             std::vector<runs::PassphrasePurpose>(typed.size(), runs::PassphrasePurpose::Find));
    // One entry for each prompt, holding the reason shown with it. The first is empty because
    // nothing has failed yet; "wrong, then right" gives an empty one and then the refusal.
    QCOMPARE(extracting.passphraseRefusals.size(), typed.size());
    QCOMPARE(extracting.passphraseRefusals.first(), QString());
    if (typed.size() > 1)
      QCOMPARE(extracting.passphraseRefusals[1],
               QString("no hidden file for this key picture with that passphrase either"));
    if (found) {
      QCOMPARE(texts, QStringList({" Files Successfully Restored , Location " + qs(restored)}));
      QVERIFY(readBytes(restored / "message.txt") == readBytes(*folder_ / "message.txt"));
      return;
    }
    QCOMPARE(texts, QStringList({" Either The Image Does not Incorporate The Message Or Invalid "
                                 "Key "}));
    // The extraction ends before the folder is asked for, so the third queued answer stays unused.
    QVERIFY(!extracting.titles().contains(" Restore The Hidden Files In "));
    QCOMPARE(folder_->entries(), before);
    QCOMPARE(extracting.messages[0].informative,
             qs(saved) +
                 ": no hidden file for this key picture alone, and no passphrase was "
                 "given to look with");
  }

  // Where the command line names an option as the way out, the desktop names its own: a menu
  // item, or loading again to answer the question.
  void reasonsNameTheDesktopsWayOut_data() {
    // An empty layout leaves the menu alone, so the hide runs in the default layout.
    QTest::addColumn<QString>("layout");  // the menu's layout item, if any
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("wayOut");
    QTest::newRow("too large, fits in an envelope")
        << ""
        << "carrier.png"
        << "zeros.txt"
        << " Size of File is Too Large :  Maximum Size of Hide File : 4kb"
        << "hide it in an envelope (More > Hide Several Files..., choosing it alone)";
  }
  void reasonsNameTheDesktopsWayOut() {
    QFETCH(QString, layout);
    QFETCH(QString, original);
    QFETCH(QString, message);
    QFETCH(QString, refusal);
    QFETCH(QString, wayOut);
    // 8000 bytes are more than the 4479 the carrier holds, so the file is refused as it is. Being
    // all zeros it would fit inside an envelope, and that is the way out the reason has to name.
    writeBytes(*folder_ / "zeros.txt", std::vector<std::uint8_t>(8000, 0));
    if (!layout.isEmpty()) dialog_->findChild<QAction*>(layout)->trigger();
    services_->answers = {*folder_ / original.toStdString(), *folder_ / "key.png",
                          *folder_ / message.toStdString()};
    for (const char* button : {"loadOriginalImage", "loadKeyImage", "loadMessageFile"})
      QVERIFY(press(*dialog_, button));
    // Found by its text, because loading the original has already shown a box of its own.
    const auto shown = std::find_if(services_->messages.begin(), services_->messages.end(),
                                    [&](const SeenMessage& m) { return m.text == refusal; });
    // Checked before the iterator is followed, and on failure it lists the texts that did appear.
    QVERIFY2(shown != services_->messages.end(), qPrintable(services_->texts().join('|')));
    QVERIFY2(shown->informative.contains(wayOut), qPrintable(shown->informative));
    // Options of the command line start with two dashes, so none may turn up in the reason of any
    // box.
    for (const SeenMessage& m : services_->messages)
      QVERIFY2(!m.informative.contains("--"), qPrintable(m.informative));
  }

 private:
  // The extract dialog's whole run over `saved` with the key picture, restoring into
  // `restored`: the texts it showed, and "button not pressed" when one of its buttons was not.
  QStringList restoredByTheExtractDialog(const std::filesystem::path& saved,
                                         const std::filesystem::path& restored,
                                         std::deque<std::optional<std::string>> passphrases = {}) {
    // Services used for this run only; of what they record, just the texts are handed back.
    ScriptedServices extracting;
    extracting.passphrases = std::move(passphrases);
    return runExtractDialog(extracting, saved, restored);
  }
  // The same run answered by `extracting`, which keeps what the run asked.
  QStringList runExtractDialog(ScriptedServices& extracting, const std::filesystem::path& saved,
                               const std::filesystem::path& restored) {
    // In the order of the three buttons: the picture, the key, then the place to restore into.
    extracting.answers = {saved, *folder_ / "key.png", restored};
    ui::CExtractDialog extract(extracting, *key_, QImage());
    extract.show();
    // Stops at the first button that cannot be pressed. The text returned cannot equal what a
    // caller expects, so the failed comparison names the button.
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      if (!press(extract, button)) return {QStringLiteral("button not pressed: ") + button};
    return extracting.texts();
  }
  QPoint panel(int index) const {
    // The panels are 150 wide and 160 apart, so indexes 0, 1 and 2 start at x 10, 170 and 330, the
    // same places shownAt() is given in the tests.
    return centreOf(dialog_->size(), 10 + 160 * index, 110, 150, 227);
  }
  // Hiding changes values slightly and the picture is stretched on its way to the panel, so each
  // channel may be off by up to 2: a red of 202 still passes for 200, 203 does not.
  static bool closeTo(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  }
  // The window's own colour, which is what a panel shows while it has no picture.
  QColor background() const { return dialog_->palette().color(QPalette::Window); }
  QStringList visiblePathBoxes() const {
    QStringList shown;
    for (const QString& name : kPathBoxes)
      if (dialog_->findChild<ui::PathBox*>(name)->isVisible()) shown << name;
    return shown;
  }
  // Qualified because the member's name hides the free function of the same name.
  QString pathIn(const QString& name) const { return testing::pathIn(*dialog_, name); }
  QStringList visibleCaptions() const {
    QStringList shown;
    // The texts must match the labels exactly, spaces included. The list sets the order of the
    // result, whatever order the labels were created in.
    for (const char* text : {"Original Image", "Key Image", "Saved Image ", "Hides Message File"})
      for (const auto* label : dialog_->findChildren<QLabel*>())
        if (label->text() == QLatin1String(text) && label->isVisible()) shown << text;
    return shown;
  }

  // Members are destroyed in reverse order, so the dialog goes before the key, the services and
  // the folder it was built on, even when cleanup() has not run.
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<ScriptedServices> services_;
  std::unique_ptr<keying::KeyMaterial> key_;
  std::unique_ptr<ui::CHideDialog> dialog_;
};

// The class is defined in this source file, so the test runner gets it as a plain QObject, which
// is all QtTest needs to find and run the slots.
std::unique_ptr<QObject> makeHideDialogTest() { return std::make_unique<HideDialogTest>(); }

}  // namespace velmoor::testing

#include "HideDialogTest.moc"
