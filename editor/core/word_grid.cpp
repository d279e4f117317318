/*
 * Translates the grid's numbering, in which row 0 and column 0 are headers, into the model's
 * zero-based cells and leaves the storing of text to the model. Sizes, selection and the number
 * column's width are handled here; m_numberWidth is that column's least width, and inserting a row
 * widens the column when the numbers outgrow it. Input the delegate refuses comes back through a
 * callback to tellRefusal, which queues a message and then resumes the edit at the same place.
 */
#include "word_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

#include "cell_delegate.h"
#include "editor_texts.h"
#include "prompts.h"

namespace glosswork {

namespace {

// Padding around a header text, left and right together.
constexpr int kHeaderPadding = 12;

}  // namespace

WordGrid::WordGrid(Prompts& prompts, WordListModel& model, QWidget* parent)
    : QTableView(parent), m_model(model), m_prompts(prompts) {
  setModel(&m_model);
  m_delegate = new CellDelegate(
      m_model,
      [this](const QPersistentModelIndex& cell, QLineEdit* editor, const QString& input,
             const QString& message) { tellRefusal(cell, editor, input, message); },
      this);
  setItemDelegate(m_delegate);
  // Rows keep one height; sizing rows to their contents would measure every
  // row of a long list.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  verticalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  // The last column takes what width the view has left, so a width set for it gives way to the
  // stretch.
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  setTextElideMode(Qt::ElideRight);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

WordGrid::~WordGrid() {
  // An open editor's check reads the model, which goes before the editor.
  if (QLineEdit* editor = m_delegate->openEditor()) editor->setValidator(nullptr);
}

// The header row is not stored, so 31 rows make 30 entries; zero or less counts as 1, an empty
// list.
void WordGrid::setGridRowCount(int rows) { m_model.resize(std::max(rows, 1) - 1); }

QString WordGrid::cellText(int row, int column) const {
  if (row < 0 || row >= gridRowCount() || column < 0 || column >= kColumns) return QString();
  if (row == 0)
    return column == 0 ? QString() : m_model.headerData(column - 1, Qt::Horizontal).toString();
  if (column == 0) return m_model.headerData(row - 1, Qt::Vertical).toString();
  return m_model.data(m_model.index(row - 1, column - 1)).toString();
}

// Goes through the model's setData like a typed edit, with its line-break replacement, edit
// handler and edited signal; setCellBytes skips all three.
bool WordGrid::setCellText(int row, int column, const QString& text) {
  if (row < 1 || row >= gridRowCount() || column < 1 || column >= kColumns) return false;
  return m_model.setData(m_model.index(row - 1, column - 1), text);
}

std::string WordGrid::cellBytes(int row, int column) const {
  // Checked before the call, because the model's bytes throws for a row past the end.
  if (row < 1 || row >= gridRowCount() || column < 1 || column >= kColumns) return {};
  return std::string(m_model.bytes(row - 1, column - 1));
}

void WordGrid::setCellBytes(int row, int column, std::string bytes) {
  if (row < 1 || row >= gridRowCount() || column < 1 || column >= kColumns) return;
  m_model.setBytes(row - 1, column - 1, std::move(bytes));
}

int WordGrid::rowHeight(int row) const {
  if (row == 0) return horizontalHeader()->height();
  if (row >= gridRowCount()) return 0;
  // Qualified, since this class hides the base method, which counts from model row 0.
  return QTableView::rowHeight(row - 1);
}

void WordGrid::setRowHeight(int row, int height) {
  if (row == 0) {
    horizontalHeader()->setFixedHeight(height);
    return;
  }
  if (row < gridRowCount()) QTableView::setRowHeight(row - 1, height);
}

int WordGrid::columnWidth(int column) const {
  if (column == 0) return verticalHeader()->width();
  return QTableView::columnWidth(column - 1);
}

void WordGrid::setColumnWidth(int column, int width) {
  if (column == 0) {
    // Kept as the least width; fitRowNumbers then widens the header again if the largest number
    // needs more.
    m_numberWidth = width;
    verticalHeader()->setFixedWidth(width);
    fitRowNumbers();
    return;
  }
  QTableView::setColumnWidth(column - 1, width);
}

void WordGrid::autoSize() {
  const QFontMetrics headerMetrics(horizontalHeader()->font());
  const QFontMetrics cellMetrics(font());
  const int lineHeight = std::max(headerMetrics.height(), cellMetrics.height()) + 6;
  verticalHeader()->setDefaultSectionSize(lineHeight);
  horizontalHeader()->setFixedHeight(headerMetrics.height() + 6);
  // The number column: as wide as the widest number shown now.
  const int numberWidth =
      QFontMetrics(verticalHeader()->font()).horizontalAdvance(QString::number(gridRowCount() - 1));
  // Set afresh, so the column can narrow after rows were deleted, which deleteGridRow itself does
  // not do.
  m_numberWidth = numberWidth + kHeaderPadding;
  verticalHeader()->setFixedWidth(m_numberWidth);
  for (int column = 0; column < WordListModel::kColumnCount; ++column) {
    int width = headerMetrics.horizontalAdvance(cellText(0, column + 1)) + kHeaderPadding;
    // Only the rows a person sees at start are measured; a long list would
    // cost a pass over every cell.
    const int sample = std::min(m_model.rowCount(), 100);
    for (int row = 0; row < sample; ++row)
      width = std::max(width, cellMetrics.horizontalAdvance(
                                  m_model.data(m_model.index(row, column)).toString()) +
                                  kHeaderPadding);
    QTableView::setColumnWidth(column, width);
  }
}

// Column widths stay as they are; bold labels may need more, which a later autoSize measures with
// the new font.
void WordGrid::setHeaderBold(bool bold) {
  QFont headerFont = horizontalHeader()->font();
  headerFont.setWeight(bold ? QFont::Bold : QFont::Normal);
  horizontalHeader()->setFont(headerFont);
}

bool WordGrid::headerBold() const { return horizontalHeader()->font().weight() == QFont::Bold; }

int WordGrid::insertGridRow(int before) {
  // The row count itself is allowed and appends: with 5 entries, 6 inserts at model row 5.
  if (before < 1 || before > gridRowCount()) return -1;
  if (!m_model.insertRows(before - 1, 1)) return -1;
  fitRowNumbers();
  return before;
}

void WordGrid::deleteGridRow(int row) {
  if (row < 1 || row >= gridRowCount()) return;
  m_model.removeRows(row - 1, 1);
}

std::set<int> WordGrid::selectedRows() const {
  std::set<int> rows;
  if (!selectionModel()) return rows;
  // Ranges can share a row, as when its two cells were picked one by one; the set keeps it once.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row + 1);
  return rows;
}

int WordGrid::focusRow() const {
  // The current cell counts even while the keyboard focus is in another widget.
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() + 1 : -1;
}

void WordGrid::fitRowNumbers() {
  const int needed = QFontMetrics(verticalHeader()->font())
                         .horizontalAdvance(QString::number(std::max(gridRowCount() - 1, 1))) +
                     kHeaderPadding;
  verticalHeader()->setFixedWidth(std::max(m_numberWidth, needed));
}

void WordGrid::commitOpenEditor() {
  QLineEdit* editor = m_delegate->openEditor();
  if (!editor || state() != EditingState) return;
  // Committing comes first, as closing alone drops the text; NoHint keeps the view from opening a
  // neighbouring cell.
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void WordGrid::focusFirstCell() {
  if (m_model.rowCount() > 0) setCurrentIndex(m_model.index(0, 0));
  setFocus(Qt::OtherFocusReason);
}

void WordGrid::tellRefusal(const QPersistentModelIndex& cell, QLineEdit* editor,
                           const QString& input, const QString& message) {
  // Turns null if the editor is destroyed before the queued call runs.
  const QPointer<QLineEdit> refusedIn(editor);
  // A modal box inside the editor's own input handling would let the editor
  // be closed and destroyed under it: the box comes on the next turn of the
  // event loop, in the grid's name.
  QMetaObject::invokeMethod(
      this,
      [this, cell, refusedIn, input, message] {
        // Text that stayed in the field was set by the program, not refused.
        if (m_telling || (refusedIn && refusedIn->text() == input)) return;
        // Read before the box, which may take the focus and so close the editor.
        const int cursor = refusedIn ? refusedIn->cursorPosition() : -1;
        // The box runs its own event loop, in which another queued refusal can arrive; the flag
        // drops it, so boxes do not stack.
        m_telling = true;
        m_delegate->holdEditors(true);
        m_prompts.message(BoxIcon::Warning, kCaption, message);
        m_delegate->holdEditors(false);
        m_telling = false;
        // The author goes on typing in the same cell, at the same place (in
        // an editor opened again, should the box have closed it).
        if (!cell.isValid()) return;
        // An editor still open on this cell just gets the focus back; with none left, the cell is
        // made current and opened anew.
        if (refusedIn && indexWidget(cell) == refusedIn) refusedIn->setFocus(Qt::OtherFocusReason);
        if (!indexWidget(cell)) {
          setCurrentIndex(cell);
          edit(cell);
        }
        auto* reopened = qobject_cast<QLineEdit*>(indexWidget(cell));
        if (reopened && cursor >= 0) {
          // A newly opened editor has its text selected, and the next key would replace it all.
          reopened->deselect();
          reopened->setCursorPosition(cursor);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace glosswork
