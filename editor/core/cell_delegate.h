// The in-place editor of the grid's cells: a line edit that refuses a typed
// or pasted character the dictionary's code page cannot hold, with a message
// naming it, so the cell never takes text it could not store as bytes.
#pragma once

#include <QStyledItemDelegate>

namespace glosswork {

class Prompts;
class WordListModel;

// "The character "Ж" (U+0416) cannot be written in windows-1252."
QString missingCharacterText(const QString& text, qsizetype at, const std::string& codePage);

class CellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CellDelegate(const WordListModel& model, Prompts& prompts, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

 private:
  const WordListModel& m_model;
  Prompts& m_prompts;
};

}  // namespace glosswork
