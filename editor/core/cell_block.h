// Blocks of cells on the clipboard, as a spreadsheet exchanges them: one line
// per row, the cells of a row separated by TAB. A cell that holds a TAB, a
// line break or a leading double quote is quoted ("..." with its quotes
// doubled), as spreadsheets quote such cells, so a block survives a trip
// through a spreadsheet and back. A definition's line breaks stay the word
// list's line-break escape, as the grid shows them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "cell_change.h"

namespace glosswork {

class WordListModel;

// Rows top to bottom and columns left to right, both ends included.
struct CellBlock {
  int top = 0;
  int left = 0;
  int bottom = -1;
  int right = -1;

  bool isEmpty() const { return bottom < top || right < left; }
};

// The block's text: its rows joined by LF, no line end after the last.
QString copyBlock(const WordListModel& rows, const CellBlock& block);

// The rows of a block's text: lines ended by CR LF, LF or CR (a line end
// after the last row adds no row); cells split at TAB; a cell that starts
// with a double quote whose closing quote ends the cell is unquoted, and may
// hold TABs and line breaks. Any other cell is taken as it stands, so a line
// from a text editor with one TAB is a headword and its definition.
QList<QStringList> parseBlock(const QString& text);

// What a paste at a cell does to the rows.
struct PastePlan {
  CellChanges changes;         // cells whose bytes change, rows in order
  int rowsAdded = 0;           // empty rows appended first, for the changes past the end
  int lineBreaksReplaced = 0;  // cells whose line breaks (a headword's TABs) were replaced
  int rows = 0;                // rows of the pasted block
  int columns = 0;             // columns it filled
  QString refusal;             // non-empty: nothing is pasted, and this says why

  bool refused() const { return !refusal.isEmpty(); }
};

// A paste of text with its first cell at (row, column). Cells past the
// last column are joined to the definition with TAB between them, as a TAB
// word list reads a line. A line break in a pasted cell becomes, as typing
// it would, the line-break escape in a definition and a space in a
// headword (a TAB in a headword a space too). Text that the code page
// cannot hold refuses the whole paste with the character's message and the
// grid row it was meant for; nothing is changed then. A cell given the text
// it shows keeps its bytes.
PastePlan planPaste(const WordListModel& rows, int row, int column, const QString& text);

// The changes that empty the cells given as (row, column) pairs; cells
// already empty and cells outside the rows are left out.
CellChanges clearCells(const WordListModel& rows, const QList<QPair<int, int>>& cells);
// The same for every cell of a block.
CellChanges clearBlock(const WordListModel& rows, const CellBlock& block);

}  // namespace glosswork
