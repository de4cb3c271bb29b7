// velmoor-gui: the desktop application. The process ends when the main window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

#include "files/InterruptCleanup.h"
#include "ui/DataFiles.h"
#include "ui/DialogServices.h"
#include "ui/MainDialog.h"

namespace {

void nameTheApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("velmoor"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VELMOOR_VERSION));
}

void describeTheCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Hides a file inside an ordinary picture, with another picture as the key."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("picture"),
      QStringLiteral("A steganographed picture to open in the extract dialog."),
      QStringLiteral("[picture]"));
}

// --help and --version are answered on the terminal, without a display.
bool answersOnTheTerminal(int argc, char** argv) {
  const char* const options[] = {"-h", "--help", "-v", "--version"};
  return std::any_of(argv + 1, argv + argc, [&](const char* argument) {
    return std::any_of(std::begin(options), std::end(options),
                       [&](const char* option) { return qstrcmp(argument, option) == 0; });
  });
}

// The answer to --help or --version; other arguments beside them do not matter.
int answerOnTheTerminal(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  nameTheApplication();
  QCommandLineParser parser;
  describeTheCommandLine(parser);
  parser.parse(QCoreApplication::arguments());
  QTextStream out(stdout);
  if (parser.isSet(QStringLiteral("version")))
    out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
        << '\n';
  else
    out << parser.helpText();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (answersOnTheTerminal(argc, argv)) return answerOnTheTerminal(argc, argv);

  // Where a folder has no unnamed temporary files, a save in progress has a short private name;
  // a signal then removes it, and a file size limit becomes a message instead of an end.
  const velmoor::files::InterruptCleanup interruptCleanup;
  QApplication app(argc, argv);
  nameTheApplication();
  QApplication::setDesktopFileName(QStringLiteral(VELMOOR_APP_ID));
  QApplication::setWindowIcon(velmoor::ui::applicationIcon());
  QCommandLineParser parser;
  describeTheCommandLine(parser);
  parser.process(app);
  const QStringList pictures = parser.positionalArguments();
  if (pictures.size() > 1)
    QTextStream(stderr) << "velmoor-gui: only the first picture is opened; "
                        << pictures.mid(1).join(u' ') << " left alone\n";

  velmoor::ui::QtDialogServices services;
  velmoor::ui::CMainDialog window(
      services, velmoor::ui::DataFiles::standard(QCoreApplication::applicationDirPath()));
  window.show();
  if (!pictures.isEmpty()) {
    const std::filesystem::path picture =
        QFile::encodeName(QFileInfo(pictures.front()).absoluteFilePath()).toStdString();
    QTimer::singleShot(0, &window, [&window, picture] { window.extractFrom(picture); });
  }
  window.exec();
  return 0;
}
