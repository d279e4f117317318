/*
 * Turns cells of the word list into clipboard text and back, and works out edits without making
 * them. Copying decodes each cell's bytes and quotes where the text would otherwise be split
 * wrongly; pasting parses the text, fits it to the columns, encodes it and compares it with what
 * is there. The rows are only read here: the planning and clearing functions return lists of
 * changes with the bytes before and after, for the caller to apply.
 */
#include "cell_block.h"

#include <algorithm>

#include "cell_delegate.h"  // missingCharacterText
#include "word_list_model.h"

namespace glosswork {

namespace {

// A quote further inside needs no quoting, because parseBlock looks for one only at the start of a
// cell.
bool needsQuotes(const QString& cell) {
  return cell.startsWith(u'"') || cell.contains(u'\t') || cell.contains(u'\n') ||
         cell.contains(u'\r');
}

// The cell "a" b, with its quotes, becomes """a"" b".
QString quoted(const QString& cell) {
  QString out = cell;
  out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + out + u'"';
}

bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

// Past the line end at i (CR LF counts as one).
qsizetype skipLineEnd(const QString& text, qsizetype i) {
  if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') return i + 2;
  return i + 1;
}

// A quoted cell at i: its text and the index just past its closing quote,
// when that quote ends the cell; otherwise false.
bool readQuoted(const QString& text, qsizetype i, QString& cell, qsizetype& end) {
  // On failure cell may hold part of the text and end is not set, so the caller must read the cell
  // anew.
  cell.clear();
  for (qsizetype j = i + 1; j < text.size(); ++j) {
    if (text.at(j) != u'"') {
      cell.append(text.at(j));
      continue;
    }
    if (j + 1 < text.size() && text.at(j + 1) == u'"') {
      cell.append(u'"');
      ++j;
      continue;
    }
    // Stopping only at a TAB, a line end or the end of the text is what lets parseBlock go on from
    // end without a check of its own.
    if (j + 1 == text.size() || text.at(j + 1) == u'\t' || isLineEnd(text.at(j + 1))) {
      end = j + 1;
      return true;
    }
    // Text after the closing quote, as in "a"b, means the quotes belong to the cell, which is then
    // taken as it stands.
    return false;
  }
  return false;
}

// The text a cell of the grid takes for a pasted cell; replaced is set when
// a line break (or a headword's TAB) had to go.
QString cellText(QString text, int column, bool& replaced) {
  replaced = false;
  if (text.contains(u'\n') || text.contains(u'\r')) {
    replaced = true;
    // CR LF is folded first, so the pair counts as one break. From a, CR LF, b a headword becomes
    // "a b" and a definition gets a backslash and an n between the letters.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), column == WordListModel::kWordColumn
                                           ? QStringLiteral(" ")
                                           : QString::fromLatin1("\\n"));
  }
  if (column == WordListModel::kWordColumn && text.contains(u'\t')) {
    replaced = true;
    text.replace(u'\t', u' ');
  }
  return text;
}

}  // namespace

QString copyBlock(const WordListModel& rows, const CellBlock& block) {
  QStringList lines;
  // The block is cut to the rows and columns that exist; if nothing is left, the result is an
  // empty string.
  const int bottom = std::min(block.bottom, rows.rowCount() - 1);
  const int right = std::min(block.right, int{WordListModel::kColumnCount} - 1);
  for (int row = std::max(block.top, 0); row <= bottom; ++row) {
    QStringList cells;
    for (int column = std::max(block.left, 0); column <= right; ++column) {
      const QString cell = rows.decode(rows.bytes(row, column));
      cells << (needsQuotes(cell) ? quoted(cell) : cell);
    }
    lines << cells.join(u'\t');
  }
  return lines.join(u'\n');
}

QList<QStringList> parseBlock(const QString& text) {
  QList<QStringList> rows;
  QStringList row;
  qsizetype i = 0;
  while (i < text.size()) {
    QString cell;
    qsizetype end = 0;
    if (text.at(i) == u'"' && readQuoted(text, i, cell, end)) {
      i = end;
    } else {
      const qsizetype start = i;
      while (i < text.size() && text.at(i) != u'\t' && !isLineEnd(text.at(i))) ++i;
      // Also reached after readQuoted failed, and overwrites whatever it left in cell.
      cell = text.mid(start, i - start);
    }
    row << cell;
    if (i == text.size()) break;
    if (text.at(i) == u'\t') {
      ++i;
      // A TAB at the very end still ends a cell: an empty one follows.
      if (i == text.size()) row << QString();
      continue;
    }
    i = skipLineEnd(text, i);
    rows << row;
    row.clear();
  }
  // Adds a last row that had no line end. After a final line end row is empty, so nothing is
  // added; a blank line in the middle gives a row of one empty cell.
  if (!row.isEmpty()) rows << row;
  return rows;
}

PastePlan planPaste(const WordListModel& rows, int row, int column, const QString& text) {
  PastePlan plan;
  if (row < 0 || column < 0 || column >= WordListModel::kColumnCount) return plan;
  const QList<QStringList> block = parseBlock(text);
  plan.rows = static_cast<int>(block.size());
  // With 10 rows, a block of 3 pasted at row 8 needs rows 8 to 10, so 8 + 3 - 10 = 1 row is added.
  plan.rowsAdded = std::max(0, row + plan.rows - rows.rowCount());
  static const std::string kEmpty;
  for (int i = 0; i < plan.rows; ++i) {
    QStringList cells = block.at(i);
    // Cells past the last column belong to the definition, as a TAB list
    // reads a line.
    const int fit = WordListModel::kColumnCount - column;
    // Pasting a, b, c into the last column gives fit = 1: no cell is kept apart, and all three are
    // joined with TABs into that one.
    if (cells.size() > fit) {
      const QStringList rest = cells.mid(fit - 1);
      cells = cells.mid(0, fit - 1);
      cells << rest.join(u'\t');
    }
    plan.columns = std::max(plan.columns, static_cast<int>(cells.size()));
    const int target = row + i;
    for (int j = 0; j < cells.size(); ++j) {
      const int col = column + j;
      bool replaced = false;
      const QString cell = cellText(cells.at(j), col, replaced);
      plan.lineBreaksReplaced += replaced;
      // Rows still to be added count as empty. kEmpty is static so that the view of it stays
      // valid.
      const std::string_view before = target < rows.rowCount() ? rows.bytes(target, col) : kEmpty;
      if (cell == rows.decode(before)) continue;
      std::string after;
      qsizetype at = 0;
      if (!rows.encode(cell, after, &at)) {
        // Changes gathered from earlier cells are dropped with the added rows, so a refused plan
        // can't be applied in part.
        plan.changes.clear();
        plan.rowsAdded = 0;
        plan.refusal = QStringLiteral("%1\nNothing was pasted (the character was for row %2).")
                           .arg(missingCharacterText(cell, at, rows.codePage()))
                           .arg(target + 1);
        return plan;
      }
      plan.changes.push_back({target, col, std::string(before), std::move(after)});
    }
  }
  return plan;
}

CellChanges clearCells(const WordListModel& rows, const QList<QPair<int, int>>& cells) {
  // Sorting puts the changes in row order and brings duplicates together, so a cell given twice is
  // changed once.
  QList<QPair<int, int>> sorted = cells;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  CellChanges changes;
  for (const auto& [row, column] : sorted) {
    if (row < 0 || row >= rows.rowCount() || column < 0 || column >= WordListModel::kColumnCount)
      continue;
    const std::string_view before = rows.bytes(row, column);
    if (!before.empty()) changes.push_back({row, column, std::string(before), std::string()});
  }
  return changes;
}

// Lists every pair in the block and leaves the bounds to clearCells; an empty block gives no
// changes.
CellChanges clearBlock(const WordListModel& rows, const CellBlock& block) {
  QList<QPair<int, int>> cells;
  for (int row = block.top; row <= block.bottom; ++row)
    for (int column = block.left; column <= block.right; ++column) cells.append({row, column});
  return clearCells(rows, cells);
}

}  // namespace glosswork
