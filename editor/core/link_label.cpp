/*
 * A label acting as a link. The text given at construction becomes m_link, from which the tip is
 * derived; a click goes through openLink() to the UrlOpener, and a failure is shown through
 * Prompts. The colour and underline follow from m_over, m_visited and m_underlineMode, so code
 * that changes one of these must call updateLook() afterwards.
 */
#include "link_label.h"

#include <QMouseEvent>
#include <QUrl>

#include "prompts.h"
#include "url_opener.h"

namespace glosswork {

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kMailto = QStringLiteral("mailto:");

}  // namespace

// The line breaks inside the texts are part of what the box shows. A value without a case, such as
// kUnknownLinkFailure, gives "Unknown Error (-1) occurred."
QString linkErrorText(int result) {
  switch (result) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
      return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
          "being processed.");
    case 31:
      return QStringLiteral(
          "There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(result);
  }
}

void reportLinkError(Prompts& prompts, int result) {
  prompts.message(BoxIcon::Warning, QStringLiteral("QVmaker"),
                  QStringLiteral("Unable to open hyperlink:\n\n") + linkErrorText(result));
}

CLinkLabel::CLinkLabel(const QString& text, UrlOpener& opener, Prompts& prompts, QWidget* parent)
    : QLabel(text, parent), m_opener(opener), m_prompts(prompts) {
  setTextFormat(Qt::PlainText);
  m_link = text;
  if (m_link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) m_link.prepend(kHttp);
  if (this->text().isEmpty()) setText(m_link);
  // Fit to the text: the label is as large as its text, never stretched.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  updateTip();
  updateLook();
}

void CLinkLabel::setLinkUrl(const QString& link) {
  m_link = link;
  updateTip();
}

// The prefix is matched in any case and removed by its length, so "MAILTO:" is dropped just as
// "mailto:" is. Other links are shown whole.
void CLinkLabel::updateTip() {
  if (m_tipPrefix && m_link.startsWith(kHttp, Qt::CaseInsensitive))
    m_tipText = QStringLiteral("Go to ") + m_link.mid(kHttp.size());
  else if (m_tipPrefix && m_link.startsWith(kMailto, Qt::CaseInsensitive))
    m_tipText = QStringLiteral("E-mail ") + m_link.mid(kMailto.size());
  else
    m_tipText = m_link;
  setToolTip(m_tipText);
}

// The pointer outranks the visited state: a visited link under the pointer has the hover colour.
QColor CLinkLabel::currentColour() const {
  if (m_over) return m_hoverColour;
  return m_visited ? m_visitedColour : m_linkColour;
}

void CLinkLabel::setUnderlineMode(int mode) {
  m_underlineMode = mode;
  updateLook();
}

// The palette and font are copied, changed in one property and set again, so their other settings
// survive.
void CLinkLabel::updateLook() {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, currentColour());
  setPalette(colours);
  QFont look = font();
  look.setUnderline(m_underlineMode == kUnderlineAlways ||
                    (m_underlineMode == kUnderlineWhileOver && m_over));
  setFont(look);
  update();
}

void CLinkLabel::enterEvent(QEnterEvent* event) {
  m_over = true;
  updateLook();
  QLabel::enterEvent(event);
}

void CLinkLabel::leaveEvent(QEvent* event) {
  m_over = false;
  updateLook();
  QLabel::leaveEvent(event);
}

// The release decides, not the press: dragging off the label before letting go opens nothing.
void CLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openLink();
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

bool CLinkLabel::openLink() {
  // Drops the hover look at once, so that the visited colour shows although the pointer is still
  // over the label.
  m_over = false;
  const bool opened = m_opener.open(QUrl(m_link));
  // A failed attempt also clears an earlier visited state.
  m_visited = opened;
  updateLook();
  if (!opened) {
    m_prompts.beep();
    // The opener answers only true or false, so there is no specific result to report.
    reportLinkError(m_prompts, kUnknownLinkFailure);
  }
  return opened;
}

}  // namespace glosswork
