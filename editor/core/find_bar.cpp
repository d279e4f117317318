/*
 * Turns the fields of the strip into a question, runs it over the grid's words and shows the
 * answer as a marked, current cell and a line of text. A search builds a new Finder from the
 * fields as they stand; what lasts between searches is m_match, the match found last. It steers
 * the next search or replacement only while its cell is still the grid's current one. Replacements
 * are worked out as a list of cell changes and handed to m_apply; nothing here writes to the words
 * itself. The commands call commitOpenEditor before they read the fields or the grid's cells.
 */
#include "find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "cell_delegate.h"
#include "word_grid.h"
#include "word_list_model.h"

namespace glosswork {

FindBar::FindBar(WordGrid& grid, Apply apply, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_apply(std::move(apply)) {
  setObjectName(QStringLiteral("findBar"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* findLabel = new QLabel(QStringLiteral("F&ind:"), this);
  m_findEdit = new QLineEdit(this);
  m_findEdit->setMinimumWidth(m_findEdit->fontMetrics().averageCharWidth() * 24);
  findLabel->setBuddy(m_findEdit);
  m_replaceLabel = new QLabel(QStringLiteral("Replace wi&th:"), this);
  m_replaceEdit = new QLineEdit(this);
  m_replaceLabel->setBuddy(m_replaceEdit);
  m_scopeBox = new QComboBox(this);
  // The scope travels as the item's data, so options() reads it back whatever the order or wording
  // of the items.
  m_scopeBox->addItem(QStringLiteral("Words and descriptions"), int(FindScope::Both));
  m_scopeBox->addItem(QStringLiteral("Words"), int(FindScope::Headwords));
  m_scopeBox->addItem(QStringLiteral("Descriptions"), int(FindScope::Definitions));
  m_scopeBox->setToolTip(QStringLiteral("Where to look"));
  m_matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
  m_wholeWordBox = new QCheckBox(QStringLiteral("Whole &word"), this);
  m_nextButton = new QPushButton(QStringLiteral("Find &Next"), this);
  m_nextButton->setToolTip(QStringLiteral("F3"));
  m_previousButton = new QPushButton(QStringLiteral("Find &Previous"), this);
  m_previousButton->setToolTip(QStringLiteral("Shift+F3"));
  m_replaceButton = new QPushButton(QStringLiteral("&Replace"), this);
  m_replaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
  m_closeButton = new QPushButton(QStringLiteral("Close"), this);
  m_closeButton->setToolTip(QStringLiteral("Escape"));
  m_status = new QLabel(this);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The message takes the room the first row leaves it, two lines high, and
  // wraps there: a long one must not move the fields and buttons under the
  // pointer.
  m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_status->setFixedHeight(2 * m_status->fontMetrics().lineSpacing());
  m_status->setWordWrap(true);

  layout->addWidget(findLabel, 0, 0);
  layout->addWidget(m_findEdit, 0, 1);
  layout->addWidget(m_nextButton, 0, 2);
  layout->addWidget(m_previousButton, 0, 3);
  layout->addWidget(m_scopeBox, 0, 4);
  layout->addWidget(m_matchCaseBox, 0, 5);
  layout->addWidget(m_wholeWordBox, 0, 6);
  layout->addWidget(m_closeButton, 0, 7);
  layout->addWidget(m_replaceLabel, 1, 0);
  layout->addWidget(m_replaceEdit, 1, 1);
  layout->addWidget(m_replaceButton, 1, 2);
  layout->addWidget(m_replaceAllButton, 1, 3);
  // Spans columns 4 to 7 of the second row, below the scope box, the check boxes and Close.
  layout->addWidget(m_status, 1, 4, 1, 4);
  layout->setColumnStretch(1, 1);

  connect(m_nextButton, &QPushButton::clicked, this, [this] { findNext(); });
  connect(m_previousButton, &QPushButton::clicked, this, [this] { findPrevious(); });
  connect(m_replaceButton, &QPushButton::clicked, this, [this] { replace(); });
  connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
  connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
  // returnPressed carries no key event, so Shift is asked of the application: Shift+Return
  // searches backwards.
  connect(m_findEdit, &QLineEdit::returnPressed, this, [this] {
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
      findPrevious();
    else
      findNext();
  });
  connect(m_replaceEdit, &QLineEdit::returnPressed, this, [this] { replace(); });
  // A changed question forgets the match of the last.
  auto forget = [this] {
    m_match = FindMatch();
    unmark();
  };
  // textEdited comes from the user's typing and not from setText: text put in through findEdit()
  // leaves m_match standing, and stillMatches then decides whether a replacement may use it. The
  // replace field is not connected, as a new replacement does not change what was found.
  connect(m_findEdit, &QLineEdit::textEdited, this, forget);
  connect(m_scopeBox, &QComboBox::currentIndexChanged, this, forget);
  connect(m_matchCaseBox, &QCheckBox::toggled, this, forget);
  connect(m_wholeWordBox, &QCheckBox::toggled, this, forget);
  setReplaceShown(false);
}

void FindBar::setReplaceShown(bool shown) {
  m_replaceLabel->setVisible(shown);
  m_replaceEdit->setVisible(shown);
  m_replaceButton->setVisible(shown);
  m_replaceAllButton->setVisible(shown);
}

// The signal goes first, so that the window can show what holds the bar before the field takes the
// focus.
void FindBar::reveal() {
  emit showRequested();
  show();
  m_findEdit->setFocus(Qt::ShortcutFocusReason);
  m_findEdit->selectAll();
}

// The mark goes but m_match stays, so F3 after Escape goes on from the last match if its cell is
// still current.
void FindBar::close() {
  unmark();
  emit hideRequested();
  hide();
  m_grid.setFocus();
}

void FindBar::showFind() {
  setReplaceShown(false);
  reveal();
}

void FindBar::showReplace() {
  setReplaceShown(true);
  reveal();
}

// Escape pressed in one of the bar's fields arrives here when the field itself leaves the key
// unhandled.
void FindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

FindOptions FindBar::options() const {
  return {m_findEdit->text(), static_cast<FindScope>(m_scopeBox->currentData().toInt()),
          m_matchCaseBox->isChecked(), m_wholeWordBox->isChecked()};
}

// Compares the place only. The text of the cell may have been edited since, which replaceMatch
// checks for itself through stillMatches.
bool FindBar::matchIsCurrent() const {
  const QModelIndex current = m_grid.currentIndex();
  return m_match.found() && current.isValid() && current.row() == m_match.row &&
         current.column() == m_match.column;
}

TextPosition FindBar::searchStart(bool forward) const {
  // A match at 5 of length 3 gives 8 forwards, just behind it, and 5 backwards, where previous()
  // takes only matches that start before the offset.
  if (matchIsCurrent())
    return {m_match.row, m_match.column, forward ? m_match.start + m_match.length : m_match.start};
  const QModelIndex current = m_grid.currentIndex();
  if (!current.isValid())
    return forward ? TextPosition{} : TextPosition{m_grid.words().rowCount() - 1, 1, 0};
  // Without a match to go on from, the whole current cell counts: from 0 forwards, and backwards
  // from an offset larger than any start in it.
  return {current.row(), current.column(), forward ? 0 : std::numeric_limits<qsizetype>::max()};
}

void FindBar::select(const FindMatch& match) {
  m_match = match;
  const QModelIndex cell = m_grid.words().index(match.row, match.column);
  // The matched text marked inside its cell, no edit started: a key typed
  // next is the author's choice, not a replacement of the match.
  unmark();
  m_grid.cellDelegate().markMatch(cell, match.start, match.length);
  m_grid.setCurrentIndex(cell);
  m_grid.scrollTo(cell, QAbstractItemView::PositionAtCenter);
  // If the match lies in the cell that is already current, setCurrentIndex changes nothing, so the
  // new mark needs its own repaint.
  m_grid.viewport()->update(m_grid.visualRect(cell));
}

// The marked cell is read before clearMatch, since its rectangle is still needed for the repaint
// afterwards.
void FindBar::unmark() {
  CellDelegate& delegate = m_grid.cellDelegate();
  const QModelIndex marked = delegate.matchCell();
  if (!marked.isValid()) return;
  delegate.clearMatch();
  m_grid.viewport()->update(m_grid.visualRect(marked));
}

// An empty text clears the line and is not signalled. isVisible() is also false when a parent of
// the bar is hidden.
void FindBar::say(const QString& text) {
  m_status->setText(text);
  if (!isVisible() && !text.isEmpty()) emit saidHidden(text);
}

bool FindBar::find(bool forward) {
  m_grid.commitOpenEditor();
  const FindOptions question = options();
  // With nothing to look for, a search command opens the bar for the author to type; replace() and
  // replaceAll() just return.
  if (question.pattern.isEmpty()) {
    say(QString());
    showFind();
    return false;
  }
  const Finder finder(m_grid.words(), question);
  const TextPosition from = searchStart(forward);
  const FindMatch match = forward ? finder.next(from) : finder.previous(from);
  if (!match.found()) {
    // A failed search forgets the old match as well, so a following Replace searches again and
    // does not replace a match of an earlier question.
    m_match = FindMatch();
    unmark();
    say(QStringLiteral("\"%1\" was not found.").arg(question.pattern));
    return false;
  }
  select(match);
  const QString where = match.column == WordListModel::kWordColumn ? QStringLiteral("word")
                                                                   : QStringLiteral("description");
  // The match in its words, for a cell too long to show it.
  const QString cell = finder.textOf(m_grid.words().bytes(match.row, match.column));
  // A match at 50 of length 4 in a cell of 100 characters shows characters 30 to 73, with dots on
  // both sides.
  constexpr qsizetype kAround = 20;
  const qsizetype left = std::max<qsizetype>(0, match.start - kAround);
  const qsizetype right = std::min(cell.size(), match.start + match.length + kAround);
  const QString context = (left > 0 ? QStringLiteral("...") : QString()) +
                          cell.mid(left, right - left) +
                          (right < cell.size() ? QStringLiteral("...") : QString());
  // The context goes in last: a "%1" inside the cell's own text would otherwise be taken for a
  // place to fill by a later arg().
  QString text = QStringLiteral("Found in the %1 of row %2: \"%3\".")
                     .arg(where)
                     .arg(match.row + 1)
                     .arg(context);
  if (match.wrapped)
    text += forward ? QStringLiteral(" (from the first row again)")
                    : QStringLiteral(" (from the last row again)");
  say(text);
  return true;
}

bool FindBar::findNext() { return find(true); }

bool FindBar::findPrevious() { return find(false); }

bool FindBar::replace() {
  m_grid.commitOpenEditor();
  const FindOptions question = options();
  if (question.pattern.isEmpty()) return false;
  // The first Replace finds; the next replaces what it found.
  if (!matchIsCurrent()) return findNext();
  const Finder finder(m_grid.words(), question);
  const ReplaceResult result = replaceMatch(finder, m_match, m_replaceEdit->text());
  if (result.refused()) {
    say(result.refusal);
    return false;
  }
  if (result.skipped > 0) {
    say(QStringLiteral("Row %1 holds bytes that the code page cannot show: it was not changed.")
            .arg(m_match.row + 1));
    return false;
  }
  // The cell was edited since the match was found and no longer holds it there: search on, replace
  // nothing.
  if (result.count == 0) return findNext();
  const FindMatch replaced = m_match;
  m_apply(QStringLiteral("Replace"), result.changes);
  // On after the text put in.
  m_match.length = m_replaceEdit->text().size();
  // m_match now serves only as a place for searchStart. With "cat" at 10 replaced by "cats", the
  // length is 4 and the search goes on at 14, so a replacement that contains the pattern is not
  // found again.
  m_match.start = replaced.start;
  // Its result is dropped: the replacement was made, whether or not another match follows.
  findNext();
  return true;
}

int FindBar::replaceAll() {
  m_grid.commitOpenEditor();
  const FindOptions question = options();
  if (question.pattern.isEmpty()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Finder finder(m_grid.words(), question);
  // The qualified name picks the free function; inside this class the plain name means this
  // method. With false, the changes carry no copy of the old bytes.
  ReplaceResult result = glosswork::replaceAll(finder, m_replaceEdit->text(), false);
  QApplication::restoreOverrideCursor();
  if (result.refused()) {
    say(result.refusal);
    return 0;
  }
  m_match = FindMatch();
  // Matches can be counted without any change, as when "a" is replaced by "a"; no undo step is
  // made then.
  if (!result.changes.empty()) m_apply(QStringLiteral("Replace All"), std::move(result.changes));
  QString text = result.count == 1 ? QStringLiteral("1 replaced.")
                                   : QStringLiteral("%1 replaced.").arg(result.count);
  // Counts cells, while result.count counts matches.
  if (result.skipped > 0)
    text += QStringLiteral(" %1 cell(s) with bytes the code page cannot show were not changed.")
                .arg(result.skipped);
  say(text);
  return result.count;
}

}  // namespace glosswork
