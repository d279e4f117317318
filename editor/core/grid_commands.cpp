// The grid commands of the Edit menu: Add rows, Insert row, Delete row.
#include <new>
#include <set>
#include <vector>

#include "editor_texts.h"
#include "glosswork_dlg.h"
#include "prompts.h"
#include "word_grid.h"

namespace glosswork {

// Changes the number of rows through the document and then has the grid renumbered, also after a
// lack of memory was reported. Grid rows count from 1 because row 0 is the header, while the
// document's rows count from 0, so grid row 3 is document row 2.
void CGlossworkDlg::addRows() {
  const std::optional<int> rows =
      m_prompts.askNumber(QStringLiteral("Add rows"), QStringLiteral("Number of rows"), 1, 0, 1000);
  if (!rows || *rows == 0) return;
  try {
    m_document->appendRows(*rows);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  }
  renumberRows();
}

void CGlossworkDlg::insertRow() {
  const int row = m_grid->focusRow();
  if (row > 0) {
    // The new row as high as the first.
    const int height = m_grid->rowHeight(1);
    try {
      m_document->insertRows(row - 1, 1, QStringLiteral("Insert row"));
      // The insertion at document row row - 1 puts the new row at grid row row, so this height is
      // the new row's; the entry that was there has moved down.
      m_grid->setRowHeight(row, height);
    } catch (const std::bad_alloc&) {
      reportOutOfMemory();
    }
  }
  renumberRows();
}

void CGlossworkDlg::deleteRows() {
  const std::set<int> rows = m_grid->selectedRows();
  // A single selected row is deleted without a question.
  if (rows.size() > 1 &&
      !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                          QStringLiteral("Delete the %1 selected rows?").arg(rows.size()))) {
    return;
  }
  std::vector<int> modelRows;
  modelRows.reserve(rows.size());
  for (int row : rows) modelRows.push_back(row - 1);
  m_document->removeRows(std::move(modelRows), QStringLiteral("Delete row"));
  renumberRows();
}

}  // namespace glosswork
