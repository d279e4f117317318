// The problems panel: what a build of the document would do, from the
// engine's own check of the rows in memory (the check of qvmakerc --check):
// one line for each change, fault and equal headword, each naming its row,
// then the figures against the format's limits and the headwords a viewer
// that stops at the first matching node would miss. The cells concerned are
// marked in the grid with a colour and a tooltip.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "pipeline/memory_build.h"
#include "reader/database_lookup.h"
#include "word_list_model.h"

class QLabel;
class QListView;

namespace glosswork {

struct ProblemLine {
  int row = -1;        // the model's row; -1 for a line about the whole list
  int column = 0;      // the model's column the line is about
  QString text;        // the panel's line
  QString tooltip;     // the cell's mark; empty: the cell is not marked
  bool fault = false;  // the entry does not reach the database as it stands
  qv::Finding kind = qv::Finding::LineSkipped;
};

// The panel's lines for a check of words: a line for each finding (for
// each row of a group of equal headwords), the failure, the figures; then,
// when given, the headwords only a repeated prefix node reaches.
std::vector<ProblemLine> problemLines(const qv::RowCheck& check, const WordListModel& words,
                                      const qv::RepeatedNodeReach* reach = nullptr);

// The grid's marks for the lines: the first line of a cell marks it, the
// lines after it add to its tooltip.
WordListModel::CellMarks cellMarksOf(const std::vector<ProblemLine>& lines);

// How many lines name a row: the count the status bar shows.
int rowProblemCount(const std::vector<ProblemLine>& lines);

class ProblemsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ProblemsPanel(QWidget* parent = nullptr);

  void setLines(std::vector<ProblemLine> lines);
  const std::vector<ProblemLine>& lines() const { return m_lines; }
  // "Checking..." while a check runs on lines that are out of date.
  void setChecking(bool checking);
  // One row for each line; a line's row is its index.
  QListView* list() const { return m_list; }
  QSize sizeHint() const override;

 signals:
  // A line that names a row was clicked or activated.
  void rowChosen(int row, int column);

 private:
  class LineModel;
  void choose(const QModelIndex& index);

  QLabel* m_state = nullptr;
  QListView* m_list = nullptr;
  LineModel* m_model = nullptr;
  std::vector<ProblemLine> m_lines;
};

}  // namespace glosswork
