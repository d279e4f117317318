// The undo step of a sort of every row, which holds less than a list of
// cell changes would.
#pragma once

#include <QUndoCommand>
#include <vector>

#include "undo_commands.h"  // StepApplied

namespace glosswork {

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
