// What a conversion or a build did to the word list, as the window tells the
// author: one line per kind of change, naming the grid's rows, from the
// engine's diagnostics (the same data the compiler's warnings show).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace glosswork {

// The grid row that a line of the converted word list became (the author's
// line of that file); 0 when it is no row.
using RowOfLine = std::function<int(uint32_t line)>;

struct ChangeReport {
  // One line per kind of change, at most kListedRows rows each, then how
  // many more: "headwords shortened to 25 bytes, ... (2): rows 3, 7".
  QStringList lines;
  // The same lines with every row; empty when lines already list them all.
  QStringList fullLines;

  bool empty() const { return lines.isEmpty(); }
};

inline constexpr int kListedRows = 10;

// Lines as a box lists them, one bullet each: a wrapped line still shows
// where it begins.
QString bulletList(const QStringList& lines);

// The changes recorded since the engine's diagnostics were reset.
ChangeReport describeChanges(const RowOfLine& rowOf);

// A report's text as rich text whose row numbers ("row 4", "rows 2, 3 (2
// parts)") are links "row:N"; every other character as it stands, line
// breaks kept.
QString rowLinksHtml(const QString& text);

// The row of a link of rowLinksHtml; 0 for any other link.
int linkedRow(const QString& link);

}  // namespace glosswork
