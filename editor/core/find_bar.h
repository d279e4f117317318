// The Find and Replace bar under the grid: a non-modal strip that stays
// while the author edits, with the text to find, the text to put in its
// place, where to look (headwords, definitions or both), Match case and
// Whole word, and the buttons of the commands. Find Next and Find Previous
// start at the grid's current cell (after the match found last, when that
// cell is still current) and select the cell of the match; Replace replaces
// the match that is selected and finds the next; Replace All replaces every
// match at once. A replacement is one undo step, handed to the window.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "cell_change.h"
#include "find_replace.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glosswork {

class WordGrid;

class FindBar : public QWidget {
  Q_OBJECT

 public:
  // apply makes the changes one undo step with the given text.
  using Apply = std::function<void(const QString& text, CellChanges changes)>;
  FindBar(WordGrid& grid, Apply apply, QWidget* parent = nullptr);

  // Ctrl+F: the bar without the replace row, the find field focused with
  // its text selected. Ctrl+H: the bar with the replace row.
  void showFind();
  void showReplace();

  // The commands; each says what it did on the bar's line. False when
  // nothing was found (or replaced).
  bool findNext();
  bool findPrevious();
  bool replace();
  // Returns the number of matches replaced.
  int replaceAll();

  FindOptions options() const;
  // The match found last, while its cell is the grid's current one.
  const FindMatch& lastMatch() const { return m_match; }

  QLineEdit* findEdit() const { return m_findEdit; }
  QLineEdit* replaceEdit() const { return m_replaceEdit; }
  QComboBox* scopeBox() const { return m_scopeBox; }
  QCheckBox* matchCaseBox() const { return m_matchCaseBox; }
  QCheckBox* wholeWordBox() const { return m_wholeWordBox; }
  QLabel* statusLabel() const { return m_status; }
  QPushButton* replaceAllButton() const { return m_replaceAllButton; }

 signals:
  // The bar is asked for (Ctrl+F, Ctrl+H) or closed (Close, Escape): the
  // window shows or hides what holds it.
  void showRequested();
  void hideRequested();
  // What a command said while the bar was hidden (F3 after Escape): for the
  // window's status bar.
  void saidHidden(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool find(bool forward);
  // The place a search starts from: after (or, backwards, at) the last
  // match while its cell is current, else the current cell's start (end).
  TextPosition searchStart(bool forward) const;
  bool matchIsCurrent() const;
  void select(const FindMatch& match);
  // The mark of the match found last, if any, off its cell.
  void unmark();
  void setReplaceShown(bool shown);
  void say(const QString& text);
  void reveal();
  void close();

  WordGrid& m_grid;
  Apply m_apply;
  FindMatch m_match;
  QLineEdit* m_findEdit = nullptr;
  QLineEdit* m_replaceEdit = nullptr;
  QLabel* m_replaceLabel = nullptr;
  QComboBox* m_scopeBox = nullptr;
  QCheckBox* m_matchCaseBox = nullptr;
  QCheckBox* m_wholeWordBox = nullptr;
  QPushButton* m_nextButton = nullptr;
  QPushButton* m_previousButton = nullptr;
  QPushButton* m_replaceButton = nullptr;
  QPushButton* m_replaceAllButton = nullptr;
  QPushButton* m_closeButton = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace glosswork
