// SPDX-License-Identifier: GPL-3.0-or-later
// velmoor-gui: the desktop application. The process ends when the main window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "files/InterruptCleanup.h"
#include "ui/CommandLine.h"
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

// Whether an argument could be an option: without one there is nothing to answer on the terminal.
bool givesOptions(int argc, char** argv) {
  return std::any_of(argv + 1, argv + argc, [](const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
  });
}

// Help, version and usage errors are answered on the terminal, also without a display: the
// command line is read first by an application on the offscreen platform (the last -platform
// given is the one used), which also takes Qt's own options out of it. Returns only when the
// desktop application is wanted.
void answerOnTheTerminal(int argc, char** argv) {
  char platformOption[] = "-platform";
  char offscreen[] = "offscreen";
  std::vector<char*> arguments(argv, argv + argc);
  arguments.insert(arguments.end(), {platformOption, offscreen});
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  // What the offscreen platform has to say (no runtime folder, say) is not the answer.
  const QtMessageHandler previousHandler =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  {
    const QApplication app(count, arguments.data());
    nameTheApplication();
    // Answers and complaints name the program that was run; the settings keep the shared name.
    QCoreApplication::setApplicationName(QStringLiteral("velmoor-gui"));
    QCommandLineParser parser;
    describeTheCommandLine(parser);
    parser.process(QCoreApplication::arguments());  // ends the process once it has answered
  }
  qInstallMessageHandler(previousHandler);
}

// Whether the platform is named on the command line, which Qt reads as "-platform NAME".
bool namesPlatform(int argc, char** argv) {
  return std::any_of(argv + 1, argv + argc, [](const char* argument) {
    const std::string_view option = argument;
    return option == "-platform" || option == "--platform";
  });
}

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Without a display Qt would end the process with an abort and advice to reinstall; the user
// is told what is missing instead, and where to turn on a terminal.
void needADisplay(int argc, char** argv) {
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM") ||
      namesPlatform(argc, argv))
    return;
  std::fputs(
      "velmoor-gui: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
      "on a terminal, use velmoor (velmoor --help tells how)\n",
      stderr);
  std::exit(1);
}

// A display that is named but cannot be opened ends Qt's start with a fatal message: said
// here with the same advice, and exit status 1 instead of an abort.
void startupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return;
  }
  std::fprintf(stderr,
               "velmoor-gui: the display could not be opened; on a terminal, use velmoor "
               "(velmoor --help tells how)\n");
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (givesOptions(argc, argv)) answerOnTheTerminal(argc, argv);
  needADisplay(argc, argv);

  // Where a folder has no unnamed temporary files, a save in progress has a short private name;
  // a signal then removes it, and a file size limit becomes a message instead of an end.
  const velmoor::files::InterruptCleanup interruptCleanup;
  const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);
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
  // The name as given: it need not be valid text, and the command line opens such files too.
  const std::vector<std::filesystem::path> named =
      velmoor::ui::namedPictures({argv + 1, static_cast<std::size_t>(argc - 1)});

  velmoor::ui::QtDialogServices services;
  velmoor::ui::CMainDialog window(
      services, velmoor::ui::DataFiles::standard(QCoreApplication::applicationDirPath()));
  window.show();
  if (!named.empty()) {
    const std::filesystem::path picture =
        std::filesystem::absolute(named.front()).lexically_normal();
    QTimer::singleShot(0, &window, [&window, picture] { window.extractFrom(picture); });
  }
  window.exec();
  return 0;
}
