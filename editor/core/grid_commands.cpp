// The grid commands of the Edit menu: Add rows, Insert row, Delete row.
#include <set>

#include "editor_texts.h"
#include "glosswork_dlg.h"
#include "prompts.h"
#include "word_grid.h"

namespace glosswork {

void CGlossworkDlg::addRows() {
  const std::optional<int> rows =
      m_prompts.askNumber(QStringLiteral("Add rows"), QStringLiteral("Number of rows"), 1, 0, 1000);
  if (!rows || *rows == 0) return;
  m_rowCount += *rows;
  applyRowCount();
  markChanged();
}

void CGlossworkDlg::insertRow() {
  const int row = m_grid->focusRow();
  if (row > 0) {
    const int height = m_grid->rowHeight(1);
    const int inserted = m_grid->insertGridRow(row);
    if (inserted > 0) {
      m_grid->setRowHeight(inserted, height);
      markChanged();
    }
  }
  renumberRows();
}

void CGlossworkDlg::deleteRows() {
  const std::set<int> rows = m_grid->selectedRows();
  if (rows.size() > 1 &&
      !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                          QStringLiteral("Delete the %1 selected rows?").arg(rows.size()))) {
    return;
  }
  // From the last up, so that the rows still to go keep their indices; a
  // run of neighbours goes in one step.
  for (auto it = rows.rbegin(); it != rows.rend();) {
    int first = *it;
    int count = 1;
    for (++it; it != rows.rend() && *it == first - 1; ++it) {
      first = *it;
      ++count;
    }
    m_grid->words().removeRows(first - 1, count);
  }
  if (!rows.empty()) markChanged();
  renumberRows();
}

}  // namespace glosswork
