// editor_ops: the editor's Open and Save of a word list, timed inside one
// window (no dialogs: every question is answered yes), for
// editor_vs_compiler.sh. Prints one line:
//   open_ms=O save_ms=S rss_before_kib=A rss_open_kib=B hwm_open_kib=C
// where rss_open_kib is the resident memory with the list open and
// hwm_open_kib the peak while opening it.
//
//   QT_QPA_PLATFORM=offscreen editor_ops LIST SAVED
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "glosswork_dlg.h"
#include "prompts.h"
#include "url_opener.h"

namespace {

long statusKib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = key;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

class YesPrompts final : public glosswork::Prompts {
 public:
  void message(glosswork::BoxIcon, const QString&, const QString& text) override {
    std::fprintf(stderr, "editor_ops: %s\n", qPrintable(text));
  }
  void report(glosswork::BoxIcon, const QString&, const QString& text, const QString&) override {
    std::fprintf(stderr, "editor_ops: %s\n", qPrintable(text));
  }
  bool askYesNo(glosswork::BoxIcon, const QString&, const QString&) override { return true; }
  glosswork::SaveChoice askSaveChanges(const QString&, const QString&) override {
    return glosswork::SaveChoice::Discard;
  }
  std::optional<int> askNumber(const QString&, const QString&, int value, int, int) override {
    return value;
  }
  QString askOpenFile(const glosswork::FileRequest&, QString&) override { return {}; }
  QString askSaveFile(const glosswork::FileRequest&) override { return {}; }
  bool askBackOrContinue(const QString&, const QString&) override { return true; }
  bool keepWaiting(const QString&) override { return true; }
  void waitEnded() override {}
  void runDialog(QDialog&) override {}
  void beep() override {}
};

class NoOpener final : public glosswork::UrlOpener {
 public:
  bool open(const QUrl&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: editor_ops LIST SAVED\n");
    return 2;
  }
  YesPrompts prompts;
  NoOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  window.show();
  QApplication::processEvents();
  const long before = statusKib("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  if (!window.openWordListFile(QString::fromLocal8Bit(argv[1]))) return 1;
  const qint64 openMs = clock.elapsed();
  QApplication::processEvents();
  const long opened = statusKib("VmRSS:");
  const long peak = statusKib("VmHWM:");
  const QString saved = QString::fromLocal8Bit(argv[2]);
  clock.restart();
  if (!window.writeWordList(saved, saved.endsWith(QStringLiteral(".tab"))
                                       ? glosswork::CGlossworkDlg::ListForm::Tab
                                       : glosswork::CGlossworkDlg::ListForm::Csv))
    return 1;
  const qint64 saveMs = clock.elapsed();
  std::printf("open_ms=%lld save_ms=%lld rss_before_kib=%ld rss_open_kib=%ld hwm_open_kib=%ld\n",
              static_cast<long long>(openMs), static_cast<long long>(saveMs), before, opened, peak);
  return 0;
}
