/*
 * Reorders all rows by taking every entry out of the model and inserting it again at its new
 * place. Undo is the same operation with the inverse order, worked out once on construction.
 */
#include "tool_commands.h"

#include <numeric>
#include <utility>

#include "headword_sort.h"  // inverseOrder
#include "word_list_model.h"

namespace glosswork {

// m_inverse is computed from m_order, which must therefore stay declared before it.
ReorderRowsCommand::ReorderRowsCommand(WordListModel& words, const QString& text,
                                       std::vector<int> order, StepApplied applied,
                                       QUndoCommand* parent)
    : QUndoCommand(text, parent),
      m_words(words),
      m_order(std::move(order)),
      m_inverse(inverseOrder(m_order)),
      m_applied(std::move(applied)) {}

void ReorderRowsCommand::apply(const std::vector<int>& order) {
  // An order made for another number of rows is ignored, as its indexes would not fit.
  if (order.empty() || static_cast<int>(order.size()) != m_words.rowCount()) return;
  // The entries move out and back in their new places: no byte is copied.
  std::vector<int> rows(order.size());
  std::iota(rows.begin(), rows.end(), 0);
  std::vector<WordListModel::Entry> entries = m_words.takeEntries(rows);
  std::vector<WordListModel::Entry> placed;
  placed.reserve(entries.size());
  // With order {2, 0, 1} the rows A B C become C A B, and {1, 2, 0} brings them back. Each index
  // may occur only once, since its entry is moved from.
  for (int from : order) placed.push_back(std::move(entries[static_cast<size_t>(from)]));
  entries = {};
  m_words.insertEntries(rows, std::move(placed));
  if (m_applied) m_applied(0, -1);
}

void ReorderRowsCommand::redo() { apply(m_order); }

void ReorderRowsCommand::undo() { apply(m_inverse); }

}  // namespace glosswork
