// The editor's panels on a large list, for preview_speed.sh: opens the list
// in the window (offscreen), shows the problems panel and the handheld
// preview or not, and prints, one "name value" a line:
//   open_s          the Open of the list
//   fill_s          from showing the panels to the check's lines in the
//                   panel and the preview's database read back
//   build_s         the in-memory build of the preview
//   edit_s          one edit of a headword to the panel updated again
//   lookups_1000_s  1000 lookups of headwords in the preview's database
//   list_1000_s     1000 lists of 40 headwords from a prefix
//   rss_mb          the process's resident memory at the end
//   peak_mb         its peak
//   problems        the panel's lines that name a row
// Usage: preview_bench LIST [--no-panels]
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "document.h"
#include "glosswork_dlg.h"
#include "preview_panel.h"
#include "preview_panels.h"
#include "prompts.h"
#include "reader/database_browse.h"
#include "reader/database_lookup.h"
#include "url_opener.h"
#include "word_grid.h"

namespace {

// Answers every box at once: the figures are the program's, not a person's.
class SilentPrompts : public glosswork::Prompts {
 public:
  void message(glosswork::BoxIcon, const QString&, const QString& text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
  }
  void report(glosswork::BoxIcon, const QString&, const QString& text, const QString&) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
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

class NoUrls : public glosswork::UrlOpener {
 public:
  bool open(const QUrl&) override { return false; }
};

double statusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  return 0;
}

template <typename Done>
bool waitFor(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview_bench LIST [--no-panels]\n");
    return 2;
  }
  const bool panels = !(argc > 2 && std::strcmp(argv[2], "--no-panels") == 0);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SilentPrompts prompts;
  NoUrls opener;
  glosswork::CGlossworkDlg window(prompts, opener);
  window.show();
  auto start = std::chrono::steady_clock::now();
  if (!window.openWordListFile(QString::fromLocal8Bit(argv[1]))) return 1;
  std::printf("open_s %.3f\n", since(start));
  glosswork::PreviewPanels& p = *window.previewPanels();
  if (panels) {
    start = std::chrono::steady_clock::now();
    QObject::connect(&p, &glosswork::PreviewPanels::checked, [&] {
      std::printf("  checked at %.3f s, resident %.1f MB\n", since(start), statusMb("VmRSS:"));
    });
    QObject::connect(&p, &glosswork::PreviewPanels::built, [&] {
      std::printf("  built at %.3f s, resident %.1f MB\n", since(start), statusMb("VmRSS:"));
    });
    p.problemsDock()->show();
    p.previewDock()->show();
    if (!waitFor([&] { return p.current(); }, 120000)) return 1;
    std::printf("fill_s %.3f\n", since(start));
    const auto database = p.preview()->database();
    if (!database) return 1;
    std::printf("build_s %.3f\n", database->buildSeconds);
    // One edit: the first headword gets a letter more.
    glosswork::WordGrid& grid = *window.grid();
    const QString first = grid.cellText(1, glosswork::WordGrid::kWordColumn);
    start = std::chrono::steady_clock::now();
    grid.setCellText(1, glosswork::WordGrid::kWordColumn, first + QStringLiteral("x"));
    QApplication::processEvents();
    if (!waitFor([&] { return p.current(); }, 120000)) return 1;
    std::printf("edit_s %.3f\n", since(start));
    // Every 126th headword, as the qvdump figures take them.
    const auto& words = window.document().words();
    std::vector<std::string> heads;
    for (int row = 0; row < words.rowCount() && heads.size() < 1000; row += 126)
      heads.emplace_back(words.bytes(row, 0));
    const auto db = p.preview()->database();
    start = std::chrono::steady_clock::now();
    size_t found = 0;
    for (const std::string& h : heads)
      found += !qv::lookupWord(db->reader, h, db->language).matches.empty();
    std::printf("lookups_1000_s %.3f\n", since(start));
    start = std::chrono::steady_clock::now();
    size_t listed = 0;
    for (const std::string& h : heads)
      listed += qv::listHeadwords(db->reader, h.substr(0, 3), db->language, 40).headwords.size();
    std::printf("list_1000_s %.3f\n", since(start));
    std::printf("found %zu of %zu; listed %zu\n", found, heads.size(), listed);
    std::printf("problems %d\n", glosswork::rowProblemCount(p.problems()->lines()));
  }
  QApplication::processEvents();
  std::printf("rss_mb %.1f\npeak_mb %.1f\n", statusMb("VmRSS:"), statusMb("VmHWM:"));
  return 0;
}
