// The undo steps of a document. Each holds only what it changes: the cells
// whose bytes change (before and after), the rows it inserts or the rows it
// removed with their entries, one option's two values.
#pragma once

#include <QUndoCommand>
#include <QVariant>
#include <vector>

#include "document.h"

namespace glosswork {

// A set of cell changes: an edit, a paste, a clear, a replace-all, a
// conversion. Cells whose bytes stay are dropped on construction. Each
// cell's bytes that the list does not hold now are all the step keeps: a
// redo or an undo swaps them with the cell's.
class CellChangesCommand : public QUndoCommand {
 public:
  CellChangesCommand(Document& document, const QString& text, std::vector<CellChange> changes,
                     QUndoCommand* parent = nullptr);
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

  Document& m_document;
  std::vector<Held> m_cells;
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
