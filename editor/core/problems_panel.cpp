#include "problems_panel.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <utility>

#include "format/db_format.h"
#include "format/word_list_format.h"

namespace glosswork {

namespace {

// A change the build makes and keeps the entry (shortened, cut, folded);
// the rest keep it from the database as it stands.
bool isFault(qv::Finding kind) {
  switch (kind) {
    case qv::Finding::HeadwordShortened:
    case qv::Finding::DefinitionCut:
    case qv::Finding::FieldsFolded:
    case qv::Finding::ColumnHeader: return false;
    default: return true;
  }
}

int columnOf(qv::Finding kind) {
  switch (kind) {
    case qv::Finding::DefinitionCut:
    case qv::Finding::FieldsFolded:
    case qv::Finding::NoHeadword: return WordListModel::kDefinitionColumn;
    default: return WordListModel::kWordColumn;
  }
}

// The cell's tooltip: its length against what the viewer keeps, or what
// the build does.
QString tooltipOf(const qv::RowFinding& f, const WordListModel& words, const QString& text) {
  const int row = static_cast<int>(f.row);
  if (f.kind == qv::Finding::HeadwordShortened && row >= 0)
    return QStringLiteral("%1 bytes: the viewer keeps %2")
        .arg(words.bytes(row, WordListModel::kWordColumn).size())
        .arg(qv::kHeadwordLimit);
  if (f.kind == qv::Finding::DefinitionCut && row >= 0) {
    QStringList parts;
    for (const std::string& label : f.stored) parts << words.decode(label);
    return QStringLiteral("%1 bytes: the viewer keeps %2 of one entry; cut into %3 parts: %4")
        .arg(words.bytes(row, WordListModel::kDefinitionColumn).size())
        .arg(qv::kDefinitionLimit)
        .arg(f.detail)
        .arg(parts.join(QStringLiteral(", ")));
  }
  return text;
}

QString figureLine(const char* what, long long value, long long limit) {
  return QStringLiteral("%1: %2 of %3").arg(QString::fromLatin1(what)).arg(value).arg(limit);
}

}  // namespace

std::vector<ProblemLine> problemLines(const qv::RowCheck& check, const WordListModel& words,
                                      const qv::RepeatedNodeReach* reach) {
  std::vector<ProblemLine> lines;
  for (const qv::RowFinding& f : check.findings) {
    const QString text = words.decode(f.text);
    std::vector<int64_t> rows = f.rows;
    if (rows.empty()) rows.push_back(f.row);
    for (int64_t r : rows) {
      ProblemLine line;
      line.row = static_cast<int>(r);
      line.kind = f.kind;
      line.column = columnOf(f.kind);
      line.fault = isFault(f.kind);
      line.text = r >= 0 ? QStringLiteral("Row %1: %2").arg(r + 1).arg(text)
                         : QStringLiteral("Header line: %1").arg(text);
      if (r >= 0) line.tooltip = tooltipOf(f, words, text);
      lines.push_back(std::move(line));
    }
  }
  if (!check.failure.empty()) {
    ProblemLine line;
    line.row = check.failureRow >= 0 ? static_cast<int>(check.failureRow) : -1;
    line.fault = true;
    line.text = QStringLiteral("A build would fail: %1").arg(words.decode(check.failure).trimmed());
    if (line.row >= 0) line.text = QStringLiteral("Row %1: %2").arg(line.row + 1).arg(line.text);
    lines.push_back(std::move(line));
  }
  const qv::CheckFigures& fig = check.figures;
  if (fig.known) {
    const auto add = [&](QString text) {
      ProblemLine line;
      line.text = std::move(text);
      lines.push_back(std::move(line));
    };
    add(figureLine("Entries", fig.entries, qv::db::kMaxEntries));
    add(figureLine("Word data records", fig.wordRecords, qv::db::kMaxDataRecordsPerKind));
    add(figureLine("Definition data records", fig.definitionRecords,
                   qv::db::kMaxDataRecordsPerKind));
    add(figureLine("Prefix nodes", fig.prefixNodes, qv::db::kMaxPrefixNodes));
    add(figureLine("Largest prefix node (entries)", fig.largestNode, qv::db::kMaxNodeEntries) +
        QStringLiteral(" \"%1\"").arg(words.decode(fig.largestNodePrefix)));
  }
  if (reach != nullptr && reach->headwords > 0) {
    ProblemLine line;
    QStringList prefixes;
    for (const std::string& p : reach->prefixes) prefixes << QString::fromStdString(p);
    line.text = QStringLiteral(
                    "%1 headwords are reached only through a repeated prefix node (%2), for "
                    "example %3: a viewer that stops at the first matching node misses them")
                    .arg(reach->headwords)
                    .arg(prefixes.join(QStringLiteral(", ")))
                    .arg(QString::fromStdString(reach->example));
    lines.push_back(std::move(line));
  }
  return lines;
}

WordListModel::CellMarks cellMarksOf(const std::vector<ProblemLine>& lines) {
  WordListModel::CellMarks marks;
  for (const ProblemLine& line : lines) {
    if (line.row < 0 || line.tooltip.isEmpty()) continue;
    auto [at, added] = marks.try_emplace(WordListModel::markKey(line.row, line.column));
    WordListModel::CellMark& mark = at->second;
    if (added) {
      // Pale enough for the text on it: red for a fault, amber for a change.
      mark.colour = line.fault ? QColor(255, 205, 210) : QColor(255, 236, 179);
      mark.tooltip = line.tooltip;
    } else {
      if (line.fault) mark.colour = QColor(255, 205, 210);
      mark.tooltip += QLatin1Char('\n') + line.tooltip;
    }
  }
  return marks;
}

int rowProblemCount(const std::vector<ProblemLine>& lines) {
  int count = 0;
  for (const ProblemLine& line : lines) count += line.row >= 0;
  return count;
}

// The lines as the list view reads them: no item object for each of the
// tens of thousands a large list can have.
class ProblemsPanel::LineModel : public QAbstractListModel {
 public:
  LineModel(const std::vector<ProblemLine>& lines, QObject* parent)
      : QAbstractListModel(parent), m_lines(lines) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= m_lines.size()) return {};
    const ProblemLine& line = m_lines[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) return line.text;
    if (role == Qt::ForegroundRole && line.fault) return QColor(183, 28, 28);
    return {};
  }
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  const std::vector<ProblemLine>& m_lines;
};

ProblemsPanel::ProblemsPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  m_state = new QLabel(this);
  m_list = new QListView(this);
  m_list->setObjectName(QStringLiteral("problemsList"));
  m_list->setUniformItemSizes(true);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new LineModel(m_lines, this);
  m_list->setModel(m_model);
  layout->addWidget(m_state);
  layout->addWidget(m_list, 1);
  connect(m_list, &QListView::clicked, this, &ProblemsPanel::choose);
  connect(m_list, &QListView::activated, this, &ProblemsPanel::choose);
  setChecking(true);
}

QSize ProblemsPanel::sizeHint() const {
  // A few lines: the grid keeps its rows.
  const int line = fontMetrics().height();
  return {QWidget::sizeHint().width(), line * 6};
}

void ProblemsPanel::setLines(std::vector<ProblemLine> lines) {
  m_model->reset([&] { m_lines = std::move(lines); });
  setChecking(false);
}

void ProblemsPanel::setChecking(bool checking) {
  const int count = rowProblemCount(m_lines);
  m_state->setText(checking ? QStringLiteral("Checking...")
                   : count == 0
                       ? QStringLiteral("No problems: a build keeps every row as it stands")
                   : count == 1 ? QStringLiteral("1 problem")
                                : QStringLiteral("%1 problems").arg(count));
}

void ProblemsPanel::choose(const QModelIndex& index) {
  const int i = index.row();
  if (i < 0 || static_cast<size_t>(i) >= m_lines.size()) return;
  const ProblemLine& line = m_lines[static_cast<size_t>(i)];
  if (line.row >= 0) emit rowChosen(line.row, line.column);
}

}  // namespace glosswork
