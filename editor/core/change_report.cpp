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
    const auto kind = static_cast<qv::Change>(k);
    const size_t count = qv::g_diagnostics.of(kind).size();
    if (count == 0) continue;
    report.lines << kindLine(kind, rowOf, kListedRows);
    report.fullLines << kindLine(kind, rowOf, count);
    cut = cut || count > static_cast<size_t>(kListedRows);
  }
  if (!cut) report.fullLines.clear();
  return report;
}

}  // namespace glosswork
