#include "script_driver.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "driver_events.h"
#include "glosswork_dlg.h"

namespace glosswork {

namespace {

void key(QWidget* widget, int code, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// Answers the modal dialogs of the build as they come up.
void answerDialogs(const QString& database) {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return;  // a dialog of the desktop's own: nothing to type into
    // The whole name at once: typed key by key, each key has the dialog
    // complete it against the folder.
    name->setFocus();
    name->setText(database);
    key(name, Qt::Key_Return);
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    for (QAbstractButton* button : box->buttons()) {
      const QString text = button->text();
      if (text == QStringLiteral("Continue") || text.contains(QStringLiteral("Yes")) ||
          text.contains(QStringLiteral("OK"))) {
        click(button);
        return;
      }
    }
  }
}

}  // namespace

int driveBuild(CGlossworkDlg& window, const QString& database, const QString& picture) {
  QTimer answers;
  // Soon after each question comes up: the scripted build is measured.
  answers.setInterval(10);
  QObject::connect(&answers, &QTimer::timeout, [database] { answerDialogs(database); });
  answers.start();
  // The click returns when the build has run, inside it the dialogs.
  click(window.savePdbButton());
  answers.stop();
  QApplication::processEvents();
  // The picture only when one is asked for.
  if (!picture.isEmpty() && !window.grab().save(picture)) return 2;
  return window.infoLabel()->text() == QStringLiteral("Complete") ? 0 : 1;
}

}  // namespace glosswork
