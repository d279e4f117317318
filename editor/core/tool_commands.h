// Undo steps of the grid's tools that hold less than a list of cell
// changes would: a replace-all over a large list and a sort of every row.
#pragma once

#include <QUndoCommand>
#include <functional>
#include <string>
#include <vector>

#include "cell_change.h"

namespace glosswork {

class WordListModel;

// What a step tells once it has been applied: the first cell (row, column;
// column -1 for whole rows) it changed.
using StepApplied = std::function<void(int row, int column)>;

// Cells changed in one step, each holding only the bytes that are not in
// the cell now: after each redo the bytes before, after each undo the bytes
// after. A replace-all over the whole list so holds one copy of the cells it
// changed, not two.
class SwapCellsCommand : public QUndoCommand {
 public:
  // The bytes before are the cells' own when the step is made (a change's
  // before is not read, and may be left empty); changes that leave a cell's
  // bytes as they are are left out.
  SwapCellsCommand(WordListModel& words, const QString& text, CellChanges changes,
                   StepApplied applied = {}, QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;
  bool empty() const { return m_cells.empty(); }
  // The bytes the step holds, strings' heap blocks included.
  size_t heldBytes() const;

 private:
  struct Held {
    int row;
    int column;
    std::string bytes;
  };
  void swapAll(bool reverse);

  WordListModel& m_words;
  std::vector<Held> m_cells;
  StepApplied m_applied;
};

// Every row moved to its place in order (order[i] is the row that goes to
// place i); undo puts each back.
class ReorderRowsCommand : public QUndoCommand {
 public:
  ReorderRowsCommand(WordListModel& words, const QString& text, std::vector<int> order,
                     StepApplied applied = {}, QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;

 private:
  void apply(const std::vector<int>& order);

  WordListModel& m_words;
  std::vector<int> m_order;
  std::vector<int> m_inverse;
  StepApplied m_applied;
};

}  // namespace glosswork
