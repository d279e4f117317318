/*
 * Runs one fixed pass over the window and turns the outcome into a return code. Each step rests on
 * the one before: the panels must be shown and the check ended before a problem line can be
 * clicked, and the click is judged by the grid's current row before anything is typed into the
 * lookup box. Results that arrive later are awaited by running the event loop in short turns,
 * since a blocking wait would stop the window as well.
 */
#include "preview_driver.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <cstdio>

#include "driver_events.h"
#include "glosswork_dlg.h"
#include "preview_panel.h"
#include "preview_panels.h"
#include "problems_panel.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// Tests done before the clock, so a condition that already holds succeeds even with a limit of 0.
// One turn of events can carry the wait a little past ms.
bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

int drivePreview(CGlossworkDlg& window, const QString& prefix, const QString& picture) {
  PreviewPanels& panels = *window.previewPanels();
  for (QAction* item : window.viewMenu()->actions())
    if (item->text() == QStringLiteral("Problems") ||
        item->text() == QStringLiteral("Handheld preview"))
      item->trigger();
  if (!waitFor([&] { return panels.current(); }, 60000)) {
    std::fprintf(stderr, "the check did not end\n");
    return 1;
  }
  const auto& lines = panels.problems()->lines();
  int first = -1;
  for (size_t i = 0; i < lines.size() && first < 0; ++i)
    if (lines.row(i) >= 0) first = static_cast<int>(i);
  if (first < 0) {
    std::fprintf(stderr, "no line names a row\n");
    return 1;
  }
  QListView* list = panels.problems()->list();
  const QModelIndex line = list->model()->index(first, 0);
  // visualRect gives a place outside the viewport for a line scrolled out of view, so the
  // scrolling comes first.
  list->scrollTo(line);
  QApplication::processEvents();
  clickAt(list->viewport(), QRectF(list->visualRect(line)).center());
  QApplication::processEvents();
  const int row = window.grid()->currentIndex().row();
  std::fprintf(stderr, "clicked \"%s\": current row %d\n",
               qPrintable(lines.text(static_cast<size_t>(first))), row + 1);
  if (row != lines.row(static_cast<size_t>(first))) return 1;

  QLineEdit* box = panels.preview()->lookupBox();
  click(box);
  for (const QChar c : prefix) {
    // Key code 0 is enough: the line edit inserts the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
  }
  QListWidget* headwords = panels.preview()->headwordList();
  const bool listed = waitFor([&] { return headwords->count() > 0; }, 10000);
  QApplication::processEvents();
  // Saved before the list is judged, so a failed lookup leaves a picture too; a failed save
  // returns 2 even then.
  if (!window.grab().save(picture)) return 2;
  if (!listed) {
    std::fprintf(stderr, "the lookup box listed nothing for \"%s\"\n", qPrintable(prefix));
    return 1;
  }
  std::fprintf(stderr, "listed from \"%s\": %s ... (%d)\n", qPrintable(prefix),
               qPrintable(headwords->item(0)->text()), headwords->count());
  return headwords->item(0)->text().startsWith(prefix, Qt::CaseInsensitive) ? 0 : 1;
}

}  // namespace glosswork
