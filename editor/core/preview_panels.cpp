#include "preview_panels.h"

#include <QAction>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#include "document.h"
#include "glosswork_dlg.h"
#include "packed_rows.h"
#include "panel_jobs.h"
#include "preview_panel.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// The quiet time after an edit before the check of the changed rows
// starts, and after that before the full check's: typing on supersedes
// them rather than waiting for them.
constexpr int kRowsDelayMs = 30;
constexpr int kCheckDelayMs = 100;
// How long the changed rows' check waits for the engine, a few
// milliseconds at a time, before it tries again later.
constexpr int kEngineWaitMs = 150;
constexpr int kEngineWaitStepMs = 3;
// More changed rows than this are left to the full check.
constexpr size_t kMaxChangedRows = 20000;
constexpr int kBuildDelayMs = 200;

// Runs call with a flag that is set when stop is (a newer request) or when
// an author's command wants the engine (BackgroundUse::cancelFlag).
template <typename Call>
auto withStop(const std::atomic<bool>& stop, Call call) {
  qv::CancelFlag either{false};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done.load()) {
      if (stop.load() || qv::BackgroundUse::cancelFlag().load()) either.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  auto result = call(&either);
  done.store(true);
  watch.join();
  return result;
}

// Rows (ascending) after an edit: moved with the rows that came or went;
// changed rows added when asked.
void followEdit(std::vector<int64_t>& rows, const qv::RowEdit& e, bool addChanged) {
  const int64_t end = e.first + e.count;
  switch (e.kind) {
    case qv::RowEdit::Kind::Changed: break;
    case qv::RowEdit::Kind::Inserted:
      for (int64_t& r : rows)
        if (r >= e.first) r += e.count;
      break;
    case qv::RowEdit::Kind::Removed:
      std::erase_if(rows, [&](int64_t r) { return r >= e.first && r < end; });
      for (int64_t& r : rows)
        if (r >= end) r -= e.count;
      break;
  }
  if (addChanged && e.kind != qv::RowEdit::Kind::Removed) {
    for (int64_t r = e.first; r < end; ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  }
}

// Marks moved with rows that came (delta > 0) or went (delta < 0) at
// first: each cell asks the marks before the edit for its row then.
class MovedMarks : public WordListModel::CellMarks {
 public:
  MovedMarks(std::shared_ptr<const WordListModel::CellMarks> before, int first, int delta)
      : m_before(std::move(before)), m_first(first), m_delta(delta) {}
  bool mark(int row, int column, QColor* colour, QString* tooltip) const override {
    if (!m_before) return false;
    if (row >= m_first) {
      // A row that came has no mark yet.
      if (m_delta > 0 && row < m_first + m_delta) return false;
      row -= m_delta;
    }
    return m_before->mark(row, column, colour, tooltip);
  }

 private:
  std::shared_ptr<const WordListModel::CellMarks> m_before;
  int m_first;
  int m_delta;
};

}  // namespace

PreviewPanels::PreviewPanels(CGlossworkDlg& window, Document& document, WordGrid& grid)
    : QObject(&window),
      m_window(window),
      m_document(document),
      m_grid(grid),
      m_lines(std::make_shared<ProblemList>()) {
  mapLargeBlocksApart();
  m_problems = new ProblemsPanel(&window);
  m_problemsDock = window.addPanel(m_problems, QStringLiteral("Problems"),
                                   QStringLiteral("problemsPanel"), Qt::BottomDockWidgetArea);
  m_preview = new PreviewPanel(&window);
  // On a short screen the preview scrolls rather than making the window
  // taller than the screen.
  auto* previewScroll = new QScrollArea(&window);
  previewScroll->setFrameShape(QFrame::NoFrame);
  previewScroll->setWidgetResizable(true);
  previewScroll->setWidget(m_preview);
  m_previewDock = window.addPanel(previewScroll, QStringLiteral("Handheld preview"),
                                  QStringLiteral("previewPanel"), Qt::RightDockWidgetArea);
  // The preview shares the side with the options as a tab, so that the grid
  // keeps its height and each has the side's whole height; the problems'
  // long lines run under the grid.
  if (QDockWidget* options = window.optionsPanel()) window.tabifyDockWidget(options, m_previewDock);
  // The dock's tab bars take no Tab: the keys go from the panel's last
  // control back to the grid (the View menu brings a panel to the front).
  for (QTabBar* tabs : window.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
    tabs->setFocusPolicy(Qt::NoFocus);
  // Shown from the View menu, a panel comes to the front of its tabs.
  for (QDockWidget* dock : {m_problemsDock, m_previewDock})
    connect(dock->toggleViewAction(), &QAction::triggered, dock, [this, dock](bool shown) {
      if (!shown) return;
      dock->raise();
      if (dock == m_problemsDock) placeProblems();
    });
  // Shown from the View menu: an author who does not open them pays for no
  // check and no build.
  m_problemsDock->hide();
  m_previewDock->hide();
  for (QDockWidget* dock : {m_problemsDock, m_previewDock})
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool) {
      if (active() && !m_current) documentChanged(false);
    });
  m_count = new QLabel(&window);
  m_count->setObjectName(QStringLiteral("problemCount"));
  window.statusBar()->addPermanentWidget(m_count);

  m_kept = std::make_shared<qv::KeptRowCheck>();
  m_checkJob = new PanelJob([this] { return prepareCheck(); }, kRowsDelayMs, this);
  m_buildJob = new PanelJob(
      [this]() -> PanelJob::Work {
        std::shared_ptr<const qv::RowSource> rows;
        qv::MemoryList list;
        if (!sharedSnapshot(rows, list)) return {};
        auto result = std::make_shared<BuildResult>();
        m_buildResult = result;
        const std::string language = m_document.languageName();
        const bool unicode = m_document.options().unicode != 0;
        const std::string codePage = m_document.codePage();
        return [rows, list, result, language, unicode, codePage](const std::atomic<bool>& stop) {
          const auto start = std::chrono::steady_clock::now();
          qv::MemoryDatabase db;
          {
            qv::BackgroundUse use;
            if (!use.began()) return PanelJob::Outcome::Again;
            db = withStop(stop, [&](const qv::CancelFlag* flag) {
              return qv::buildDatabaseInMemory(list, flag);
            });
          }
          if (db.cancelled || db.refused) return PanelJob::Outcome::Again;
          result->seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          if (!db.error.empty()) {
            result->error = db.error;
            return PanelJob::Outcome::Done;
          }
          auto database = std::make_shared<PreviewDatabase>();
          database->take(std::move(db.bytes), language, unicode, codePage);
          database->buildSeconds = result->seconds;
          if (!stop.load()) {
            // The whole-database check decodes every entry, over the same
            // bytes; the preview's own reader decodes only what it shows.
            qv::DatabaseReader full;
            full.parse(database->bytes, qv::DatabaseReader::Mode::Full);
            if (full.entriesComplete())
              qv::verifyLookups(full, database->language, nullptr, {}, &result->reach);
          }
          result->database = std::move(database);
          return PanelJob::Outcome::Done;
        };
      },
      kBuildDelayMs, this);
  connect(m_checkJob, &PanelJob::finished, this, &PreviewPanels::takeCheck);
  connect(m_buildJob, &PanelJob::finished, this, &PreviewPanels::takeBuild);

  WordListModel& words = m_document.words();
  connect(
      &words, &QAbstractItemModel::dataChanged, this,
      [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
        // The marks' own repaint is no change of the list.
        if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)) {
          noteEdit({qv::RowEdit::Kind::Changed, top.row(), bottom.row() - top.row() + 1});
          documentChanged(false);
        }
      });
  connect(&words, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            noteEdit({qv::RowEdit::Kind::Inserted, first, last - first + 1});
            showMarks(std::make_shared<MovedMarks>(m_shownMarks, first, last - first + 1));
            documentChanged(true);
          });
  connect(&words, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            noteEdit({qv::RowEdit::Kind::Removed, first, last - first + 1});
            showMarks(std::make_shared<MovedMarks>(m_shownMarks, first, -(last - first + 1)));
            documentChanged(true);
          });
  connect(&words, &QAbstractItemModel::modelReset, this, [this] {
    m_editsLost = true;
    showMarks(nullptr);
    documentChanged(true);
  });
  connect(&m_document, &Document::optionChanged, this, [this] {
    m_editsLost = true;
    documentChanged(false);
  });
  connect(m_grid.selectionModel(), &QItemSelectionModel::currentChanged, this,
          &PreviewPanels::showCurrentRow);
  connect(m_problems, &ProblemsPanel::rowChosen, this, &PreviewPanels::chooseRow);
  connect(m_preview, &PreviewPanel::rebuildRequested, this, [this] {
    m_buildJob->requestNow();
    m_preview->setOutOfDate(true, true);
  });
}

PreviewPanels::~PreviewPanels() {
  // The jobs end (and join their threads) before the document goes.
  delete m_checkJob;
  delete m_buildJob;
}

void PreviewPanels::placeProblems() {
  if (m_problemsDock->isFloating()) return;
  const Qt::DockWidgetArea area = m_window.dockWidgetArea(m_problemsDock);
  if (area != Qt::BottomDockWidgetArea && area != Qt::TopDockWidgetArea) return;
  const int wanted = m_problemsDock->sizeHint().height();
  // The first time, the window grows by the panel where the screen has the
  // room, so that the grid keeps its rows...
  if (!m_problemsPlaced && !m_window.isMaximized() && !m_window.isFullScreen()) {
    if (const QScreen* screen = m_window.screen()) {
      const int frame = m_window.frameGeometry().height() - m_window.height();
      const int room = screen->availableGeometry().height() - frame - m_window.height();
      if (room > 0) m_window.resize(m_window.width(), m_window.height() + std::min(room, wanted));
    }
  }
  m_problemsPlaced = true;
  // ...and the panel takes at most a fifth of the window's height.
  QTimer::singleShot(0, this, [this, wanted] {
    if (m_problemsDock->isFloating()) return;
    m_window.resizeDocks({m_problemsDock}, {std::min(wanted, m_window.height() / 5)}, Qt::Vertical);
  });
}

bool PreviewPanels::busy() const { return m_checkJob->pending() || m_buildJob->pending(); }

bool PreviewPanels::snapshot(std::shared_ptr<const qv::RowSource>& rows,
                             qv::MemoryList& list) const {
  // The options as Save writes them in the settings header line.
  if (!m_document.headerOptions(list.options, nullptr)) return false;
  list.form = m_document.form() == ListForm::Tab ? qv::ListForm::Tab : qv::ListForm::Csv;
  rows = std::make_shared<const PackedRows>(m_document.words());
  list.rows = rows.get();
  return true;
}

bool PreviewPanels::sharedSnapshot(std::shared_ptr<const qv::RowSource>& rows,
                                   qv::MemoryList& list) {
  // The check's and the build's jobs of one state of the document share
  // one copy of its rows.
  if (!m_snapshot || m_snapshotGeneration != m_generation) {
    std::shared_ptr<const qv::RowSource> fresh;
    if (!snapshot(fresh, m_snapshotList)) return false;
    m_snapshot = std::move(fresh);
    m_snapshotGeneration = m_generation;
  }
  rows = m_snapshot;
  list = m_snapshotList;
  list.rows = rows.get();
  return true;
}

bool PreviewPanels::active() const {
  return !m_problemsDock->isHidden() || !m_previewDock->isHidden();
}

void PreviewPanels::noteEdit(qv::RowEdit edit) {
  if (!m_editsLost && active()) {
    m_edits.push_back(edit);
    followEdit(m_changed, edit, true);
    followEdit(m_changedAtFull, edit, false);
    if (m_changed.size() + m_changedAtFull.size() <= kMaxChangedRows) return;
  }
  // A full check only, from the rows as they stand.
  m_editsLost = true;
  m_edits.clear();
  m_changed.clear();
  m_changedAtFull.clear();
}

PanelJob::Work PreviewPanels::prepareCheck() {
  const bool lost = m_editsLost;
  std::vector<qv::RowEdit> edits = std::move(m_edits);
  m_edits.clear();
  m_editsLost = false;
  const uint64_t generation = m_generation;
  auto kept = m_kept;
  // The changed rows' check first, while the panel shows older lines: it
  // needs only the rows changed since the last full check.
  if (!lost && m_rowsShown != generation) {
    std::vector<int64_t> numbers;
    std::set_union(m_changed.begin(), m_changed.end(), m_changedAtFull.begin(),
                   m_changedAtFull.end(), std::back_inserter(numbers));
    auto rows = std::make_shared<qv::RowTable>();
    qv::MemoryList list;
    if (m_document.headerOptions(list.options, nullptr)) {
      const WordListModel& words = m_document.words();
      list.form = m_document.form() == ListForm::Tab ? qv::ListForm::Tab : qv::ListForm::Csv;
      for (int64_t r : numbers)
        rows->rows().emplace_back(
            words.bytes(static_cast<int>(r), WordListModel::kWordColumn),
            words.bytes(static_cast<int>(r), WordListModel::kDefinitionColumn));
      list.rows = rows.get();
      const auto count = static_cast<size_t>(words.rowCount());
      auto result = std::make_shared<RowsResult>();
      result->generation = generation;
      m_rowsResult = result;
      m_lastRunRows = true;
      return [rows, list, numbers = std::move(numbers), count, result, kept,
              edits = std::move(edits)](const std::atomic<bool>& stop) {
        // The edits are followed whether or not the engine is free now.
        kept->note(edits);
        if (!kept->ready()) return PanelJob::Outcome::Done;
        // The engine is waited for a little: a build that a newer edit
        // stopped gives it back between two steps, sooner than a retry.
        std::optional<qv::BackgroundUse> use;
        for (int waited = 0;; waited += kEngineWaitStepMs) {
          use.emplace();
          if (use->began()) break;
          use.reset();
          if (waited >= kEngineWaitMs || stop.load() || qv::BackgroundUse::cancelFlag().load())
            return PanelJob::Outcome::Again;
          std::this_thread::sleep_for(std::chrono::milliseconds(kEngineWaitStepMs));
        }
        std::optional<qv::RowCheck> fast = withStop(stop, [&](const qv::CancelFlag* flag) {
          return kept->update(list, numbers, count, flag);
        });
        if (fast && (fast->cancelled || fast->refused)) return PanelJob::Outcome::Again;
        result->check = std::move(fast);
        return PanelJob::Outcome::Done;
      };
    }
  }
  std::shared_ptr<const qv::RowSource> rows;
  qv::MemoryList list;
  if (!sharedSnapshot(rows, list)) {
    m_editsLost = true;
    return {};
  }
  // The rows changed before this snapshot are its check's.
  std::vector<int64_t> covered;
  std::set_union(m_changed.begin(), m_changed.end(), m_changedAtFull.begin(), m_changedAtFull.end(),
                 std::back_inserter(covered));
  m_changedAtFull = std::move(covered);
  m_changed.clear();
  auto result = std::make_shared<qv::RowCheck>();
  m_checkResult = result;
  m_lastRunRows = false;
  return [rows, list, result, kept, lost, edits = std::move(edits)](const std::atomic<bool>& stop) {
    if (lost) kept->clear();
    kept->note(edits);
    qv::BackgroundUse use;
    if (!use.began()) return PanelJob::Outcome::Again;
    qv::RowCheck r =
        withStop(stop, [&](const qv::CancelFlag* flag) { return kept->full(list, flag); });
    if (r.cancelled || r.refused) return PanelJob::Outcome::Again;
    *result = std::move(r);
    return PanelJob::Outcome::Done;
  };
}

void PreviewPanels::documentChanged(bool) {
  // Marks name rows: they move with the rows that come or go (see the
  // model's connections) and stay until the check of the new rows.
  if (!active()) showMarks(nullptr);
  m_current = false;
  ++m_generation;
  m_snapshot.reset();
  if (!active()) {
    m_count->clear();
    return;
  }
  m_reachCurrent = false;
  m_problems->setChecking(true);
  m_checkJob->request();
  const bool automatic = !m_built || m_lastBuildSeconds < kAutomaticBuildSeconds;
  if (automatic) m_buildJob->request();
  m_preview->setOutOfDate(true, automatic);
}

void PreviewPanels::takeCheck() {
  if (m_lastRunRows) {
    takeRowsCheck();
    return;
  }
  // The rows changed before the snapshot are checked.
  m_changedAtFull.clear();
  m_rowsShown = m_generation;
  if (!m_buildJob->pending()) m_snapshot.reset();
  m_current = !m_checkJob->pending();
  WordListModel& words = m_document.words();
  m_lines = std::make_shared<ProblemList>(ProblemList::fromCheck(*m_checkResult, words));
  m_checkResult.reset();
  if (m_reachCurrent) m_lines->setReach(&m_reach);
  showMarks(m_lines);
  m_problems->setLines(m_lines);
  if (m_checkJob->pending()) m_problems->setChecking(true);
  const int count = m_lines->rowLines();
  m_count->setText(count == 1 ? QStringLiteral("1 problem")
                              : QStringLiteral("%1 problems").arg(count));
  showCurrentRow();
  releaseWhenIdle();
  emit checked();
}

void PreviewPanels::showMarks(std::shared_ptr<const WordListModel::CellMarks> marks) {
  m_shownMarks = std::move(marks);
  m_document.words().setCellMarks(m_shownMarks);
}

void PreviewPanels::takeRowsCheck() {
  const RowsResult& result = *m_rowsResult;
  const uint64_t generation = result.generation;
  // The full check follows at once when there are no lines of the changed
  // rows, after its quiet time when there are.
  m_checkJob->requestIn(result.check ? kCheckDelayMs : 0);
  // The preview's build waits its quiet time again: the full check has
  // the engine first.
  if (m_buildJob->pending() && !m_buildJob->running()) m_buildJob->request();
  // Lines of an older state of the rows would name the wrong rows.
  if (generation != m_generation) return;
  m_rowsShown = generation;
  if (!result.check) return;
  WordListModel& words = m_document.words();
  m_lines = std::make_shared<ProblemList>(ProblemList::fromCheck(*result.check, words));
  m_rowsResult.reset();
  showMarks(m_lines);
  m_problems->setLines(m_lines);
  const int count = m_lines->rowLines();
  // The figures are still those of the last full check.
  m_problems->setChecking(true);
  m_count->setText(count == 1 ? QStringLiteral("1 problem")
                              : QStringLiteral("%1 problems").arg(count));
  showCurrentRow();
  emit rowsChecked();
}

void PreviewPanels::takeBuild() {
  const BuildResult& result = *m_buildResult;
  if (!m_checkJob->pending()) m_snapshot.reset();
  m_built = true;
  m_lastBuildSeconds = result.seconds;
  if (result.database) {
    m_preview->setDatabase(result.database);
    m_reach = result.reach;
    m_reachCurrent = !m_buildJob->pending();
    // The reach line joins the check's lines of the same document.
    if (m_reachCurrent && !m_checkJob->pending()) {
      m_lines->setReach(&m_reach);
      m_problems->setLines(m_lines);
    }
  }
  m_preview->setOutOfDate(m_buildJob->pending() || !result.database, m_buildJob->pending());
  // The preview holds the database; the result's hold goes with it.
  m_buildResult.reset();
  // The database before this one is gone.
  releaseFreedMemory();
  emit built();
}

void PreviewPanels::releaseWhenIdle() {
  if (!busy()) releaseFreedMemory();
}

void PreviewPanels::showCurrentRow() {
  const QModelIndex current = m_grid.currentIndex();
  const WordListModel& words = m_document.words();
  PreviewEntry entry;
  entry.abbreviations = m_document.options().abbreviations;
  if (current.isValid() && current.row() < words.rowCount()) {
    const int row = current.row();
    entry.headword = words.decode(words.bytes(row, WordListModel::kWordColumn));
    entry.definition =
        PreviewPanel::shownRow(words.decode(words.bytes(row, WordListModel::kDefinitionColumn)));
    const std::string stored = m_lines->storedHeadword(row);
    if (!stored.empty()) entry.headword = words.decode(stored);
    entry.parts = m_lines->parts(row);
  }
  m_preview->showEntry(entry);
}

void PreviewPanels::chooseRow(int row, int column) {
  const QModelIndex index = m_document.words().index(row, column);
  if (!index.isValid()) return;
  m_grid.setCurrentIndex(index);
  m_grid.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
  m_grid.scrollTo(index);
  m_grid.setFocus();
}

}  // namespace glosswork
