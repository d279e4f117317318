#include "cell_delegate.h"

#include <QLineEdit>

#include "prompts.h"
#include "word_list_model.h"

namespace glosswork {

namespace {

// The text the editor held before the last change, to go back to.
constexpr char kAcceptedText[] = "glossworkAcceptedText";

}  // namespace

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

CellDelegate::CellDelegate(const WordListModel& model, Prompts& prompts, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_prompts(prompts) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  QObject::connect(editor, &QLineEdit::textEdited, editor, [this, editor](const QString& text) {
    std::string bytes;
    qsizetype at = 0;
    if (m_model.encode(text, bytes, &at)) {
      editor->setProperty(kAcceptedText, text);
      return;
    }
    const int cursor = editor->cursorPosition();
    const QString accepted = editor->property(kAcceptedText).toString();
    const qsizetype added = text.size() - accepted.size();
    editor->setText(accepted);
    editor->setCursorPosition(
        static_cast<int>(qMax<qsizetype>(0, cursor - qMax<qsizetype>(0, added))));
    m_prompts.message(BoxIcon::Warning, QStringLiteral("QVmaker"),
                      missingCharacterText(text, at, m_model.codePage()));
  });
  return editor;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::setEditorData(editor, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setProperty(kAcceptedText, line->text());
}

}  // namespace glosswork
