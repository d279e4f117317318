/*
 * Applies and reverses changes to a document's cells, rows and options. Cell and row steps trade
 * their contents with the model instead of copying them, so undo and redo must alternate, as
 * QUndoStack makes them do. Having run, these steps report the first place they touched. Option
 * steps keep both values and hand one of them to the document, and successive steps on one text
 * field merge.
 */
#include "undo_commands.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace glosswork {

namespace {

// Ids of the steps that merge: one per text field.
constexpr int kOptionIdBase = 0x4f50;

bool isTextField(OptionField field) {
  return field == OptionField::Id || field == OptionField::Title ||
         field == OptionField::Abbreviations || field == OptionField::Description;
}

}  // namespace

QString optionStepText(OptionField field) {
  // There is no default case, so compilers can warn when a new field lacks a text.
  switch (field) {
    case OptionField::DebugMode: return QObject::tr("Change Debug mode");
    case OptionField::Smallest: return QObject::tr("Change Smallest database");
    case OptionField::LargeFont: return QObject::tr("Change Large font");
    case OptionField::Unicode: return QObject::tr("Change Unicode characters");
    case OptionField::Id: return QObject::tr("Change the ID");
    case OptionField::Title: return QObject::tr("Change the title");
    case OptionField::Abbreviations: return QObject::tr("Change the abbreviations");
    case OptionField::Description: return QObject::tr("Change the description");
    case OptionField::SourceLanguage: return QObject::tr("Change the source language");
  }
  return QString();
}

// The callback keeps a reference to the document, which must outlive the step.
CellChangesCommand::CellChangesCommand(Document& document, const QString& text,
                                       std::vector<CellChange> changes, QUndoCommand* parent)
    : CellChangesCommand(
          document.words(), text, std::move(changes),
          [&document](int row, int column) { document.tellStep(row, column); }, parent) {}

CellChangesCommand::CellChangesCommand(WordListModel& words, const QString& text,
                                       std::vector<CellChange> changes, StepApplied applied,
                                       QUndoCommand* parent)
    : QUndoCommand(text, parent), m_words(words), m_applied(std::move(applied)) {
  // A change stays out when it names no cell or leaves the bytes as the
  // cell holds them at that point of the step: its own, or an earlier
  // change's of the same cell. The changes are visited cell by cell.
  const auto cellKey = [](const CellChange& change) {
    return std::pair(change.row, change.column);
  };
  // Indexes are sorted in place of the changes, which keeps the given order for the second loop
  // and avoids moving strings.
  std::vector<uint32_t> byCell(changes.size());
  std::iota(byCell.begin(), byCell.end(), 0u);
  // The sort must be stable: changes of one cell have to stay in the order given, as each is
  // compared with the one before it.
  std::stable_sort(byCell.begin(), byCell.end(), [&](uint32_t a, uint32_t b) {
    return cellKey(changes[a]) < cellKey(changes[b]);
  });
  std::vector<bool> kept(changes.size());
  size_t keptCount = 0;
  for (size_t i = 0; i < byCell.size(); ++i) {
    const CellChange& change = changes[byCell[i]];
    if (change.row < 0 || change.row >= words.rowCount() || change.column < 0 ||
        change.column >= WordListModel::kColumnCount)
      continue;
    // The earlier change may itself have been dropped; its after is then still what the cell holds
    // at that point. For a cell holding "a" and changes to "a", "b", "b", "a", the first and third
    // are dropped and the other two kept.
    const CellChange* earlier = i > 0 ? &changes[byCell[i - 1]] : nullptr;
    const std::string_view now = earlier && cellKey(*earlier) == cellKey(change)
                                     ? std::string_view(earlier->after)
                                     : words.bytes(change.row, change.column);
    if (now == change.after) continue;
    kept[byCell[i]] = true;
    ++keptCount;
  }
  // Swapping with an empty vector frees the memory before m_cells is allocated; clear() would keep
  // it.
  std::vector<uint32_t>().swap(byCell);
  m_cells.reserve(keptCount);
  for (size_t i = 0; i < changes.size(); ++i) {
    CellChange& change = changes[i];
    // The list holds the bytes before: the step never keeps a copy, and the
    // changes and the step never hold two copies of every cell for long.
    std::string().swap(change.before);
    if (kept[i]) m_cells.push_back({change.row, change.column, std::move(change.after)});
    std::string().swap(change.after);
  }
}

void CellChangesCommand::swapAll(bool reverse) {
  // Undo swaps back in reverse, so a cell named twice ends with its first
  // bytes.
  const auto swap = [this](Held& held) {
    // The cell takes the held bytes and gives back its own, so the one call serves both
    // directions.
    held.bytes = m_words.exchangeBytes(held.row, held.column, std::move(held.bytes));
  };
  if (reverse)
    std::for_each(m_cells.rbegin(), m_cells.rend(), swap);
  else
    std::for_each(m_cells.begin(), m_cells.end(), swap);
  // The place told is the first kept change in the order given, for an undo as well, although the
  // undo swaps that one last.
  if (m_applied && !m_cells.empty()) m_applied(m_cells.front().row, m_cells.front().column);
}

void CellChangesCommand::undo() { swapAll(true); }

void CellChangesCommand::redo() { swapAll(false); }

size_t CellChangesCommand::heldBytes() const {
  size_t bytes = sizeof(*this) + m_cells.capacity() * sizeof(Held);
  // A short string lies inside the string object and is already counted in sizeof(Held). Only a
  // longer one has a block of its own, with one more byte for the terminator.
  for (const Held& held : m_cells)
    if (held.bytes.capacity() > std::string().capacity()) bytes += held.bytes.capacity() + 1;
  return bytes;
}

InsertRowsCommand::InsertRowsCommand(Document& document, const QString& text, std::vector<int> rows,
                                     std::vector<WordListModel::Entry> entries,
                                     QUndoCommand* parent)
    : QUndoCommand(text, parent),
      m_document(document),
      m_rows(std::move(rows)),
      m_entries(std::move(entries)) {
  // Gives every row exactly one entry: missing ones are filled with default entries, surplus ones
  // dropped.
  m_entries.resize(m_rows.size());
}

void InsertRowsCommand::redo() {
  if (m_rows.empty()) return;
  m_document.words().insertEntries(m_rows, std::move(m_entries));
  // A moved-from vector has no promised content, so it is emptied explicitly; undo() fills it
  // again.
  m_entries.clear();
  m_document.tellStep(m_rows.front(), -1);
}

void InsertRowsCommand::undo() {
  if (m_rows.empty()) return;
  m_entries = m_document.words().takeEntries(m_rows);
  // The first row taken out may now lie past the end. Taking rows 8 and 9 out of 10 leaves 8 rows,
  // and min(8, 7) tells row 7. A list left empty tells row -1.
  m_document.tellStep(std::min(m_rows.front(), m_document.words().rowCount() - 1), -1);
}

RemoveRowsCommand::RemoveRowsCommand(Document& document, const QString& text, std::vector<int> rows,
                                     QUndoCommand* parent)
    : QUndoCommand(text, parent), m_document(document), m_rows(std::move(rows)) {
  // Sorting and dropping repeats turns {5, 2, 5} into {2, 5}: no row is taken twice, and front()
  // is the topmost row.
  std::sort(m_rows.begin(), m_rows.end());
  m_rows.erase(std::unique(m_rows.begin(), m_rows.end()), m_rows.end());
}

void RemoveRowsCommand::redo() {
  if (m_rows.empty()) return;
  m_entries = m_document.words().takeEntries(m_rows);
  m_document.tellStep(std::min(m_rows.front(), m_document.words().rowCount() - 1), -1);
}

void RemoveRowsCommand::undo() {
  if (m_rows.empty()) return;
  // The positions are those from before the removal, so they fit only while the rest of the list
  // is as redo() left it.
  m_document.words().insertEntries(m_rows, std::move(m_entries));
  m_entries.clear();
  m_document.tellStep(m_rows.front(), -1);
}

OptionCommand::OptionCommand(Document& document, OptionField field, QVariant before, QVariant after,
                             QUndoCommand* parent)
    : QUndoCommand(optionStepText(field), parent),
      m_document(document),
      m_field(field),
      m_before(std::move(before)),
      m_after(std::move(after)) {}

void OptionCommand::undo() { m_document.applyOption(m_field, m_before); }

void OptionCommand::redo() { m_document.applyOption(m_field, m_after); }

// An id of -1 tells QUndoStack not to try a merge. Adding the field's number keeps steps of
// different text fields apart.
int OptionCommand::id() const {
  return isTextField(m_field) ? kOptionIdBase + static_cast<int>(m_field) : -1;
}

// QUndoStack calls this only for commands with equal ids. The cast relies on that, so no other
// command class on the stack may use these ids.
bool OptionCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const OptionCommand*>(other);
  if (next->m_field != m_field) return false;
  // Only the after value moves on. Typing "a", "ab", "abc" leaves one step, whose undo returns to
  // the value before the "a".
  m_after = next->m_after;
  // Typed back to where it began: the step is gone.
  if (m_after == m_before) setObsolete(true);
  return true;
}

}  // namespace glosswork
