// The grid's tools in the window: the clipboard's blocks of cells, Clear
// cells, Find and Replace through the bar, and Sort by headword. Each change
// is one step on the document's undo stack.
#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>
#include <new>

#include "cell_block.h"
#include "editor_texts.h"
#include "find_bar.h"
#include "glosswork_dlg.h"
#include "headword_sort.h"
#include "prompts.h"
#include "tool_commands.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// How long a note on the status bar stays.
constexpr int kNoteMilliseconds = 8000;

// Works on cells of the word list: the grid gives the selection or the current cell, helpers turn
// it into clipboard text or cell changes, and the document applies the changes as undo steps. The
// clipboard, clear and sort commands commit open edits first, as text still being typed would
// otherwise be missed. Copy and cut take the smallest rectangle around the selection: cells (0,0)
// and (2,1) give rows 0 to 2 and columns 0 to 1, six cells. With neither a selection nor a current
// cell the block stays as constructed, and the callers stop on isEmpty.
CellBlock selectedBlock(const WordGrid& grid) {
  CellBlock block;
  const QModelIndexList cells = grid.selectionModel()->selectedIndexes();
  if (cells.isEmpty()) {
    const QModelIndex current = grid.currentIndex();
    if (current.isValid())
      block = {current.row(), current.column(), current.row(), current.column()};
    return block;
  }
  block = {cells.front().row(), cells.front().column(), cells.front().row(),
           cells.front().column()};
  for (const QModelIndex& cell : cells) {
    block.top = std::min(block.top, cell.row());
    block.bottom = std::max(block.bottom, cell.row());
    block.left = std::min(block.left, cell.column());
    block.right = std::max(block.right, cell.column());
  }
  return block;
}

}  // namespace

void CGlossworkDlg::addClipboardActions(QMenu* edit) {
  // On the grid only: in a text field, and in a cell's editor, the keys
  // are the field's own.
  const auto add = [&](const QString& text, QKeySequence::StandardKey key, auto slot) {
    QAction* action = edit->addAction(text, this, slot);
    // setShortcuts with a standard key binds every key the platform has for it, where setShortcut
    // would bind one.
    action->setShortcuts(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
  };
  m_gridActions = {
      add(QStringLiteral("Cu&t"), QKeySequence::Cut, [this] { cutCells(); }),
      add(QStringLiteral("&Copy"), QKeySequence::Copy, [this] { copyCells(); }),
      add(QStringLiteral("&Paste"), QKeySequence::Paste, [this] { pasteCells(); }),
      add(QStringLiteral("Cl&ear cells"), QKeySequence::Delete, [this] { clearSelectedCells(); })};
}

// The shortcuts from addClipboardActions act only while a widget that holds the action, or a child
// of it, has the focus; without this step the keys would do nothing in the grid. It has to run
// after both the actions and the grid are made, since an empty m_gridActions adds nothing.
void CGlossworkDlg::attachGridActions() {
  for (QAction* action : m_gridActions) m_grid->addAction(action);
}

void CGlossworkDlg::addFindActions(QMenu* edit) {
  edit->addSeparator();
  QAction* find =
      edit->addAction(QStringLiteral("&Find..."), this, [this] { findBar()->showFind(); });
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  // F3 before any search makes the bar through findBar, meets an empty search text and shows the
  // bar so that one can be typed. Find Previous does the same.
  QAction* next = edit->addAction(QStringLiteral("Find &Next"), this, [this] {
    FindBar* bar = findBar();
    if (bar->findEdit()->text().isEmpty())
      bar->showFind();
    else
      bar->findNext();
  });
  next->setShortcut(QKeySequence(Qt::Key_F3));
  QAction* previous = edit->addAction(QStringLiteral("Find Pre&vious"), this, [this] {
    FindBar* bar = findBar();
    if (bar->findEdit()->text().isEmpty())
      bar->showFind();
    else
      bar->findPrevious();
  });
  previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  QAction* replace =
      edit->addAction(QStringLiteral("Rep&lace..."), this, [this] { findBar()->showReplace(); });
  replace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Sort by headword"), this, [this] { sortByHeadword(); });
}

// Makes the bar and its dock at the first call and returns the same bar afterwards, so the
// connections are made once. The bar is given a callback into the document, which makes its cell
// changes steps of the document.
FindBar* CGlossworkDlg::findBar() {
  if (m_findBar) return m_findBar;
  Document& document = *m_document;
  m_findBar = new FindBar(
      *m_grid,
      [&document](const QString& text, CellChanges changes) {
        document.changeCells(text, std::move(changes));
      },
      this);
  auto* dock = new QDockWidget(QStringLiteral("Find and Replace"), this);
  dock->setObjectName(QStringLiteral("findDock"));
  // With DockWidgetFloatable left out, the dock can be closed and moved to another edge but not
  // pulled off as a window of its own.
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  dock->setWidget(m_findBar);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  connect(m_findBar, &FindBar::showRequested, dock, &QWidget::show);
  connect(m_findBar, &FindBar::hideRequested, dock, &QWidget::hide);
  connect(m_findBar, &FindBar::saidHidden, this,
          [this](const QString& text) { statusBar()->showMessage(text, kNoteMilliseconds); });
  return m_findBar;
}

void CGlossworkDlg::copyCells() {
  m_grid->commitOpenEditor();
  const CellBlock block = selectedBlock(*m_grid);
  if (block.isEmpty()) return;
  QGuiApplication::clipboard()->setText(copyBlock(m_document->words(), block));
}

// The text goes to the clipboard before the cells are emptied, because copyBlock reads the same
// model. Both calls take the whole rectangle, so cells inside it are cut even when they were not
// selected themselves.
void CGlossworkDlg::cutCells() {
  m_grid->commitOpenEditor();
  const CellBlock block = selectedBlock(*m_grid);
  if (block.isEmpty()) return;
  QGuiApplication::clipboard()->setText(copyBlock(m_document->words(), block));
  m_document->changeCells(QStringLiteral("Cut"), clearBlock(m_document->words(), block));
}

// Takes the selected cells one by one instead of their rectangle: with (0,0) and (2,1) selected
// two cells are cleared, where Cut would take six.
void CGlossworkDlg::clearSelectedCells() {
  m_grid->commitOpenEditor();
  QList<QPair<int, int>> cells;
  for (const QModelIndex& cell : m_grid->selectionModel()->selectedIndexes())
    cells.append({cell.row(), cell.column()});
  if (cells.isEmpty() && m_grid->currentIndex().isValid())
    cells.append({m_grid->currentIndex().row(), m_grid->currentIndex().column()});
  m_document->changeCells(QStringLiteral("Clear cells"),
                          glosswork::clearCells(m_document->words(), cells));
}

void CGlossworkDlg::pasteCells() {
  m_grid->commitOpenEditor();
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  const QModelIndex current = m_grid->currentIndex();
  // Without a current cell the block goes in at the first row and column.
  const int row = current.isValid() ? current.row() : 0;
  const int column = current.isValid() ? current.column() : 0;
  WordListModel& words = m_document->words();
  // The plan is worked out before anything is changed, so a refused or empty one returns without a
  // step on the undo stack.
  PastePlan plan = planPaste(words, row, column, text);
  if (plan.refused()) {
    m_prompts.message(BoxIcon::Warning, kCaption, plan.refusal);
    return;
  }
  if (plan.changes.empty() && plan.rowsAdded == 0) return;
  try {
    // One step spans the added rows and the cell changes, so a single undo takes back the whole
    // paste. The rows are added first because the changes may lie in them.
    m_document->beginStep(QStringLiteral("Paste"));
    if (plan.rowsAdded > 0)
      m_document->insertRows(words.rowCount(), plan.rowsAdded, QStringLiteral("Paste"));
    m_document->changeCells(QStringLiteral("Paste"), std::move(plan.changes));
    m_document->endStep();
  } catch (const std::bad_alloc&) {
    // The unfinished step is closed and then undone, in this order, so that rows already added do
    // not stay behind without their text.
    m_document->endStep();
    m_document->undoStack().undo();
    reportOutOfMemory();
    return;
  }
  // The pasted block selected, its first cell current.
  const QModelIndex first = words.index(row, column);
  // Both ends are cut to the grid as it is after the insertion. Three rows pasted at row 8 of a
  // list that now has 11 end at min(11, 11) - 1 = 10; two columns pasted at column 1 end at min(3,
  // 2) - 1 = 1.
  const QModelIndex last = words.index(std::min(row + plan.rows, words.rowCount()) - 1,
                                       std::min(column + plan.columns, 2) - 1);
  m_grid->setCurrentIndex(first);
  if (last.isValid())
    m_grid->selectionModel()->select(QItemSelection(first, last),
                                     QItemSelectionModel::ClearAndSelect);
  if (plan.lineBreaksReplaced > 0)
    statusBar()->showMessage(
        QStringLiteral("Line breaks in %1 pasted cell(s) were replaced: in a description by "
                       "\\n, in a word by a space.")
            .arg(plan.lineBreaksReplaced),
        kNoteMilliseconds);
}

void CGlossworkDlg::sortByHeadword() {
  commitEdits();
  WordListModel& words = m_document->words();
  if (words.rowCount() < 2) return;
  std::vector<int> order;
  try {
    if (!headwordSortOrder(words, m_document->languageName(), m_document->options().unicode != 0,
                           order)) {
      m_prompts.message(BoxIcon::Warning, kCaption,
                        QStringLiteral("The source language %1 is not installed: the rows "
                                       "cannot be sorted in its order.")
                            .arg(QString::fromStdString(m_document->languageName())));
      return;
    }
    // Rows already in order return here, so no step is pushed that would change nothing.
    if (isIdentityOrder(order)) {
      statusBar()->showMessage(QStringLiteral("The rows are in the order of their words already."),
                               kNoteMilliseconds);
      return;
    }
    // The current cell follows its entry to the entry's new row.
    const QModelIndex current = m_grid->currentIndex();
    const int currentColumn = current.column();
    // order holds the old row at each new position, so the place where the current row is found is
    // its new row: with order 2, 0, 1 the entry at row 0 moves to row 1. This has to be read
    // before order is moved into the command.
    const int moved =
        current.isValid()
            ? static_cast<int>(std::find(order.begin(), order.end(), current.row()) - order.begin())
            : -1;
    Document& document = *m_document;
    // The command is kept for later undo and redo, so its callback refers to the window's document
    // and to nothing local to this call.
    document.push(new ReorderRowsCommand(
        words, QStringLiteral("Sort by headword"), std::move(order),
        [&document](int row, int column) { document.tellStep(row, column); }));
    if (moved >= 0 && moved < words.rowCount()) {
      m_grid->setCurrentIndex(words.index(moved, currentColumn));
      m_grid->scrollTo(m_grid->currentIndex());
    }
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  }
}

}  // namespace glosswork
