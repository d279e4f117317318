// The grid of the main window: the word-list model and its view, with the
// operations the window's algorithms call. Indices are the grid's: row 0 is
// the fixed header row ("Word", "Description/Translation"), column 0 the
// fixed column of row numbers, and grid row r >= 1 is entry r (model row
// r - 1). The header row is the view's horizontal header and the row-number
// column its vertical header, so both stay in place while the cells scroll;
// the numbers come from the row positions and so never have gaps.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>
#include <set>
#include <string>

#include "word_list_model.h"

class QLineEdit;

namespace glosswork {

class CellDelegate;
class Prompts;

class WordGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kColumns = 3;
  static constexpr int kWordColumn = 1;
  static constexpr int kDefinitionColumn = 2;

  // A view of model, which outlives the grid.
  WordGrid(Prompts& prompts, WordListModel& model, QWidget* parent = nullptr);
  ~WordGrid() override;

  WordListModel& words() { return m_model; }
  const WordListModel& words() const { return m_model; }

  // Rows including the header row.
  int gridRowCount() const { return m_model.rowCount() + 1; }
  // Throws std::bad_alloc when the rows cannot be had; the grid is then
  // unchanged.
  void setGridRowCount(int rows);

  // The text a cell shows (decoded); the header row's labels; the row
  // numbers in column 0. Out-of-range cells give an empty text.
  QString cellText(int row, int column) const;
  // The author's text into a data cell, encoded; false when the code page
  // cannot hold it or the cell does not exist.
  bool setCellText(int row, int column, const QString& text);
  // The bytes of a data cell.
  std::string cellBytes(int row, int column) const;
  void setCellBytes(int row, int column, std::string bytes);
  // Every data cell empty.
  void clearCells() { m_model.clearCells(); }

  int rowHeight(int row) const;
  void setRowHeight(int row, int height);
  int columnWidth(int column) const;
  void setColumnWidth(int column, int width);
  // Columns as wide as their widest text and rows as high as a line of
  // text. Never measures every row: the data rows share one height.
  void autoSize();
  void setHeaderBold(bool bold);
  bool headerBold() const;

  // Inserts an empty row before grid row before (1 .. row count); returns its
  // index, or -1.
  int insertGridRow(int before);
  void deleteGridRow(int row);
  // Grid rows that hold a selected cell, ascending.
  std::set<int> selectedRows() const;
  // Grid row of the cell with the focus, -1 when none.
  int focusRow() const;

  // Keeps the number column wide enough for the largest row number.
  void fitRowNumbers();

  // The text of an open cell editor into its cell, and the editor closed;
  // every command that saves, builds, replaces or closes the document comes
  // here first. Nothing happens when no editor is open.
  void commitOpenEditor();
  // The first data cell current and the keyboard focus on the grid, so that
  // typing (or F2) edits it at once.
  void focusFirstCell();

  // The delegate that paints and edits the cells (Find marks its match
  // there).
  CellDelegate& cellDelegate() const { return *m_delegate; }

 private:
  // A character typed into a cell was refused: the message once the
  // editor's input handling has returned, then the cell in edit again with
  // the cursor where it was.
  void tellRefusal(const QPersistentModelIndex& cell, QLineEdit* editor, const QString& input,
                   const QString& message);

  WordListModel& m_model;
  Prompts& m_prompts;
  CellDelegate* m_delegate = nullptr;
  int m_numberWidth = 0;
  bool m_telling = false;
};

}  // namespace glosswork
