/*
 * Edits and paints the grid's cells under two concerns: text must fit the word list's code page,
 * and a found match is shown in colour. Each editor gets a validator that asks the model to encode
 * the text and, when a change adds a character that can't be written, rejects it and reports a
 * message through the Refused callback. The match is a persistent index with a start and length,
 * which paint() uses only while that cell is the current one. Changes to the cell's text and model
 * resets drop the mark, since its offsets would no longer fit.
 */
#include "cell_delegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>

#include "word_list_model.h"

namespace glosswork {

// Needs at to be a valid index into text. A character outside the basic plane takes two QChars, so
// both are shown; the code is padded to four digits, so é reads U+00E9.
QString missingCharacterText(const QString& text, qsizetype at, const std::string& codePage) {
  const char32_t code = text.at(at).isHighSurrogate() && at + 1 < text.size()
                            ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                            : text.at(at).unicode();
  const qsizetype length = QChar::requiresSurrogates(code) ? 2 : 1;
  return QStringLiteral("The character \"%1\" (U+%2) cannot be written in %3.")
      .arg(text.mid(at, length),
           QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0'),
           QString::fromStdString(codePage));
}

// The edit is the validator's parent and deletes it, so the connection below can't outlive either
// of them.
CodePageValidator::CodePageValidator(QLineEdit* edit, Fits fits, Refused refused)
    : QValidator(edit), m_fits(std::move(fits)), m_refused(std::move(refused)) {
  m_current = edit->text();
  // What the field holds after every change that went through.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_current = text; });
}

// Lists the characters that don't fit, in order and with repeats, because validate() compares how
// many there are. The scan starts at the offset m_fits reported.
QList<char32_t> CodePageValidator::missing(const QString& text) const {
  QList<char32_t> out;
  qsizetype at = 0;
  if (m_fits(text, &at)) return out;
  // Only a text that does not fit is looked at character by character.
  for (qsizetype i = at; i < text.size();) {
    const qsizetype length =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2
                                                                                               : 1;
    const QString one = text.mid(i, length);
    qsizetype unused = 0;
    if (!m_fits(one, &unused))
      out << (length == 2 ? QChar::surrogateToUcs4(one.at(0), one.at(1)) : one.at(0).unicode());
    i += length;
  }
  return out;
}

// A cell may already hold characters the code page lacks, and must stay editable. So a change is
// refused only when it raises their number: with one such character in the field, deleting others
// is accepted, but adding a second is not.
QValidator::State CodePageValidator::validate(QString& input, int&) const {
  qsizetype at = 0;
  if (m_fits(input, &at)) return Acceptable;
  QList<char32_t> before = missing(m_current);
  const QList<char32_t> now = missing(input);
  if (now.size() <= before.size()) return Acceptable;
  // The first character the change added: named in the message.
  for (qsizetype i = 0; i < input.size();) {
    const bool pair =
        input.at(i).isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate();
    const char32_t code =
        pair ? QChar::surrogateToUcs4(input.at(i), input.at(i + 1)) : input.at(i).unicode();
    // Each missing character is matched against one from the old text and struck off; the first
    // without a partner is the one to report. If the old text had one snowman and the new one is x
    // and two snowmen, the first strikes off the old one and at becomes 2.
    if (now.contains(code)) {
      const auto old = std::find(before.begin(), before.end(), code);
      if (old == before.end()) {
        at = i;
        break;
      }
      before.erase(old);
    }
    i += pair ? 2 : 1;
  }
  if (m_refused) m_refused(input, at);
  return Invalid;
}

// The base class commits and closes the editor when it loses focus. While m_held is set that is
// skipped, and the event still reaches the editor.
bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
  if (m_held && event->type() == QEvent::FocusOut) return false;
  return QStyledItemDelegate::eventFilter(object, event);
}

CellDelegate::CellDelegate(const WordListModel& model, Refused refused, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_refused(std::move(refused)) {
  // A mark names a place in the text it was found in.
  connect(
      &model, &QAbstractItemModel::dataChanged, this,
      [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
        // An empty role list means that any role may have changed, so it counts as a change of
        // text.
        if (!m_matchCell.isValid() || (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)))
          return;
        const int row = m_matchCell.row();
        const int column = m_matchCell.column();
        if (row >= topLeft.row() && row <= bottomRight.row() && column >= topLeft.column() &&
            column <= bottomRight.column())
          clearMatch();
      });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] { clearMatch(); });
}

// Only stores the mark and asks for no repaint. The persistent index follows the cell when rows
// are inserted or removed above it.
void CellDelegate::markMatch(const QModelIndex& cell, qsizetype start, qsizetype length) {
  m_matchCell = cell;
  m_matchStart = start;
  m_matchLength = length;
}

// The start and length may stay as they are, because paint() tests the index first.
void CellDelegate::clearMatch() { m_matchCell = QPersistentModelIndex(); }

QColor CellDelegate::matchColour() {
  // The colour of a marker pen: it stands out on the selection's colour as
  // on a plain cell.
  return QColor(255, 214, 0);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  if (!m_matchCell.isValid() || index != m_matchCell || m_matchLength <= 0 || !view ||
      view->currentIndex() != index) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QString text = item.text;
  // Offsets that don't lie within the shown text fall back to plain painting.
  if (m_matchStart < 0 || m_matchStart + m_matchLength > text.size()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell as the style paints it, without its text; then the text, the
  // match on the marker's colour, moved left when the match would end past
  // the cell's edge.
  QStyle* style = view->style();
  item.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);
  // The style's usual text margin in item views, so the text keeps its place when a mark comes or
  // goes.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view)
                         .adjusted(margin, 0, -margin, 0);
  QTextLayout layout(text, item.font);
  QTextCharFormat marked;
  marked.setBackground(matchColour());
  marked.setForeground(QColor(Qt::black));
  layout.setFormats({{static_cast<int>(m_matchStart), static_cast<int>(m_matchLength), marked}});
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A width no cell reaches keeps the whole text on one line, so cursorToX can measure to the end
  // of the match.
  if (line.isValid()) line.setLineWidth(1e9);
  layout.endLayout();
  if (!line.isValid()) return;
  const qreal matchEnd = line.cursorToX(static_cast<int>(m_matchStart + m_matchLength));
  // With the match ending at 250, an area 200 wide and a margin of 3, the shift is 250 - 200 + 6 =
  // 56, and the match ends at 194, inside the edge. A match that ends at 194 or before isn't
  // moved.
  const qreal shift = std::max<qreal>(0, matchEnd - area.width() + 2 * margin);
  const bool selected = item.state & QStyle::State_Selected;
  painter->save();
  // Shifted text would otherwise run into the neighbouring cells; save and restore keep the clip
  // and the pen from affecting what is painted next.
  painter->setClipRect(area);
  painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  layout.draw(painter,
              QPointF(area.left() - shift, area.top() + (area.height() - line.height()) / 2));
  painter->restore();
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  // The refusal callback runs later, when rows may have moved, so it holds a persistent index
  // rather than the plain one.
  const QPersistentModelIndex cell(index);
  editor->setValidator(new CodePageValidator(
      editor,
      [this](const QString& text, qsizetype* at) {
        // The encoded bytes are thrown away: only whether the text fits, and where it fails,
        // matters here.
        std::string bytes;
        return m_model.encode(text, bytes, at);
      },
      [this, cell, editor](const QString& input, qsizetype at) {
        if (m_refused)
          m_refused(cell, editor, input, missingCharacterText(input, at, m_model.codePage()));
      }));
  m_open = editor;
  return editor;
}

// Setting the text runs the validator as well. With the cell's text already stored as current, the
// counts are equal, so opening a cell that holds unwritable characters reports no refusal.
void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // What the cell holds is the field's text before the program sets it.
    if (auto* check = qobject_cast<CodePageValidator*>(const_cast<QValidator*>(line->validator())))
      check->setCurrent(index.data(Qt::EditRole).toString());
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

}  // namespace glosswork
