// A multi-line field that refuses typed or pasted text past its limit, as a
// line edit's maximum length does. Text set by the program may be longer
// (a settings header line can hold more); then only shortening is allowed.
#pragma once

#include <QPlainTextEdit>

namespace glosswork {

class LimitedTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LimitedTextEdit(int maxLength, QWidget* parent = nullptr);

  int maxLength() const { return m_maxLength; }
  // Characters the field can take in place of the selection.
  int room() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  int m_maxLength;
};

}  // namespace glosswork
