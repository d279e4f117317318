// Glosswork: the dictionary editor.
#include <QApplication>
#include <QCommandLineParser>

#include "editor_config.h"
#include "glosswork_dlg.h"
#include "qt_prompts.h"
#include "url_opener.h"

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
  parser.process(app);

  glosswork::QtPrompts prompts;
  glosswork::DesktopUrlOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  prompts.setParent(&window);
  window.show();
  if (!parser.positionalArguments().isEmpty())
    window.openWordListFile(parser.positionalArguments().constFirst());
  return QApplication::exec();
}
