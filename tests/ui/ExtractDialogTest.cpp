// SPDX-License-Identifier: GPL-3.0-or-later
// The extract dialog driven through its buttons, with the user's answers scripted.
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "ModalScript.h"
#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "envelope/Envelope.h"
#include "runs/HideSession.h"
#include "runs/Messages.h"
#include "support/ScriptedView.h"
#include "ui/DialogServices.h"
#include "ui/ExtractDialog.h"

namespace velmoor::testing {

namespace {

const QString kWelcome = "Welcome to Velmoor Version 2.1 !";
const QStringList kPathBoxes = {"carrierPath", "keyPath", "outputPath"};
const std::string kPassphrase = "lantern under the bridge";

}  // namespace

class ExtractDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<TempFolder>();
    const auto carrier = savePicture(*folder_, "carrier.png", randomPicture(120, 100, 5));
    const auto key = savePicture(*folder_, "key.png", randomPicture(64, 64, 77));
    savePicture(*folder_, "other.png", randomPicture(64, 64, 78));
    savePicture(*folder_, "flat.png", solidPicture(50, 50, {0, 0, 0}));
    // Too narrow for a record and too small for the adaptive layout.
    savePicture(*folder_, "narrow.png", randomPicture(89, 11, 3));
    const auto note = saveFile(*folder_, "note.txt", 300);
    // The picture to extract from, made by the hide run itself.
    ScriptedHide hide;
    hide.answers = {carrier, key, note, *folder_ / "steg.png"};
    keying::KeyMaterial hideKey;
    runs::HideSession session(hide, hideKey);
    session.loadOriginalImage();
    session.loadKeyImage();
    QCOMPARE(session.loadMessageFile(), runs::Outcome::Done);

    services_ = std::make_unique<ScriptedServices>();
    key_ = std::make_unique<keying::KeyMaterial>();
    dialog_ = std::make_unique<ui::CExtractDialog>(*services_, *key_, QImage());
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void cleanup() {
    dialog_.reset();
    folder_.reset();
  }

  void startsWithCaptionsAndPathsHidden() {
    QCOMPARE(dialog_->windowTitle(), QString("EXTRACT THE MESSAGE FILE FROM IMAGE"));
    QCOMPARE(dialog_->statusText(), kWelcome);
    QCOMPARE(visiblePathBoxes(), QStringList());
    QCOMPARE(visibleCaptions(), QStringList());
  }

  void wholeExtractThroughTheButtons() {
    services_->answers = {*folder_ / "steg.png", *folder_ / "key.png", *folder_ / "recovered"};
    QVERIFY(press(*dialog_, "loadStegImage"));
    QVERIFY(press(*dialog_, "loadKeyImage"));
    QVERIFY(press(*dialog_, "extractMessageFile"));

    const auto recovered = *folder_ / "recovered.txt";
    QCOMPARE(services_->titles(),
             QStringList({" Open Image With Hidden Message ", " Open Key Image  ",
                          " Save The Extracted File At "}));
    QCOMPARE(
        services_->statusAtDialogs,
        QStringList({"Please Select the image storing Hidden data !", "Please Select Key image !",
                     "Please Wait while the file is being Extracted !"}));
    QCOMPARE(services_->texts(),
             QStringList({" File Successfully Extracted , Location " + qs(recovered)}));
    QCOMPARE(services_->messages[0].style, runs::MessageStyle::DialogBox);
    QVERIFY(!services_->messages[0].failure);
    // The extraction is over when its box says so, and so is the prompt.
    QCOMPARE(services_->messages[0].status, kWelcome);
    QCOMPARE(services_->storedExtensions.last(), QString("txt"));
    QCOMPARE(dialog_->statusText(), kWelcome);
    QVERIFY(readBytes(recovered) == readBytes(*folder_ / "note.txt"));

    QCOMPARE(visiblePathBoxes(), kPathBoxes);
    QCOMPARE(pathIn("carrierPath"), qs(*folder_ / "steg.png"));
    QCOMPARE(pathIn("keyPath"), qs(*folder_ / "key.png"));
    QCOMPARE(pathIn("outputPath"), qs(recovered));
    QCOMPARE(visibleCaptions(), QStringList({"Steganographed Image", "Key Image"}));
    const QColor background = dialog_->palette().color(QPalette::Window);
    QVERIFY(shownAt(*dialog_, 10, 105, 200, 230) != background);
    QVERIFY(shownAt(*dialog_, 260, 105, 200, 230) != background);
  }

  // Pictures dropped on the panels answer the buttons' file dialogs; the rest is the same run.
  void dropsAnswerTheButtonsFileDialogs() {
    services_->answers = {*folder_ / "recovered"};
    QVERIFY(
        dropOn(*dialog_, centreOf(dialog_->size(), 10, 105, 200, 230), {*folder_ / "steg.png"}));
    QVERIFY(
        dropOn(*dialog_, centreOf(dialog_->size(), 260, 105, 200, 230), {*folder_ / "key.png"}));
    QTRY_COMPARE(pathIn("keyPath"), qs(*folder_ / "key.png"));
    QCOMPARE(pathIn("carrierPath"), qs(*folder_ / "steg.png"));
    QVERIFY(services_->dialogs.empty());
    QVERIFY(services_->messages.empty());
    // Nothing to drop on below the key panel: the extract button is pressed as ever.
    QVERIFY(
        !dropOn(*dialog_, centreOf(dialog_->size(), 343, 403, 131, 27), {*folder_ / "key.png"}));
    QVERIFY(press(*dialog_, "extractMessageFile"));
    QCOMPARE(services_->titles(), QStringList({" Save The Extracted File At "}));
    QVERIFY(readBytes(*folder_ / "recovered.txt") == readBytes(*folder_ / "note.txt"));
  }

  // A name typed with the stored extension is taken as it is; one without gets it.
  void storedExtensionCompletesTheName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("without") << "report"
                             << "report.txt";
    QTest::newRow("with") << "report.txt"
                          << "report.txt";
    QTest::newRow("another") << "report.old"
                             << "report.old.txt";
  }
  void storedExtensionCompletesTheName() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    services_->answers = {*folder_ / "steg.png", *folder_ / "key.png",
                          *folder_ / typed.toStdString()};
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));
    QCOMPARE(pathIn("outputPath"), qs(*folder_ / written.toStdString()));
    QVERIFY(readBytes(*folder_ / written.toStdString()) == readBytes(*folder_ / "note.txt"));
  }

  // A file that cannot be written is a critical failure, told in one box that names the file
  // and why beneath the fixed text.
  void aFailedWriteIsOneCriticalBoxWithItsReason() {
    services_->answers = {*folder_ / "steg.png", *folder_ / "key.png",
                          *folder_ / "missing" / "out"};
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));
    QCOMPARE(services_->texts(), QStringList({" Problem In Extracting The File "}));
    const SeenMessage& seen = services_->messages.front();
    QCOMPARE(seen.severity, runs::Severity::Critical);
    QVERIFY2(seen.informative.startsWith(qs(*folder_ / "missing" / "out.txt") + ": "),
             qPrintable(seen.informative));
  }

  // The real save dialog asks before the extracted file replaces one, under the name the stored
  // extension completes; "No" goes back to it, and nothing is written.
  void replacingAFileIsAsked() {
    ui::QtDialogServices services(qs(*folder_ / "velmoor.conf"));
    ui::CExtractDialog dialog(services, *key_, QImage());
    dialog.show();
    const auto existing = saveFile(*folder_, "recovered.txt", 10);
    QStringList asked;
    std::vector<int> icons;
    int saveDialogs = 0;
    ModalScript script([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        asked << box->text();
        icons.push_back(box->icon());
        box->button(box->text().contains("replace") ? QMessageBox::No : QMessageBox::Ok)->click();
      } else if (auto* save = qobject_cast<QFileDialog*>(w)) {
        if (saveDialogs++ > 0) return save->reject();
        typeFileName(save, *folder_ / "recovered");
        static_cast<QDialog*>(save)->accept();
      }
    });
    QVERIFY(dialog.chooseFor(runs::FilePurpose::StegImage, *folder_ / "steg.png"));
    QVERIFY(dialog.chooseFor(runs::FilePurpose::KeyImage, *folder_ / "key.png"));
    QVERIFY(press(dialog, "extractMessageFile"));
    QVERIFY(!script.stuck());
    // The cancel that follows says nothing: nothing failed.
    QCOMPARE(asked, QStringList({"recovered.txt already exists.\nDo you want to replace it?"}));
    QCOMPARE(icons, (std::vector<int>{QMessageBox::Warning}));
    QCOMPARE(saveDialogs, 2);
    QCOMPARE(std::filesystem::file_size(existing), 10u);
  }

  // An envelope opens with its passphrase, or without asking when the key picture's identity
  // sealed it, and its files are restored into the folder chosen. The closing box names the
  // folder they are in, the one they were hidden from inside the chosen one, and opens it.
  void envelopeIsRestoredIntoAFolder_data() {
    QTest::addColumn<bool>("withPassphrase");
    QTest::newRow("passphrase") << true;
    QTest::newRow("key picture") << false;
  }
  void envelopeIsRestoredIntoAFolder() {
    QFETCH(bool, withPassphrase);
    const auto envelope = hideEnvelope(withPassphrase ? std::optional(kPassphrase) : std::nullopt);
    const auto restored = *folder_ / "restored";
    services_->answers = {envelope, *folder_ / "key.png", restored};
    services_->passphrases = {kPassphrase};
    services_->openFolders = true;
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));

    QCOMPARE(services_->passphrasePurposes, withPassphrase
                                                ? std::vector{runs::PassphrasePurpose::Open}
                                                : std::vector<runs::PassphrasePurpose>{});
    QCOMPARE(services_->titles().last(), QString(" Restore The Hidden Files In "));
    QVERIFY(services_->dialogs.back().folder);
    QCOMPARE(services_->texts(),
             QStringList({" Files Successfully Restored , Location " + qs(restored / "docs")}));
    QVERIFY(!services_->messages[0].failure);
    QVERIFY(services_->messages[0].offersFolder);
    QCOMPARE(services_->opened, std::vector<QUrl>({QUrl::fromLocalFile(qs(restored / "docs"))}));
    QVERIFY(readBytes(restored / "docs" / "a.txt") == readBytes(*folder_ / "docs" / "a.txt"));
    QVERIFY(readBytes(restored / "docs" / "inner" / "b.bin") ==
            readBytes(*folder_ / "docs" / "inner" / "b.bin"));
    QCOMPARE(pathIn("outputPath"), qs(restored));
    QCOMPARE(dialog_->statusText(), kWelcome);
  }

  // Nobody was asked about the names in the envelope: a file of the same name in the chosen
  // folder is kept, and the restore is refused whole, in one box that names the file.
  void envelopeNeverReplacesAFileInTheFolder() {
    const auto envelope = hideEnvelope(std::nullopt);
    const auto restored = *folder_ / "restored";
    std::filesystem::create_directories(restored / "docs");
    writeBytes(restored / "docs" / "a.txt", {'m', 'i', 'n', 'e'});
    services_->answers = {envelope, *folder_ / "key.png", restored};
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));

    QCOMPARE(services_->texts(), QStringList({" Problem In Extracting The File "}));
    const SeenMessage& seen = services_->messages.front();
    QVERIFY2(seen.informative.contains("\"docs/a.txt\"") && seen.informative.contains(qs(restored)),
             qPrintable(seen.informative));
    QCOMPARE(seen.caption, QString(" VELMOOR "));
    QVERIFY(readBytes(restored / "docs" / "a.txt") ==
            (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    QVERIFY(!std::filesystem::exists(restored / "docs" / "inner"));
  }

  // Cancel at the passphrase keeps the extraction as it always was: the save dialog, and the
  // hidden file written as stored, NAME.age, still sealed.
  void cancelledPassphraseSavesTheEnvelopeAsStored() {
    const auto envelope = hideEnvelope(kPassphrase);
    services_->answers = {envelope, *folder_ / "key.png", *folder_ / "sealed"};
    services_->passphrases = {std::nullopt};
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));

    const auto written = *folder_ / "sealed.age";
    QCOMPARE(services_->passphrasePurposes.size(), 1u);
    QCOMPARE(services_->titles().last(), QString(" Save The Extracted File At "));
    QCOMPARE(services_->storedExtensions.last(), QString("age"));
    QCOMPARE(services_->texts(),
             QStringList({" File Successfully Extracted , Location " + qs(written)}));
    // The envelope itself: it opens with its passphrase.
    const auto opened =
        envelope::openEnvelope(readBytes(written), envelope::Passphrase(kPassphrase));
    QVERIFY(std::holds_alternative<envelope::OpenedEnvelope>(opened));
    QVERIFY(!std::filesystem::exists(*folder_ / "sealed"));
  }

  // A wrong passphrase is asked for again, with the reason and no box, in the same extraction:
  // the right one restores the files; Cancel then keeps Cancel's word and saves it as stored.
  void wrongPassphraseIsAskedForAgain_data() {
    QTest::addColumn<bool>("rightOne");
    QTest::addColumn<QString>("message");
    QTest::newRow("then the right one") << true << " Files Successfully Restored , Location ";
    QTest::newRow("then cancel") << false << " File Successfully Extracted , Location ";
  }
  void wrongPassphraseIsAskedForAgain() {
    QFETCH(bool, rightOne);
    QFETCH(QString, message);
    const std::optional<std::string> second = rightOne ? std::optional(kPassphrase) : std::nullopt;
    const auto envelope = hideEnvelope(kPassphrase);
    services_->answers = {envelope, *folder_ / "key.png", *folder_ / "restored"};
    services_->passphrases = {"lantern over the bridge", second};
    for (const char* button : {"loadStegImage", "loadKeyImage", "extractMessageFile"})
      QVERIFY(press(*dialog_, button));

    QCOMPARE(services_->passphrasePurposes.size(), 2u);
    QCOMPARE(services_->passphraseRefusals,
             QStringList({" The Passphrase Does Not Open The Hidden File "}));
    QCOMPARE(services_->texts().size(), 1);
    QVERIFY2(services_->texts().front().startsWith(message),
             qPrintable(services_->texts().front()));
    QCOMPARE(std::filesystem::exists(*folder_ / "restored" / "docs" / "a.txt"), second.has_value());
    QCOMPARE(std::filesystem::exists(*folder_ / "restored.age"), !second.has_value());
    QCOMPARE(dialog_->statusText(), kWelcome);
  }

  void refusals_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("styles");  // D: dialog box, P: plain notice
    QTest::addColumn<QStringList>("pathBoxes");
    QTest::addColumn<QStringList>("captions");
    // The file each box's reason names first; none for a box without a reason.
    QTest::addColumn<QStringList>("about");
    const QStringList all = {"loadStegImage", "loadKeyImage", "extractMessageFile"};
    const QStringList both = {"carrierPath", "keyPath"};
    const QStringList bothCaptions = {"Steganographed Image", "Key Image"};
    QTest::newRow("nothing loaded") << QStringList{"extractMessageFile"} << QStringList{}
                                    << QStringList{" Select Steganographed Image"} << "D"
                                    << QStringList{} << QStringList{} << QStringList{""};
    QTest::newRow("no key picture")
        << QStringList{"loadStegImage", "extractMessageFile"} << QStringList{"steg.png"}
        << QStringList{" Select Key Image "} << "D" << QStringList{"carrierPath"}
        << QStringList{"Steganographed Image"} << QStringList{""};
    // The caption stays, the path does not.
    QTest::newRow("picture too narrow")
        << all << QStringList{"narrow.png", "key.png"}
        << QStringList{"Image Does Not Hide Any Message ", " Select Steganographed Image"} << "DD"
        << QStringList{"keyPath"} << bothCaptions << QStringList{"narrow.png", ""};
    QTest::newRow("flat key picture")
        << all << QStringList{"steg.png", "flat.png"}
        << QStringList{" Very poor quality key generated Select some other Image",
                       " Select Key Image "}
        << "DD" << both << bothCaptions << QStringList{"flat.png", ""};
    // Refused before the save dialog: no file is made, and the one box says why.
    QTest::newRow("wrong key picture")
        << all << QStringList{"steg.png", "other.png"}
        << QStringList{" Either The Image Does not Incorporate The Message Or Invalid Key "} << "P"
        << both << bothCaptions << QStringList{"steg.png"};
    // Nothing failed: nothing is said.
    QTest::newRow("save cancelled") << all << QStringList{"steg.png", "key.png", ""}
                                    << QStringList{} << "" << both << bothCaptions << QStringList{};
  }
  void refusals() {
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, styles);
    QFETCH(QStringList, pathBoxes);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, about);
    for (const QString& name : answers) {
      if (name.isEmpty())
        services_->answers.push_back(std::nullopt);
      else
        services_->answers.push_back(*folder_ / name.toStdString());
    }
    const auto before = folder_->entries();
    for (const QString& button : buttons) QVERIFY(press(*dialog_, qPrintable(button)));

    QCOMPARE(services_->texts(), messages);
    QString seenStyles;
    for (const auto& m : services_->messages)
      seenStyles += m.style == runs::MessageStyle::PlainNotice ? 'P' : 'D';
    QCOMPARE(seenStyles, styles);
    // Refusals, each under the welcome text: nothing is under way any more.
    for (const auto& m : services_->messages) {
      QCOMPARE(m.severity, runs::Severity::Warning);
      QCOMPARE(m.status, kWelcome);
      QCOMPARE(m.caption, QString(" VELMOOR "));
    }
    QCOMPARE(services_->messages.size(), std::size_t(about.size()));
    for (qsizetype i = 0; i < about.size(); ++i) {
      const QString& reason = services_->messages[std::size_t(i)].informative;
      if (about[i].isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
      else
        QVERIFY2(reason.startsWith(qs(*folder_ / about[i].toStdString()) + ": "),
                 qPrintable(reason));
    }
    QCOMPARE(services_->titles().contains(" Save The Extracted File At "),
             answers.contains(QString()));
    QCOMPARE(folder_->entries(), before);
    QCOMPARE(visiblePathBoxes(), pathBoxes);
    QCOMPARE(visibleCaptions(), captions);
    QCOMPARE(dialog_->statusText(), kWelcome);
  }

 private:
  // A picture hiding an envelope of the folder docs/ (a.txt, inner/b.bin), sealed with the
  // passphrase or, without one, for the key picture; made by the hide run the command line uses.
  std::filesystem::path hideEnvelope(const std::optional<std::string>& passphrase) {
    std::filesystem::create_directories(*folder_ / "docs" / "inner");
    saveFile(*folder_, "docs/a.txt", 700, 3);
    saveFile(*folder_, "docs/inner/b.bin", 200, 9);
    const auto carrier = savePicture(*folder_, "roomy.png", randomPicture(240, 160, 6));
    const auto steg = *folder_ / "envelope.png";
    ScriptedHide hide;
    hide.answers = {carrier, *folder_ / "key.png", *folder_ / "docs", steg};
    hide.passphrase = passphrase;
    keying::KeyMaterial hideKey;
    runs::HideSession session(hide, hideKey);
    session.packAsEnvelope(
        {{*folder_ / "docs"},
         passphrase ? runs::EnvelopeLock::Passphrase : runs::EnvelopeLock::KeyPicture});
    session.loadOriginalImage();
    session.loadKeyImage();
    if (session.loadMessageFile() != runs::Outcome::Done) qFatal("the envelope was not hidden");
    return steg;
  }

  QStringList visiblePathBoxes() const {
    QStringList shown;
    for (const QString& name : kPathBoxes)
      if (dialog_->findChild<ui::PathBox*>(name)->isVisible()) shown << name;
    return shown;
  }
  QString pathIn(const QString& name) const { return testing::pathIn(*dialog_, name); }
  QStringList visibleCaptions() const {
    QStringList shown;
    for (const char* text : {"Steganographed Image", "Key Image"})
      for (const auto* label : dialog_->findChildren<QLabel*>())
        if (label->text() == QLatin1String(text) && label->isVisible()) shown << text;
    return shown;
  }

  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<ScriptedServices> services_;
  std::unique_ptr<keying::KeyMaterial> key_;
  std::unique_ptr<ui::CExtractDialog> dialog_;
};

std::unique_ptr<QObject> makeExtractDialogTest() { return std::make_unique<ExtractDialogTest>(); }

}  // namespace velmoor::testing

#include "ExtractDialogTest.moc"
