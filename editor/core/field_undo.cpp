#include "field_undo.h"

#include <QAction>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace glosswork {

FieldUndo::FieldUndo(QAction* undo, QAction* redo, std::initializer_list<QWidget*> fields,
                     QObject* parent)
    : QObject(parent), m_undo(undo), m_redo(redo) {
  for (QWidget* field : fields) {
    // Also its context menu's Undo and Redo.
    if (auto* text = qobject_cast<QPlainTextEdit*>(field)) text->setUndoRedoEnabled(false);
    field->installEventFilter(this);
  }
}

bool FieldUndo::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool undo = key->matches(QKeySequence::Undo);
  const bool redo = !undo && key->matches(QKeySequence::Redo);
  if (!undo && !redo) return QObject::eventFilter(watched, event);
  // Not taken by the field: the window's shortcut runs the document's step.
  // A key of the platform's that no menu item carries runs it here.
  if (type == QEvent::KeyPress) {
    QAction* step = undo ? m_undo : m_redo;
    if (step && step->isEnabled()) step->trigger();
  }
  return true;
}

}  // namespace glosswork
