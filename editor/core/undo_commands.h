// The undo steps of a document. Each holds only what it changes: the cells
// whose bytes change (before and after), the rows it inserts or the rows it
// removed with their entries, one option's two values.
#pragma once

#include <QUndoCommand>
#include <QVariant>
#include <functional>
#include <vector>

#include "document.h"

namespace glosswork {

// What a step tells once it has been applied: the first cell (row, column;
// column -1 for whole rows) it changed.
using StepApplied = std::function<void(int row, int column)>;

// A set of cell changes: an edit, a paste, a clear, a replace-all, a
// conversion. Each cell's bytes that the list does not hold now are all the
// step keeps: a redo or an undo swaps them with the cell's, so a step over
// the whole list holds one copy of the cells it changed, not two. The bytes
// before are the cells' own when the step is made: a change's before is
// never read (a replace-all leaves it empty) and is freed as soon as its
// after is taken. A change that leaves its cell's bytes as they are, or
// names no cell, is dropped on construction.
class CellChangesCommand : public QUndoCommand {
 public:
  // The document's step: the document tells where an undo or redo was.
  CellChangesCommand(Document& document, const QString& text, std::vector<CellChange> changes,
                     QUndoCommand* parent = nullptr);
  CellChangesCommand(WordListModel& words, const QString& text, std::vector<CellChange> changes,
                     StepApplied applied = {}, QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;
  bool empty() const { return m_cells.empty(); }
  // The cells it changes.
  size_t size() const { return m_cells.size(); }
  // The bytes it holds, with its own size.
  size_t heldBytes() const;

 private:
  struct Held {
    int row;
    int column;
    std::string bytes;  // after while undone, before while done
  };
  void swapAll(bool reverse);

  WordListModel& m_words;
  std::vector<Held> m_cells;
  StepApplied m_applied;
};

// Rows inserted at the given (ascending) positions, each with its entry;
// undo takes them out again.
class InsertRowsCommand : public QUndoCommand {
 public:
  InsertRowsCommand(Document& document, const QString& text, std::vector<int> rows,
                    std::vector<WordListModel::Entry> entries, QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;

 private:
  Document& m_document;
  std::vector<int> m_rows;
  std::vector<WordListModel::Entry> m_entries;  // held while undone
};

// Rows removed (ascending positions); undo puts them back with their entries.
class RemoveRowsCommand : public QUndoCommand {
 public:
  RemoveRowsCommand(Document& document, const QString& text, std::vector<int> rows,
                    QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;

 private:
  Document& m_document;
  std::vector<int> m_rows;
  std::vector<WordListModel::Entry> m_entries;  // held while done
};

// One option's change. Typing on in the same text field joins the step.
class OptionCommand : public QUndoCommand {
 public:
  OptionCommand(Document& document, OptionField field, QVariant before, QVariant after,
                QUndoCommand* parent = nullptr);
  void undo() override;
  void redo() override;
  int id() const override;
  bool mergeWith(const QUndoCommand* other) override;

 private:
  Document& m_document;
  OptionField m_field;
  QVariant m_before;
  QVariant m_after;
};

// The step's text for an option ("Change the title").
QString optionStepText(OptionField field);

}  // namespace glosswork
