// The editor's panels on a large list, for preview_speed.sh: opens the list
// in the window (offscreen), shows the problems panel and the handheld
// preview or not, and prints, one "name value" a line:
//   open_s          the Open of the list
//   fill_s          from showing the panels to the check's lines in the
//                   panel and the preview's database read back
//   kept_check_mb   what the check keeps to redo only the changed rows
//   database_mb     the preview's database, held in memory
//   lines_mb        what the problems panel's lines hold
//   build_s         the in-memory build of the preview
//   edit_s          one edit of a headword to the panel updated again
//   edit_rows_ms    15 single edits (a letter more, a headword made equal
//                   to the row before's, a definition over the limit, a
//                   row inserted, a row removed): min, median and max of
//                   the time to the changed rows' lines in the panel
//   edit_check_ms   the same edits to the full check's lines (figures too)
//   edit_settled_ms the same edits to both panels up to date (the preview's
//                   database rebuilt too)
//   edit_busy_rows_ms  10 edits 400 ms apart, while the jobs of the edit
//                   before still run: to the changed rows' lines
//   lookups_1000_s  1000 lookups of headwords in the preview's database
//   list_1000_s     1000 lists of 40 headwords from a prefix
//   rss_mb          the process's resident memory once the panels are filled
//                   again after the edit (or after the Open, without them)
//   steady_mb       the same a second later, the window idle
//   peak_mb         its peak
//   heap_used_mb    the heap's bytes in use then (glibc), and
//   heap_held_mb    what the heap holds, used or free
//   problems        the panel's lines that name a row
// Usage: preview_bench LIST [--no-panels]
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>  // mallinfo2
#endif

#include "document.h"
#include "editor_bench_support.h"
#include "glosswork_dlg.h"
#include "preview_panel.h"
#include "preview_panels.h"
#include "prompts.h"
#include "reader/database_browse.h"
#include "reader/database_lookup.h"
#include "url_opener.h"
#include "word_grid.h"

namespace {

double statusMb(const char* key) {
  const long kib = bench::statusKib(key);
  return kib < 0 ? 0 : kib / 1024.0;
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
  bench::AnsweringPrompts prompts("box");
  bench::NoUrlOpener opener;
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
    std::printf("kept_check_mb %.1f\n", static_cast<double>(p.keptCheckBytes()) / (1 << 20));
    const auto database = p.preview()->database();
    if (!database) return 1;
    std::printf("build_s %.3f\n", database->buildSeconds);
    std::printf("database_mb %.1f\nlines_mb %.1f\n",
                static_cast<double>(database->bytes->size()) / (1 << 20),
                static_cast<double>(p.problems()->lines().heldBytes()) / (1 << 20));
    // One edit: the first headword gets a letter more.
    glosswork::WordGrid& grid = *window.grid();
    const QString first = grid.cellText(1, glosswork::WordGrid::kWordColumn);
    start = std::chrono::steady_clock::now();
    grid.setCellText(1, glosswork::WordGrid::kWordColumn, first + QStringLiteral("x"));
    QApplication::processEvents();
    if (!waitFor([&] { return p.current(); }, 120000)) return 1;
    std::printf("edit_s %.3f\n", since(start));
    // Single edits of several kinds across the list, each left to settle:
    // the time to the changed rows' lines in the panel, and to the full
    // check's.
    {
      glosswork::Document& document = window.document();
      std::optional<std::chrono::steady_clock::time_point> rowsAt, checkedAt;
      const auto connection = QObject::connect(&p, &glosswork::PreviewPanels::rowsChecked, [&] {
        if (!rowsAt) rowsAt = std::chrono::steady_clock::now();
      });
      const auto checkedConnection = QObject::connect(&p, &glosswork::PreviewPanels::checked, [&] {
        checkedAt = std::chrono::steady_clock::now();
      });
      std::vector<double> rowsMs, checkMs, fullMs;
      const int count = document.words().rowCount();
      const int edits = 15;
      for (int n = 0; n < edits; ++n) {
        const int row = 1000 + n * ((count - 2000) / edits);  // the model's row
        rowsAt.reset();
        checkedAt.reset();
        start = std::chrono::steady_clock::now();
        switch (n % 5) {
          case 0:  // a letter more
            grid.setCellText(row + 1, glosswork::WordGrid::kWordColumn,
                             grid.cellText(row + 1, glosswork::WordGrid::kWordColumn) + "x");
            break;
          case 1:  // the headword of the row before: equal headwords
            grid.setCellText(row + 1, glosswork::WordGrid::kWordColumn,
                             grid.cellText(row, glosswork::WordGrid::kWordColumn));
            break;
          case 2:  // a definition over the limit
            grid.setCellText(row + 1, glosswork::WordGrid::kDefinitionColumn,
                             QString(9000, QLatin1Char('d')));
            break;
          case 3: document.insertRows(row, 1, QStringLiteral("Insert rows")); break;
          case 4: document.removeRows({row}, QStringLiteral("Delete rows")); break;
        }
        QApplication::processEvents();
        if (!waitFor([&] { return p.current(); }, 120000)) return 1;
        fullMs.push_back(since(start) * 1000);
        const auto ms = [&](const std::optional<std::chrono::steady_clock::time_point>& at) {
          return at ? std::chrono::duration<double>(*at - start).count() * 1000 : fullMs.back();
        };
        checkMs.push_back(ms(checkedAt));
        rowsMs.push_back(rowsAt ? ms(rowsAt) : checkMs.back());
        std::printf("  edit %d (kind %d): rows %.0f ms, check %.0f ms, settled %.0f ms%s\n", n + 1,
                    n % 5, rowsMs.back(), checkMs.back(), fullMs.back(),
                    rowsAt ? "" : " (no changed rows' lines)");
      }
      // Edits 400 ms apart, each while the jobs of the one before still run
      // (its full check or the preview's build): the time to the changed
      // rows' lines.
      std::vector<double> busyMs;
      for (int n = 0; n < 10; ++n) {
        const int row = 1500 + n * ((count - 3000) / 10);
        rowsAt.reset();
        start = std::chrono::steady_clock::now();
        grid.setCellText(row + 1, glosswork::WordGrid::kWordColumn,
                         grid.cellText(row + 1, glosswork::WordGrid::kWordColumn) + "y");
        if (!waitFor([&] { return rowsAt.has_value(); }, 5000)) return 1;
        busyMs.push_back(std::chrono::duration<double>(*rowsAt - start).count() * 1000);
        waitFor([&] { return since(start) >= 0.4; }, 1000);
      }
      if (!waitFor([&] { return p.current(); }, 120000)) return 1;
      QObject::disconnect(connection);
      QObject::disconnect(checkedConnection);
      const auto figures = [](const char* name, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        std::printf("%s %.0f %.0f %.0f\n", name, ms.front(), ms[ms.size() / 2], ms.back());
      };
      std::printf("edits %d\n", edits);
      figures("edit_rows_ms", rowsMs);
      figures("edit_check_ms", checkMs);
      figures("edit_settled_ms", fullMs);
      figures("edit_busy_rows_ms", busyMs);
    }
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
    std::printf("problems %d\n", p.problems()->lines().rowLines());
  }
  QApplication::processEvents();
  std::printf("rss_mb %.1f\n", statusMb("VmRSS:"));
  // A second later, the window idle: what the author's editor holds on to.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("steady_mb %.1f\npeak_mb %.1f\n", statusMb("VmRSS:"), statusMb("VmHWM:"));
#if defined(__GLIBC__)
  const struct mallinfo2 heap = mallinfo2();
  std::printf("heap_used_mb %.1f\nheap_held_mb %.1f\n",
              static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
              static_cast<double>(heap.arena + heap.hblkhd) / (1024.0 * 1024.0));
#endif
  return 0;
}
