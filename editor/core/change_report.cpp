/*
 * Puts the engine's recorded changes into words for the author and makes the row numbers in those
 * words clickable. describeChanges reads the global qv::g_diagnostics without resetting it and has
 * kindLine write one line per kind that has records, once shortened and once in full. rowLinksHtml
 * later finds the numbers again by the wording alone, "row " or "rows " and a comma-separated
 * list, so a change to kindLine's wording must be matched there. linkedRow turns the link back
 * into a row number.
 */
#include "change_report.h"

#include <algorithm>
#include <vector>

#include "engine/diagnostics.h"

namespace glosswork {

namespace {

// The compiler's advice names its options; the editor's names its own
// controls, after the rows.
struct KindText {
  QString name;
  QString advice;
};

KindText kindText(qv::Change kind) {
  switch (kind) {
    case qv::Change::Utf8ForCodePage:
      return {QStringLiteral("lines in UTF-8 beyond ASCII, kept as they stand for a dictionary in "
                             "a code page"),
              QStringLiteral("Open the list again with the encoding UTF-8 to convert it (or tick "
                             "\"Unicode characters\").")};
    case qv::Change::NotUtf8ForUnicode:
      return {QStringLiteral("lines that are not UTF-8, kept as they stand for a Unicode "
                             "dictionary"),
              QStringLiteral("Open the list again with the encoding it is written in.")};
    default: return {QString::fromUtf8(qv::changeName(kind)), QString()};
  }
}

QString kindLine(qv::Change kind, const RowOfLine& rowOf, size_t listed) {
  const std::vector<qv::ChangeLine>& lines = qv::g_diagnostics.of(kind);
  QStringList rows;
  // With 13 records and listed at 10, ten rows are named and the line ends in "and 3 more"; when
  // listed is the full count, that ending never appears.
  const size_t shown = std::min(lines.size(), listed);
  for (size_t i = 0; i < shown; ++i) {
    const int row = rowOf(lines[i].line);
    // A line that became no row (none is known to) keeps its file line.
    QString item = row > 0 ? QString::number(row) : QStringLiteral("line %1").arg(lines[i].line);
    if (kind == qv::Change::DefinitionCut)
      item += QStringLiteral(" (%1 parts)").arg(lines[i].detail);
    rows << item;
  }
  const KindText name = kindText(kind);
  QString text = QStringLiteral("%1 (%2): %3 %4")
                     .arg(name.name)
                     .arg(lines.size())
                     .arg(lines.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                          rows.join(QStringLiteral(", ")));
  if (shown < lines.size()) text += QStringLiteral(" and %1 more").arg(lines.size() - shown);
  if (!name.advice.isEmpty()) text += QStringLiteral(". ") + name.advice;
  return text;
}

}  // namespace

QString bulletList(const QStringList& lines) {
  QStringList items;
  for (const QString& line : lines) items << QStringLiteral("\u2022 ") + line;
  return items.join(u'\n');
}

ChangeReport describeChanges(const RowOfLine& rowOf) {
  ChangeReport report;
  bool cut = false;
  for (int k = 0; k < qv::kChangeKinds; ++k) {
    // The cast needs the kinds to be numbered from 0 to kChangeKinds - 1 without gaps.
    const auto kind = static_cast<qv::Change>(k);
    const size_t count = qv::g_diagnostics.of(kind).size();
    if (count == 0) continue;
    report.lines << kindLine(kind, rowOf, kListedRows);
    report.fullLines << kindLine(kind, rowOf, count);
    cut = cut || count > static_cast<size_t>(kListedRows);
  }
  // The full list is kept as soon as one kind was cut, and then holds the uncut kinds too. Exactly
  // kListedRows records are not a cut.
  if (!cut) report.fullLines.clear();
  return report;
}

QString rowLinksHtml(const QString& text) {
  QString html;
  html.reserve(text.size() * 2);
  // The count of digits from a position on; 0 at or past the end of the text, so callers may look
  // ahead without a check of their own.
  const auto digitsAt = [&text](qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && text[end].isDigit()) ++end;
    return end - at;
  };
  qsizetype at = 0;
  while (at < text.size()) {
    // "row " or "rows " begins a list of numbers.
    qsizetype start = -1;
    // The letter test before the word keeps "arrow 5" from being taken for a row, and a word with
    // no digit after it stays plain text.
    for (const QString& word : {QStringLiteral("rows "), QStringLiteral("row ")})
      if (text.mid(at, word.size()) == word && (at == 0 || !text[at - 1].isLetter()) &&
          digitsAt(at + word.size()) > 0) {
        start = at + word.size();
        break;
      }
    if (start < 0) {
      const QChar c = text[at++];
      if (c == u'\n')
        html += QStringLiteral("<br>");
      else
        html += QString(c).toHtmlEscaped();
      continue;
    }
    html += text.mid(at, start - at).toHtmlEscaped();
    at = start;
    for (;;) {
      const qsizetype digits = digitsAt(at);
      if (digits == 0) break;
      const QString number = text.mid(at, digits);
      html += QStringLiteral("<a href=\"row:%1\">%1</a>").arg(number);
      at += digits;
      // " (2 parts)" after a number, then ", " before the next one.
      if (text.mid(at, 2) == QStringLiteral(" (")) {
        const qsizetype close = text.indexOf(u')', at);
        // Without a closing bracket the list ends here, and the outer loop copies the rest as
        // plain text.
        if (close < 0) break;
        html += text.mid(at, close + 1 - at).toHtmlEscaped();
        at = close + 1;
      }
      // In "rows 3, 7 and 2 more" the list ends after 7, so the 2, which is a count, gets no link.
      if (text.mid(at, 2) != QStringLiteral(", ") || digitsAt(at + 2) == 0) break;
      html += QStringLiteral(", ");
      at += 2;
    }
  }
  return html;
}

int linkedRow(const QString& link) {
  if (!link.startsWith(QStringLiteral("row:"))) return 0;
  bool ok = false;
  const int row = link.mid(4).toInt(&ok);
  // "row:12" gives 12; "row:-3", "row:x" and a number too large for an int give 0.
  return ok && row > 0 ? row : 0;
}

}  // namespace glosswork
