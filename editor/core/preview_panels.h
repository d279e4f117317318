// The window's two panels on the engine and the reader: the problems panel
// (the check of the rows in memory) and the handheld preview (a database
// built in memory). Both run on a worker thread after the document changes,
// one job at a time, and give way to the author's Open and build.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "panel_jobs.h"
#include "pipeline/memory_build.h"
#include "pipeline/row_check_update.h"
#include "problems_panel.h"
#include "reader/database_lookup.h"

class QDockWidget;
class QLabel;

namespace glosswork {

class CGlossworkDlg;
class Document;
class PreviewPanel;
struct PreviewDatabase;
class WordGrid;

class PreviewPanels : public QObject {
  Q_OBJECT

 public:
  // A rebuild that takes less than this is made by itself after a change;
  // a slower one waits for the Rebuild button.
  static constexpr double kAutomaticBuildSeconds = 1.0;

  PreviewPanels(CGlossworkDlg& window, Document& document, WordGrid& grid);
  ~PreviewPanels() override;

  ProblemsPanel* problems() const { return m_problems; }
  PreviewPanel* preview() const { return m_preview; }
  QDockWidget* problemsDock() const { return m_problemsDock; }
  QDockWidget* previewDock() const { return m_previewDock; }
  QLabel* countLabel() const { return m_count; }
  // Whether a check or a build is asked for or running.
  bool busy() const;
  // The memory the check kept for the next edit holds; read only while
  // not busy().
  size_t keptCheckBytes() const { return m_kept->heldBytes(); }
  // The lines shown are those of the document as it stands.
  bool current() const { return m_current && !busy(); }
  // The list as the saved file would be, its rows copied for the worker;
  // false when an option cannot be encoded.
  bool snapshot(std::shared_ptr<const qv::RowSource>& rows, qv::MemoryList& list) const;

 signals:
  // The panel took a check's lines; the preview took a database.
  void checked();
  void built();
  // The panel took the lines of the changed rows' check, before the full
  // check's figures follow.
  void rowsChecked();

 private:
  // snapshot, made once for each state of the document.
  bool sharedSnapshot(std::shared_ptr<const qv::RowSource>& rows, qv::MemoryList& list);
  // The problems panel, shown at the bottom: room for it, the grid's rows
  // kept.
  void placeProblems();
  // Either panel is shown: the jobs run.
  bool active() const;
  void documentChanged(bool rowsMoved);
  void takeCheck();
  void takeRowsCheck();
  void showMarks(std::shared_ptr<const WordListModel::CellMarks> marks);
  // The model's rows changed, came or went: noted for the kept check.
  void noteEdit(qv::RowEdit edit);
  void takeBuild();
  // Once both jobs are idle: what they and their results freed goes back
  // to the system.
  void releaseWhenIdle();
  void showCurrentRow();
  void chooseRow(int row, int column);

  CGlossworkDlg& m_window;
  Document& m_document;
  WordGrid& m_grid;
  ProblemsPanel* m_problems = nullptr;
  PreviewPanel* m_preview = nullptr;
  QDockWidget* m_problemsDock = nullptr;
  QDockWidget* m_previewDock = nullptr;
  QLabel* m_count = nullptr;
  PanelJob* m_checkJob = nullptr;
  PanelJob* m_buildJob = nullptr;
  // Results, written by the worker, taken on the window's thread once the
  // job has ended.
  std::shared_ptr<qv::RowCheck> m_checkResult;
  // The check kept from run to run (the worker's alone while a run is in
  // progress), the edits since the last run was prepared, and whether they
  // are lost (a reset, an option, a hidden panel): the next run is a full
  // check only.
  std::shared_ptr<qv::KeptRowCheck> m_kept;
  std::vector<qv::RowEdit> m_edits;
  bool m_editsLost = true;
  // The rows changed since the last full check's snapshot, and those
  // changed before the snapshot of the full check in progress (dropped
  // when it ends): the changed rows' check is handed both.
  std::vector<int64_t> m_changed;
  std::vector<int64_t> m_changedAtFull;
  struct RowsResult {
    std::optional<qv::RowCheck> check;  // none: the kept check cannot follow
    uint64_t generation = 0;
  };
  std::shared_ptr<RowsResult> m_rowsResult;
  bool m_lastRunRows = false;  // the run that ended was the changed rows' check
  uint64_t m_rowsShown = 0;    // the generation whose lines the panel shows
  // The check job's next run: the changed rows' check while the panel does
  // not show the rows as they stand, the full check otherwise.
  PanelJob::Work prepareCheck();
  // The last check's lines, which also mark the grid; the check itself is
  // dropped once they are made.
  std::shared_ptr<ProblemList> m_lines;
  // The marks the grid shows: the lines', or those moved with rows that
  // came or went since.
  std::shared_ptr<const WordListModel::CellMarks> m_shownMarks;
  struct BuildResult {
    std::shared_ptr<PreviewDatabase> database;
    qv::RepeatedNodeReach reach;
    std::string error;
    double seconds = 0;
  };
  std::shared_ptr<BuildResult> m_buildResult;
  qv::RepeatedNodeReach m_reach;
  bool m_reachCurrent = false;
  double m_lastBuildSeconds = 0;
  bool m_built = false;
  bool m_problemsPlaced = false;
  // The panel's lines are those of the document as it stands.
  bool m_current = false;
  // Counts the document's changes; the snapshot is of m_snapshotGeneration.
  uint64_t m_generation = 0;
  std::shared_ptr<const qv::RowSource> m_snapshot;
  qv::MemoryList m_snapshotList;
  uint64_t m_snapshotGeneration = 0;
};

}  // namespace glosswork
