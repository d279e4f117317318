// CLinkLabel: a text that opens its link when clicked, drawn in link colours,
// with a line under it while the pointer is over it and a pointing hand.
#pragma once

#include <QColor>
#include <QLabel>

namespace glosswork {

class Prompts;
class UrlOpener;

// The text of an open failure's result, as the warning box shows it after
// "Unable to open hyperlink:\n\n".
QString linkErrorText(int result);

// The result the box shows when the desktop gives no reason for a failure.
inline constexpr int kUnknownLinkFailure = -1;

// The warning box of a link that could not be opened.
void reportLinkError(Prompts& prompts, int result);

class CLinkLabel : public QLabel {
  Q_OBJECT

 public:
  // Line-under modes.
  static constexpr int kUnderlineWhileOver = -1;
  static constexpr int kUnderlineNever = 0;
  static constexpr int kUnderlineAlways = 1;

  // The link is the text unless setLinkUrl gives another; a text beginning
  // with "www." links to it with "http://" in front.
  CLinkLabel(const QString& text, UrlOpener& opener, Prompts& prompts, QWidget* parent = nullptr);

  void setLinkUrl(const QString& link);
  const QString& link() const { return m_link; }
  const QString& tipText() const { return m_tipText; }
  bool visited() const { return m_visited; }
  bool pointerOver() const { return m_over; }
  QColor currentColour() const;

  void setUnderlineMode(int mode);
  // Opens the link as a click does; true when it opened.
  bool openLink();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateTip();
  void updateLook();

  UrlOpener& m_opener;
  Prompts& m_prompts;
  QColor m_linkColour{0, 0, 238};
  QColor m_visitedColour{85, 26, 139};
  QColor m_hoverColour{255, 0, 0};
  bool m_over = false;
  bool m_visited = false;
  int m_underlineMode = kUnderlineWhileOver;
  bool m_tipPrefix = true;
  QString m_link;
  QString m_tipText;
};

}  // namespace glosswork
