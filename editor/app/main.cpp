// Glosswork: the dictionary editor.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QWindow>

#include "editor_config.h"
#include "glosswork_dlg.h"
#include "qt_prompts.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glosswork"));
  QApplication::setApplicationVersion(QString::fromUtf8(glosswork::config::kVersion));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/glosswork.png")));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("QV Glossaview Dictionary Maker"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("WORDLIST.csv"),
                               QStringLiteral("A CSV word list to open at start."),
                               QStringLiteral("[WORDLIST.csv]"));
  // For the end-to-end test: build through the window and save its picture.
  QCommandLineOption driveOption(QStringLiteral("drive-build"),
                                 QStringLiteral("Build DATABASE through the window, then quit."),
                                 QStringLiteral("DATABASE"));
  QCommandLineOption pictureOption(QStringLiteral("picture"),
                                   QStringLiteral("Where --drive-build saves the window."),
                                   QStringLiteral("PNG"));
  driveOption.setFlags(QCommandLineOption::HiddenFromHelp);
  pictureOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(driveOption);
  parser.addOption(pictureOption);
  parser.process(app);

  glosswork::QtPrompts prompts;
  glosswork::DesktopUrlOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  prompts.setParent(&window);
  window.show();
  if (!parser.positionalArguments().isEmpty())
    window.openWordListFile(parser.positionalArguments().constFirst());
  if (parser.isSet(driveOption)) {
    if (!waitUntilShown(window)) return 3;
    return glosswork::driveBuild(window, parser.value(driveOption), parser.value(pictureOption));
  }
  return QApplication::exec();
}
