#include "limited_text_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace glosswork {

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
}

int LimitedTextEdit::room() const {
  const QTextCursor cursor = textCursor();
  const int selected = cursor.selectionEnd() - cursor.selectionStart();
  const int length = static_cast<int>(toPlainText().size());
  return m_maxLength - (length - selected);
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
  const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const qsizetype adds = lineBreak ? 1 : event->text().size();
  const bool printable = lineBreak || (!event->text().isEmpty() && event->text().at(0).isPrint());
  if (printable && adds > room()) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  const int space = room();
  if (space <= 0) return;
  insertPlainText(source->text().left(space));
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && event->commitString().size() > room()) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

}  // namespace glosswork
