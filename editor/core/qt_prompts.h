// The prompts as Qt dialogs over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "prompts.h"

namespace glosswork {

class QtPrompts : public Prompts {
 public:
  void setParent(QWidget* parent) { m_parent = parent; }

  void message(BoxIcon icon, const QString& caption, const QString& text) override;
  bool askYesNo(BoxIcon icon, const QString& caption, const QString& text) override;
  SaveChoice askSaveChanges(const QString& caption, const QString& text) override;
  std::optional<int> askNumber(const QString& caption, const QString& label, int value, int minimum,
                               int maximum) override;
  QString askOpenFile(const FileRequest& request, QString& encoding) override;
  QString askSaveFile(const FileRequest& request) override;
  bool askBackOrContinue(const QString& caption, const QString& text) override;
  void runDialog(QDialog& dialog) override;
  void beep() override;

 private:
  QPointer<QWidget> m_parent;
};

}  // namespace glosswork
