/*
 * Guards the ways a user's text enters the field: keys, pasted or dropped data, and input method
 * commits. Each handler measures the text against room() and passes it to accepts() before the
 * base class or insertPlainText changes the document. Keys and commits enter whole or not at all,
 * while a paste is shortened to fit.
 */
#include "limited_text_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <algorithm>

namespace glosswork {

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
}

// Negative when the program has set a longer text: with a limit of 10, 14 characters and 2
// selected, it is 10 - (14 - 2) = -2.
int LimitedTextEdit::room() const {
  const QTextCursor cursor = textCursor();
  const int selected = cursor.selectionEnd() - cursor.selectionStart();
  const int length = static_cast<int>(toPlainText().size());
  return m_maxLength - (length - selected);
}

void LimitedTextEdit::setCheck(Fits fits, Refused refused) {
  m_fits = std::move(fits);
  m_refused = std::move(refused);
}

bool LimitedTextEdit::accepts(const QString& text) {
  qsizetype at = 0;
  if (!m_fits || m_fits(text, &at)) return true;
  if (m_refused) m_refused(text, at);
  return false;
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
  const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const qsizetype adds = lineBreak ? 1 : event->text().size();
  const bool printable = lineBreak || (!event->text().isEmpty() && event->text().at(0).isPrint());
  // Keys without printable text, such as Backspace and the arrows, pass even when the field is
  // full, so the text can still be shortened. Return's own text is not printable, hence its
  // separate test.
  if (printable && (adds > room() || (!lineBreak && !accepts(event->text())))) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  const QString text = source->text();
  // The whole text is checked before it is cut, so a refused character beyond the cut still
  // rejects the paste.
  if (!accepts(text)) return;
  // Without the clamp, a room of -2 would report 7 characters left out of a paste of 5.
  const int space = std::max(room(), 0);
  if (space > 0) insertPlainText(text.left(space));
  if (text.size() > space && m_cut) m_cut(text.size() - space);
}

// Text still being composed has an empty commit string and passes through.
void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString& text = event->commitString();
  if (!text.isEmpty() && (text.size() > room() || !accepts(text))) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

}  // namespace glosswork
