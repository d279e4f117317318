// The prompts as Qt dialogs over the main window.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <functional>

#include "prompts.h"

class QSpinBox;

namespace glosswork {

// "Please enter an integer between 0 and 1000."
QString rangeText(int minimum, int maximum);

// A whole number in minimum..maximum, typed or stepped with the arrow keys.
// A typed number outside the range stays as typed and is refused at OK with
// the range message (refuse shows it); the dialog stays open.
class NumberDialog : public QDialog {
  Q_OBJECT

 public:
  NumberDialog(const QString& caption, const QString& label, int value, int minimum, int maximum,
               std::function<void(const QString& text)> refuse, QWidget* parent = nullptr);
  QSpinBox* spinBox() const { return m_spin; }
  int value() const;
  void accept() override;

 private:
  QSpinBox* m_spin = nullptr;
  QString m_typed;  // the text as typed, until an arrow key steps it
  std::function<void(const QString&)> m_refuse;
};

class QtPrompts : public Prompts {
 public:
  void setParent(QWidget* parent) { m_parent = parent; }

  void message(BoxIcon icon, const QString& caption, const QString& text) override;
  void report(BoxIcon icon, const QString& caption, const QString& text,
              const QString& details) override;
  void reportRows(BoxIcon icon, const QString& caption, const QString& text, const QString& details,
                  const std::function<void(int row)>& chooseRow) override;
  bool askYesNo(BoxIcon icon, const QString& caption, const QString& text) override;
  SaveChoice askSaveChanges(const QString& caption, const QString& text) override;
  std::optional<int> askNumber(const QString& caption, const QString& label, int value, int minimum,
                               int maximum) override;
  QString askOpenFile(const FileRequest& request, QString& encoding) override;
  QString askSaveFile(const FileRequest& request) override;
  bool askBackOrContinue(const QString& caption, const QString& text) override;
  bool keepWaiting(const QString& text) override;
  void waitEnded() override;
  void runDialog(QDialog& dialog) override;
  void beep() override;

 private:
  QPointer<QWidget> m_parent;
  QPointer<QProgressDialog> m_wait;
};

}  // namespace glosswork
