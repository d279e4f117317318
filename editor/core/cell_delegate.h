// The in-place editor of the grid's cells, and the check every one-line
// field of the window shares: a typed or pasted character that the
// dictionary's code page cannot hold is refused before it enters the field,
// so a cell never takes text it could not store as bytes. The field keeps
// what was typed so far; the message naming the character is the owner's to
// show, after the field's own input handling has returned.
#pragma once

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>

namespace glosswork {

class WordListModel;

// "The character "Ж" (U+0416) cannot be written in windows-1252."
QString missingCharacterText(const QString& text, qsizetype at, const std::string& codePage);

// A line edit's validator that refuses a change adding a character the code
// page lacks. Text that already held such characters (set by the program,
// or typed before the code page changed) stays editable: only a change that
// adds one more is refused.
class CodePageValidator : public QValidator {
  Q_OBJECT

 public:
  // fits: true when the text can be stored, else false with the index of
  // the first character that cannot. refused: told of each refused input,
  // from inside the line edit's input handling; it must not show anything
  // there (queue it).
  using Fits = std::function<bool(const QString& text, qsizetype* at)>;
  using Refused = std::function<void(const QString& input, qsizetype at)>;
  CodePageValidator(QLineEdit* edit, Fits fits, Refused refused);

  // The text the field holds, before the program sets a new one.
  void setCurrent(const QString& text) { m_current = text; }
  State validate(QString& input, int& pos) const override;

 private:
  // The characters of text that cannot be stored, in order.
  QList<char32_t> missing(const QString& text) const;

  Fits m_fits;
  Refused m_refused;
  QString m_current;
};

class CellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // refused(cell, editor, input, message): a character typed into a cell's
  // editor was refused; called inside the editor's input handling.
  using Refused = std::function<void(const QPersistentModelIndex& cell, QLineEdit* editor,
                                     const QString& input, const QString& message)>;
  CellDelegate(const WordListModel& model, Refused refused, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

  // The cell editor that is open, if any.
  QLineEdit* openEditor() const { return m_open; }
  // While held, an editor that loses the focus (to a box about what was
  // typed in it) stays open and commits nothing: the typing before and
  // after the box is one edit.
  void holdEditors(bool hold) { m_held = hold; }

  // The text Find matched (start and length in the cell's text), marked in
  // its cell while that cell is the view's current one: the author sees the
  // match without an edit being started. A change of the cell's text, or
  // another mark, ends it.
  void markMatch(const QModelIndex& cell, qsizetype start, qsizetype length);
  void clearMatch();
  // The marked cell; invalid without a mark.
  QModelIndex matchCell() const { return m_matchCell; }
  // The colour the matched text is painted on.
  static QColor matchColour();

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  const WordListModel& m_model;
  Refused m_refused;
  mutable QPointer<QLineEdit> m_open;
  bool m_held = false;
  QPersistentModelIndex m_matchCell;
  qsizetype m_matchStart = 0;
  qsizetype m_matchLength = 0;
};

}  // namespace glosswork
