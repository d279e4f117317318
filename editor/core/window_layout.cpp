// The window's layout: the grid in the centre, the options, the two texts,
// the progress and the buttons in a dock panel, the View menu that shows
// and hides the panels, and the size the window opens with. Only the
// controls and their places are made here; what they do is wired in
// buildUi.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// The grid rows the first window makes room for, where the screen has it.
constexpr int kStartRows = 30;

// The grid takes Tab from cell to cell, as a spreadsheet does; Ctrl+Tab and
// Ctrl+Shift+Tab leave it along the tab order, so that the keyboard reaches
// the panel.
class LeaveByCtrlTab : public QObject {
 public:
  LeaveByCtrlTab(QObject* parent, std::function<void(bool next)> leave)
      : QObject(parent), m_leave(std::move(leave)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) ||
        (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
      return false;
    m_leave(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
  }

 private:
  std::function<void(bool)> m_leave;
};

}  // namespace

void CGlossworkDlg::buildLayout() {
  // The grid, in its group, takes whatever the panels leave.
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(dluX(4), dluY(3), dluX(2), dluY(3));
  auto* dictionary = new QGroupBox(QStringLiteral("Dictionary"), central);
  auto* dictionaryLayout = new QVBoxLayout(dictionary);
  dictionaryLayout->setContentsMargins(dluX(3), dluY(3), dluX(3), dluY(3));
  m_grid = new WordGrid(m_prompts, m_document->words(), dictionary);
  m_grid->setMinimumSize(dluX(120), dluY(40));
  dictionaryLayout->addWidget(m_grid);
  centralLayout->addWidget(dictionary);
  setCentralWidget(central);

  // Between Edit and Help, as desktop programs place it.
  m_viewMenu = new QMenu(QStringLiteral("&View"), this);
  QAction* help = nullptr;
  for (QAction* menu : menuBar()->actions())
    if (menu->text() == QStringLiteral("&Help")) help = menu;
  menuBar()->insertMenu(help, m_viewMenu);

  // The options and the two texts scroll when the panel is short (a large
  // scale on a small screen); the progress and the buttons stay in view
  // below them.
  auto* panel = new QWidget;
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(dluX(4), dluY(2), dluX(4), dluY(4));
  panelLayout->setSpacing(dluY(4));
  m_panelScroll = new QScrollArea(panel);
  m_panelScroll->setFrameShape(QFrame::NoFrame);
  m_panelScroll->setWidgetResizable(true);
  m_panelScroll->setFocusPolicy(Qt::NoFocus);
  auto* fields = new QWidget;
  m_panelFields = new QBoxLayout(QBoxLayout::TopToBottom, fields);
  m_panelFields->setContentsMargins(0, 0, 0, 0);
  m_panelFields->setSpacing(dluY(4));
  m_panelFields->addWidget(buildOptionsGroup(fields));
  auto textGroup = [&](const QString& title, int limit) {
    auto* group = new QGroupBox(title, fields);
    auto* groupLayout = new QVBoxLayout(group);
    auto* edit = new LimitedTextEdit(limit, group);
    // Long lines wrap, so that the whole text is in view without scrolling
    // sideways in a narrow panel.
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setMinimumHeight(dluY(30));
    groupLayout->addWidget(edit);
    m_panelFields->addWidget(group, 1);
    return edit;
  };
  m_abbreviationsEdit = textGroup(QStringLiteral("Abbreviations"), kAbbreviationsLimit);
  m_descriptionEdit = textGroup(QStringLiteral("Description"), kDescriptionLimit);
  m_panelScroll->setWidget(fields);
  panelLayout->addWidget(m_panelScroll, 1);
  panelLayout->addWidget(buildProgressAndButtons(panel));

  m_optionsPanel = addPanel(panel, QStringLiteral("Options and build"),
                            QStringLiteral("optionsPanel"), Qt::RightDockWidgetArea);
  connect(m_optionsPanel, &QDockWidget::dockLocationChanged, this,
          &CGlossworkDlg::orientOptionsPanel);
  // A floating panel is laid out as a side panel.
  connect(m_optionsPanel, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    if (floating) orientOptionsPanel(Qt::RightDockWidgetArea);
  });
  orientOptionsPanel(Qt::RightDockWidgetArea);
  setLayoutTabOrder();
  applyStartSize();
}

QWidget* CGlossworkDlg::buildOptionsGroup(QWidget* parent) {
  auto* options = new QGroupBox(QStringLiteral("Options"), parent);
  auto* layout = new QGridLayout(options);
  layout->setVerticalSpacing(dluY(2));
  m_idEdit = new QLineEdit(options);
  m_idEdit->setMaximumWidth(dluX(90));
  m_titleEdit = new QLineEdit(options);
  m_unicodeBox = new QCheckBox(QStringLiteral("Unicode characters"), options);
  m_largeFontBox = new QCheckBox(QStringLiteral("Large font"), options);
  m_debugBox = new QCheckBox(QStringLiteral("Debug mode"), options);
  m_smallestBox = new QCheckBox(QStringLiteral("Smallest database"), options);
  m_languageBox = new QComboBox(options);
  m_languageBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_languageBox->setMinimumContentsLength(10);
  auto* idLabel = new QLabel(QStringLiteral("ID (6 chars max):"), options);
  idLabel->setBuddy(m_idEdit);
  auto* titleLabel = new QLabel(QStringLiteral("Title"), options);
  titleLabel->setBuddy(m_titleEdit);
  auto* languageLabel = new QLabel(QStringLiteral("Source language"), options);
  languageLabel->setBuddy(m_languageBox);
  layout->addWidget(idLabel, 0, 0, 1, 2);
  layout->addWidget(m_idEdit, 1, 0, 1, 2);
  layout->addWidget(titleLabel, 2, 0, 1, 2);
  layout->addWidget(m_titleEdit, 3, 0, 1, 2);
  layout->addWidget(m_unicodeBox, 4, 0);
  layout->addWidget(m_largeFontBox, 4, 1);
  layout->addWidget(languageLabel, 5, 0);
  layout->addWidget(m_languageBox, 5, 1);
  layout->addWidget(m_debugBox, 6, 0);
  layout->addWidget(m_smallestBox, 6, 1);
  // A group taller than its rows keeps them together at the top.
  layout->setRowStretch(7, 1);
  return options;
}

QWidget* CGlossworkDlg::buildProgressAndButtons(QWidget* parent) {
  auto* footer = new QWidget(parent);
  m_panelFooter = new QBoxLayout(QBoxLayout::TopToBottom, footer);
  m_panelFooter->setContentsMargins(0, 0, 0, 0);
  m_panelFooter->setSpacing(dluY(4));
  auto* progressColumn = new QVBoxLayout;
  progressColumn->setSpacing(dluY(2));
  m_progress = new QProgressBar(footer);
  m_progress->setFixedHeight(dluY(8));
  m_progress->setMinimumWidth(dluX(100));
  m_progress->setTextVisible(false);
  m_infoLabel = new QLabel(footer);
  m_infoLabel->setAlignment(Qt::AlignCenter);
  // The line keeps its height while empty: the buttons stay in place.
  m_infoLabel->setMinimumHeight(m_infoLabel->fontMetrics().height());
  progressColumn->addWidget(m_progress);
  progressColumn->addWidget(m_infoLabel);
  m_panelFooter->addLayout(progressColumn, 1);
  auto* buttons = new QHBoxLayout;
  m_saveCsvButton = new QPushButton(QStringLiteral("Save as CSV"), footer);
  m_savePdbButton = new QPushButton(QStringLiteral("Save as PDB"), footer);
  m_exitButton = new QPushButton(QStringLiteral("Exit"), footer);
  for (QPushButton* button : {m_saveCsvButton, m_savePdbButton, m_exitButton}) {
    button->setMinimumSize(dluX(50), dluY(14));
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  m_panelFooter->addLayout(buttons);
  return footer;
}

QDockWidget* CGlossworkDlg::addPanel(QWidget* content, const QString& title,
                                     const QString& objectName, Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(objectName);
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                    QDockWidget::DockWidgetFloatable);
  dock->setWidget(content);
  addDockWidget(area, dock);
  m_viewMenu->addAction(dock->toggleViewAction());
  return dock;
}

void CGlossworkDlg::orientOptionsPanel(Qt::DockWidgetArea area) {
  const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
  const QBoxLayout::Direction direction =
      across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  m_panelFields->setDirection(direction);
  m_panelFooter->setDirection(direction);
  // The options keep their own size (across: the height of the row); the
  // texts share what is left.
  QWidget* options = m_idEdit->parentWidget();
  options->setSizePolicy(QSizePolicy::Preferred,
                         across ? QSizePolicy::Preferred : QSizePolicy::Maximum);
  m_panelFields->setStretch(0, 0);
  m_panelFields->setStretch(1, 1);
  m_panelFields->setStretch(2, 1);
  // Room for a scroll bar beside (or under) the fields, so that a short
  // panel scrolls in one direction only.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize fields = m_panelScroll->widget()->minimumSizeHint();
  if (across) {
    m_panelScroll->setMinimumWidth(0);
    m_panelScroll->setMinimumHeight(std::min(fields.height(), dluY(60)) + bar);
    // As high as the options need, not as the texts would like, and at
    // most half the window: the grid keeps the rest. The author may drag
    // it higher.
    const int wanted = options->sizeHint().height() + m_panelFooter->sizeHint().height() +
                       m_optionsPanel->widget()->layout()->contentsMargins().top() +
                       m_optionsPanel->widget()->layout()->contentsMargins().bottom() + dluY(16);
    QTimer::singleShot(0, this, [this, wanted] {
      if (m_optionsPanel->isFloating()) return;
      const int half = (height() - menuBar()->height() - statusBarHeight()) / 2;
      resizeDocks({m_optionsPanel}, {std::min(wanted, half)}, Qt::Vertical);
    });
  } else {
    m_panelScroll->setMinimumHeight(dluY(30));
    m_panelScroll->setMinimumWidth(fields.width() + bar);
  }
}

void CGlossworkDlg::setLayoutTabOrder() {
  // As the controls are placed: the grid, then the panel from top left to
  // bottom right.
  QWidget* const order[] = {
      m_grid,          m_idEdit,        m_titleEdit,   m_unicodeBox,        m_largeFontBox,
      m_languageBox,   m_debugBox,      m_smallestBox, m_abbreviationsEdit, m_descriptionEdit,
      m_saveCsvButton, m_savePdbButton, m_exitButton};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  m_grid->installEventFilter(
      new LeaveByCtrlTab(m_grid, [this](bool next) { focusNextPrevChild(next); }));
}

void CGlossworkDlg::focusField(QWidget* field) {
  for (QDockWidget* panel : findChildren<QDockWidget*>()) {
    if (!panel->isAncestorOf(field)) continue;
    panel->show();
    panel->raise();  // the front tab when panels share a place
  }
  field->setFocus(Qt::OtherFocusReason);
  if (m_panelScroll->isAncestorOf(field)) m_panelScroll->ensureWidgetVisible(field);
}

int CGlossworkDlg::statusBarHeight() const {
  const auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

void CGlossworkDlg::applyStartSize() {
  // Room for kStartRows rows of the grid and for the whole panel, as far as
  // the screen's free area allows, less the frame and title bar that the
  // window manager adds.
  const int rowHeight = m_grid->fontMetrics().height() + 6;
  const int menuHeight = menuBar()->sizeHint().height() + statusBarHeight();
  const QSize panel = m_optionsPanel->sizeHint();
  const QSize wanted(
      panel.width() + dluX(450),
      std::max((kStartRows + 2) * rowHeight + dluY(30), panel.height()) + menuHeight);
  const QScreen* shownOn = screen();
  const QSize available = shownOn ? shownOn->availableGeometry().size() : wanted;
  const QSize frame(dluX(8), dluY(24));
  resize(wanted.boundedTo(available - frame));
}

}  // namespace glosswork
