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

#include "editor_bench_support.h"
#include "glosswork_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: editor_ops LIST SAVED\n");
    return 2;
  }
  bench::AnsweringPrompts prompts("editor_ops");
  bench::NoUrlOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  window.show();
  QApplication::processEvents();
  const long before = bench::statusKib("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  if (!window.openWordListFile(QString::fromLocal8Bit(argv[1]))) return 1;
  const qint64 openMs = clock.elapsed();
  QApplication::processEvents();
  const long opened = bench::statusKib("VmRSS:");
  const long peak = bench::statusKib("VmHWM:");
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
