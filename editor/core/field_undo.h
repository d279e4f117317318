// The option fields' undo keys are the document's: the typing in a field is
// already a step of the document's history, and a second history inside the
// field would undo text behind the document's back (or, in a line edit whose
// length limit is set anew at every key, do nothing at all).
#pragma once

#include <QObject>
#include <initializer_list>

class QAction;
class QWidget;

namespace glosswork {

class FieldUndo : public QObject {
  Q_OBJECT

 public:
  // undo and redo are the window's Edit menu items; fields are the text
  // fields of the options. A multi-line field's own undo is switched off,
  // its context menu's with it.
  FieldUndo(QAction* undo, QAction* redo, std::initializer_list<QWidget*> fields, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* m_undo;
  QAction* m_redo;
};

}  // namespace glosswork
