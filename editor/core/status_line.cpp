/*
 * Shows the row and entry counts and the current cell's length in bytes. Changes of the model or
 * the current cell, and the end of a cell editor, are gathered by m_pending into one update() per
 * turn of the event loop. Typing in an open editor takes a shorter way: showTyped() measures the
 * text at once, before the model has it. The text getters run update() themselves, so they don't
 * depend on the timer.
 */
#include "status_line.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

#include "document.h"
#include "format/word_list_format.h"
#include "word_grid.h"

namespace glosswork {

StatusLine::StatusLine(QStatusBar* bar, Document& document, WordGrid& grid)
    : QObject(bar), m_document(document), m_grid(grid) {
  m_cell = new QLabel(bar);
  m_counts = new QLabel(bar);
  bar->addWidget(m_cell, 1);
  bar->addPermanentWidget(m_counts);
  WordListModel& words = document.words();
  // Counting the entries reads every row: once per turn of the event loop.
  for (auto signal : {&WordListModel::rowsInserted, &WordListModel::rowsRemoved})
    connect(&words, signal, this, &StatusLine::scheduleUpdate);
  connect(&words, &WordListModel::modelReset, this, &StatusLine::scheduleUpdate);
  connect(&words, &WordListModel::dataChanged, this, &StatusLine::scheduleUpdate);
  // This listens to the selection model the grid has now, so the grid must have its model before
  // the status line is made.
  connect(grid.selectionModel(), &QItemSelectionModel::currentChanged, this,
          &StatusLine::scheduleUpdate);
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { watchEditor(now); });
  update();
}

void StatusLine::watchEditor(QWidget* now) {
  auto* editor = qobject_cast<QLineEdit*>(now);
  // Only a line edit placed directly in the grid's viewport counts as a cell editor; other fields,
  // and the same editor taking the focus again, are passed over.
  if (!editor || editor->parentWidget() != m_grid.viewport() || editor == m_editor) return;
  if (m_editor) disconnect(m_editor, nullptr, this, nullptr);
  m_editor = editor;
  connect(editor, &QLineEdit::textEdited, this, &StatusLine::showTyped);
  // An edit given up (Escape) changes no cell: the length shown goes back to
  // the cell's own once its editor has gone.
  connect(editor, &QObject::destroyed, this, &StatusLine::scheduleUpdate);
}

void StatusLine::showTyped(const QString& text) {
  const QModelIndex current = m_grid.currentIndex();
  std::string bytes;
  // The limits are in bytes, so the text is encoded first. Text that fails to encode leaves the
  // label as it was.
  if (!current.isValid() || !m_document.words().encode(text, bytes)) return;
  m_cell->setText(tr("Row %1, %2").arg(current.row() + 1).arg(lengthText(current.column(), bytes)));
}

void StatusLine::scheduleUpdate() {
  if (m_pending) return;
  m_pending = true;
  QTimer::singleShot(0, this, &StatusLine::update);
}

QString StatusLine::lengthText(int column, std::string_view bytes) {
  const size_t length = bytes.size();
  if (column == WordListModel::kWordColumn) {
    QString text = tr("headword %1 of %2 bytes").arg(length).arg(qv::kHeadwordLimit);
    if (length > qv::kHeadwordLimit) text += tr(": will be shortened");
    return text;
  }
  QString text = tr("definition %1 of %2 bytes").arg(length).arg(qv::kDefinitionLimit);
  // The division rounds up: a length equal to the limit gives 1 part, one byte more gives 2. An
  // empty definition gives 0 and gets no note.
  const size_t parts = (length + qv::kDefinitionLimit - 1) / qv::kDefinitionLimit;
  if (parts > qv::kMaxParts)
    text += tr(": more than %1 parts, too long").arg(qv::kMaxParts);
  else if (parts > 1)
    text += tr(": will be cut into %1 parts").arg(parts);
  return text;
}

void StatusLine::update() {
  m_pending = false;
  const WordListModel& words = m_document.words();
  m_counts->setText(tr("%1 rows, %2 entries").arg(words.rowCount()).arg(m_document.entryCount()));
  const QModelIndex current = m_grid.currentIndex();
  // With no current cell, or a row past the end of the list, the label is emptied and no bytes are
  // read.
  if (!current.isValid() || current.row() >= words.rowCount()) {
    m_cell->clear();
    return;
  }
  m_cell->setText(
      tr("Row %1, %2")
          .arg(current.row() + 1)
          .arg(lengthText(current.column(), words.bytes(current.row(), current.column()))));
}

QString StatusLine::countsText() {
  update();
  return m_counts->text();
}

QString StatusLine::cellText() {
  update();
  return m_cell->text();
}

}  // namespace glosswork
