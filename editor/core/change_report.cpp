#include "change_report.h"

#include <algorithm>
#include <vector>

#include "engine/diagnostics.h"

namespace glosswork {

namespace {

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
  QString text = QStringLiteral("%1 (%2): %3 %4")
                     .arg(QString::fromUtf8(qv::changeName(kind)))
                     .arg(lines.size())
                     .arg(lines.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                          rows.join(QStringLiteral(", ")));
  if (shown < lines.size()) text += QStringLiteral(" and %1 more").arg(lines.size() - shown);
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
