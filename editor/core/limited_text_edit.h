// A multi-line field that refuses typed or pasted text past its limit, as a
// line edit's maximum length does. Text set by the program may be longer
// (a settings header line can hold more); then only shortening is allowed.
#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace glosswork {

class LimitedTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LimitedTextEdit(int maxLength, QWidget* parent = nullptr);

  int maxLength() const { return m_maxLength; }
  // Characters the field can take in place of the selection.
  int room() const;

  // Typed, pasted or dropped text that fits() refuses (false, with the
  // index of the first character that cannot be stored) does not enter the
  // field; refused is told, from inside the field's input handling, and
  // must not show anything there.
  using Fits = std::function<bool(const QString& text, qsizetype* at)>;
  using Refused = std::function<void(const QString& text, qsizetype at)>;
  void setCheck(Fits fits, Refused refused);
  // A paste longer than the room left is cut to it; cut is told how many
  // characters were left out (the same rule: queue what it shows).
  void setCutNotice(std::function<void(qsizetype leftOut)> cut) { m_cut = std::move(cut); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // True when text may enter the field; else refused is told.
  bool accepts(const QString& text);

  int m_maxLength;
  Fits m_fits;
  Refused m_refused;
  std::function<void(qsizetype)> m_cut;
};

}  // namespace glosswork
