// The mouse events the scripted drivers send, as a click of the author's
// would arrive.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace glosswork {

// A left click at `at`, in the widget's coordinates.
inline void clickAt(QWidget* widget, QPointF at) {
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// A left click in the widget's centre.
inline void click(QWidget* widget) { clickAt(widget, QRectF(widget->rect()).center()); }

}  // namespace glosswork
