/*
 * Shows a ProblemList in a list view below a label that tells the state. The view reads through
 * LineModel, which holds a reference to the panel's own m_lines, so setLines swaps the list inside
 * a model reset and then sets the label from the new count. A click or an activation goes to
 * choose, which sends rowChosen for a line that names a row.
 */
#include "problems_panel.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace glosswork {

// The lines as the list view reads them: no item object for each of the
// tens of thousands a large list can have.
class ProblemsPanel::LineModel : public QAbstractListModel {
 public:
  LineModel(const std::shared_ptr<const ProblemList>& lines, QObject* parent)
      : QAbstractListModel(parent), m_lines(lines) {}
  // The list is flat: a valid parent is a line, and lines have no children.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_lines->size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= m_lines->size()) return {};
    const auto line = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole) return m_lines->text(line);
    if (role == Qt::ForegroundRole && m_lines->fault(line)) return QColor(183, 28, 28);
    return {};
  }
  // The change has to happen between the two calls: they make the view drop its old indexes and
  // read the row count anew.
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  const std::shared_ptr<const ProblemList>& m_lines;
};

ProblemsPanel::ProblemsPanel(QWidget* parent)
    : QWidget(parent), m_lines(std::make_shared<const ProblemList>()) {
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

void ProblemsPanel::setLines(std::shared_ptr<const ProblemList> lines) {
  // The panel and its model read m_lines without a null test, so null becomes an empty list.
  if (!lines) lines = std::make_shared<const ProblemList>();
  m_model->reset([&] { m_lines = std::move(lines); });
  setChecking(false);
}

void ProblemsPanel::setChecking(bool checking) {
  // Counts lines, not rows: a row with two findings adds 2.
  const int count = m_lines->rowLines();
  m_state->setText(checking ? QStringLiteral("Checking...")
                   : count == 0
                       ? QStringLiteral("No problems: a build keeps every row as it stands")
                   : count == 1 ? QStringLiteral("1 problem")
                                : QStringLiteral("%1 problems").arg(count));
}

void ProblemsPanel::choose(const QModelIndex& index) {
  const int i = index.row();
  if (i < 0 || static_cast<size_t>(i) >= m_lines->size()) return;
  const auto line = static_cast<size_t>(i);
  // The figures and the reach line have row -1 and lead nowhere.
  if (m_lines->row(line) >= 0) emit rowChosen(m_lines->row(line), m_lines->column(line));
}

}  // namespace glosswork
