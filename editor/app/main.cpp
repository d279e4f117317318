// Glosswork: the dictionary editor.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "editor_config.h"
#include "glosswork_dlg.h"
#include "qt_prompts.h"
#include "recent_files.h"
#include "script_driver.h"
#include "url_opener.h"

namespace {

// Waits until the window system shows the window (at most 10 s).
bool waitUntilShown(QWidget& window) {
  QElapsedTimer clock;
  clock.start();
  while (!window.windowHandle() || !window.windowHandle()->isExposed()) {
    if (clock.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

struct Options {
  QCommandLineOption drive{QStringLiteral("drive-build"),
                           QStringLiteral("Build DATABASE through the window, then quit."),
                           QStringLiteral("DATABASE")};
  QCommandLineOption picture{QStringLiteral("picture"),
                             QStringLiteral("Where --drive-build saves the window."),
                             QStringLiteral("PNG")};
};

void describe(QCommandLineParser& parser, Options& options) {
  QCoreApplication::setApplicationName(QStringLiteral("Glosswork"));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(glosswork::config::kVersion));
  parser.setApplicationDescription(QStringLiteral("QV Glossaview Dictionary Maker"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("WORDLIST.csv"),
                               QStringLiteral("A CSV word list to open at start."),
                               QStringLiteral("[WORDLIST.csv]"));
  // For the end-to-end test: build through the window and save its picture.
  options.drive.setFlags(QCommandLineOption::HiddenFromHelp);
  options.picture.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(options.drive);
  parser.addOption(options.picture);
}

// True when an argument asks only for the help or the version text. These
// are answered before a window system is needed, so that they work on a
// server, over ssh and in a package build, where QApplication cannot start.
bool answersWithoutWindows(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help" || argument == "--help-all" || argument == "-v" ||
        argument == "--version")
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answersWithoutWindows(argc, argv)) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    parser.process(app);  // prints the text and ends the program with 0
    return 0;
  }

  QApplication app(argc, argv);
  QCommandLineParser parser;
  Options options;
  describe(parser, options);
  // The desktop entry's name without ".desktop": Wayland compositors find
  // the window's icon and name through it.
  QGuiApplication::setDesktopFileName(QStringLiteral(GLOSSWORK_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/glosswork.png")));
  parser.process(app);

  glosswork::QtPrompts prompts;
  glosswork::DesktopUrlOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  prompts.setParent(&window);
  window.setRecentFilesSettings(glosswork::RecentFiles::userSettingsFile());
  window.show();
  if (!parser.positionalArguments().isEmpty())
    window.openWordListFile(parser.positionalArguments().constFirst());
  if (parser.isSet(options.drive)) {
    if (!waitUntilShown(window)) return 3;
    const int result =
        glosswork::driveBuild(window, parser.value(options.drive), parser.value(options.picture));
    // The process ends here: freeing the list row by row and taking the
    // window down would only lengthen the scripted run.
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return QApplication::exec();
}
