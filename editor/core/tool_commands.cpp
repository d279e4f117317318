#include "tool_commands.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "headword_sort.h"  // inverseOrder
#include "word_list_model.h"

namespace glosswork {

SwapCellsCommand::SwapCellsCommand(WordListModel& words, const QString& text, CellChanges changes,
                                   StepApplied applied, QUndoCommand* parent)
    : QUndoCommand(text, parent), m_words(words), m_applied(std::move(applied)) {
  const auto stays = [&](const CellChange& change) {
    return change.row < 0 || change.row >= words.rowCount() || change.column < 0 ||
           change.column > 1 || words.bytes(change.row, change.column) == change.after;
  };
  size_t kept = 0;
  for (const CellChange& change : changes) kept += !stays(change);
  m_cells.reserve(kept);
  // Each change's before goes as soon as its after is taken: the list and
  // the step never hold two copies of every cell at once for long.
  for (CellChange& change : changes) {
    std::string().swap(change.before);
    if (stays(change)) continue;
    m_cells.push_back({change.row, change.column, std::move(change.after)});
  }
}

void SwapCellsCommand::swapAll(bool reverse) {
  // A cell named twice comes back through the same swaps in reverse.
  auto swapOne = [this](Held& held) {
    std::string now(m_words.bytes(held.row, held.column));
    m_words.setBytes(held.row, held.column, std::move(held.bytes));
    held.bytes = std::move(now);
  };
  if (reverse)
    std::for_each(m_cells.rbegin(), m_cells.rend(), swapOne);
  else
    std::for_each(m_cells.begin(), m_cells.end(), swapOne);
  if (m_applied && !m_cells.empty()) m_applied(m_cells.front().row, m_cells.front().column);
}

void SwapCellsCommand::redo() { swapAll(false); }

void SwapCellsCommand::undo() { swapAll(true); }

size_t SwapCellsCommand::heldBytes() const {
  size_t bytes = m_cells.capacity() * sizeof(Held);
  for (const Held& held : m_cells)
    if (held.bytes.capacity() > 15) bytes += held.bytes.capacity() + 1;
  return bytes;
}

ReorderRowsCommand::ReorderRowsCommand(WordListModel& words, const QString& text,
                                       std::vector<int> order, StepApplied applied,
                                       QUndoCommand* parent)
    : QUndoCommand(text, parent),
      m_words(words),
      m_order(std::move(order)),
      m_inverse(inverseOrder(m_order)),
      m_applied(std::move(applied)) {}

void ReorderRowsCommand::apply(const std::vector<int>& order) {
  if (order.empty() || static_cast<int>(order.size()) != m_words.rowCount()) return;
  // The entries move out and back in their new places: no byte is copied.
  std::vector<int> rows(order.size());
  std::iota(rows.begin(), rows.end(), 0);
  std::vector<WordListModel::Entry> entries = m_words.takeEntries(rows);
  std::vector<WordListModel::Entry> placed;
  placed.reserve(entries.size());
  for (int from : order) placed.push_back(std::move(entries[static_cast<size_t>(from)]));
  entries = {};
  m_words.insertEntries(rows, std::move(placed));
  if (m_applied) m_applied(0, -1);
}

void ReorderRowsCommand::redo() { apply(m_order); }

void ReorderRowsCommand::undo() { apply(m_inverse); }

}  // namespace glosswork
