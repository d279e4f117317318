// The problems panel: what a build of the document would do, from the
// engine's own check of the rows in memory (the check of qvmakerc --check):
// one line for each change, fault and equal headword, each naming its row,
// then the figures against the format's limits and the headwords a viewer
// that stops at the first matching node would miss. The cells concerned are
// marked in the grid with a colour and a tooltip.
#pragma once

#include <QSize>
#include <QWidget>
#include <memory>

#include "problem_list.h"

class QLabel;
class QListView;
class QModelIndex;

namespace glosswork {

class ProblemsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ProblemsPanel(QWidget* parent = nullptr);

  // The lines shown; the panel keeps them (null: none).
  void setLines(std::shared_ptr<const ProblemList> lines);
  const ProblemList& lines() const { return *m_lines; }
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
  std::shared_ptr<const ProblemList> m_lines;
};

}  // namespace glosswork
