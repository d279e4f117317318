// What the main window does as desktop editors do, around the Part's
// window: the title with the file and its changed mark, the status bar,
// Open Recent, word lists dropped on the window, Go to row, and the
// controls following the document's undo steps.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "editor_texts.h"
#include "field_undo.h"
#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "prompts.h"
#include "recent_files.h"
#include "status_line.h"
#include "undo_commands.h"
#include "word_grid.h"

namespace glosswork {

namespace {

const QString kWindowCaption = QStringLiteral("QV Glossaview Dictionary Maker");

}  // namespace

void CGlossworkDlg::buildDesktopHabits() {
  m_status = new StatusLine(statusBar(), *m_document, *m_grid);
  connect(m_document.get(), &Document::fileChanged, this, &CGlossworkDlg::updateTitle);
  connect(m_document.get(), &Document::modifiedChanged, this, &CGlossworkDlg::updateTitle);
  connect(m_document.get(), &Document::optionChanged, this, &CGlossworkDlg::showOption);
  // The numbers column follows the rows that steps insert and remove.
  WordListModel& words = m_document->words();
  for (auto signal : {&WordListModel::rowsInserted, &WordListModel::rowsRemoved})
    connect(&words, signal, this, [this] { renumberRows(); });
  connect(&words, &WordListModel::modelReset, this, [this] { renumberRows(); });
  // An undone or redone step shows where it changed the list.
  connect(m_document.get(), &Document::stepApplied, this, [this](int row, int column) {
    if (row < 0 || row >= m_document->words().rowCount() || m_showing) return;
    const QModelIndex current = m_grid->currentIndex();
    const int shown = column >= 0 ? column : std::max(current.column(), 0);
    if (current.row() != row || current.column() != shown)
      m_grid->setCurrentIndex(m_document->words().index(row, shown));
    m_grid->scrollTo(m_grid->currentIndex());
  });
  new FieldUndo(action(QStringLiteral("&Undo")), action(QStringLiteral("&Redo")),
                {m_idEdit, m_titleEdit, m_abbreviationsEdit, m_descriptionEdit}, this);
  setAcceptDrops(true);
  // A word list dragged over any control opens; it is never its path as
  // text in a field or a cell.
  qApp->installEventFilter(this);
  updateTitle();
  // The start size again, with the status bar's room.
  applyStartSize();
}

void CGlossworkDlg::updateTitle() {
  const QString& path = m_document->filePath();
  const bool modified = m_document->isModified();
  // Without a file the caption stands alone, as at the start, with the mark
  // after it once there are changes.
  if (path.isEmpty()) {
    if (!modified) setWindowModified(false);
    setWindowTitle(modified ? kWindowCaption + QStringLiteral("[*]") : kWindowCaption);
  } else {
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("[*] - ") + kWindowCaption);
  }
  setWindowModified(modified);
}

void CGlossworkDlg::showOption(OptionField field) {
  m_showing = true;
  switch (field) {
    case OptionField::DebugMode: m_debugBox->setChecked(m_options.debugMode != 0); break;
    case OptionField::Smallest: m_smallestBox->setChecked(m_options.smallest != 0); break;
    case OptionField::LargeFont: m_largeFontBox->setChecked(m_options.largeFont != 0); break;
    case OptionField::Unicode: m_unicodeBox->setChecked(m_options.unicode != 0); break;
    case OptionField::Id:
    case OptionField::Title: {
      QLineEdit* edit = field == OptionField::Id ? m_idEdit : m_titleEdit;
      const QString& text = field == OptionField::Id ? m_options.id : m_options.title;
      if (edit->text() != text) {
        edit->setMaxLength(std::max(field == OptionField::Id ? kIdLimit : kTitleLimit,
                                    static_cast<int>(text.size())));
        setFieldText(edit, text);
      }
      break;
    }
    case OptionField::Abbreviations:
    case OptionField::Description: {
      LimitedTextEdit* edit =
          field == OptionField::Abbreviations ? m_abbreviationsEdit : m_descriptionEdit;
      const QString& text =
          field == OptionField::Abbreviations ? m_options.abbreviations : m_options.description;
      if (edit->toPlainText() != text) edit->setPlainText(text);
      break;
    }
    case OptionField::SourceLanguage:
      m_languageBox->setCurrentIndex(m_options.sourceLanguageIndex);
      break;
  }
  m_showing = false;
  if (field == OptionField::Unicode || field == OptionField::SourceLanguage) updateViewCodePage();
}

void CGlossworkDlg::takeCodePageControls(std::vector<CellChange> conversion) {
  const bool unicode = m_unicodeBox->isChecked();
  const int language = m_languageBox->currentIndex();
  const bool unicodeChanged = unicode != (m_options.unicode != 0);
  const bool languageChanged = language != m_options.sourceLanguageIndex;
  if (!unicodeChanged && !languageChanged && conversion.empty()) return;
  m_document->beginStep(
      optionStepText(unicodeChanged ? OptionField::Unicode : OptionField::SourceLanguage));
  m_document->setOption(OptionField::Unicode, unicode);
  m_document->setOption(OptionField::SourceLanguage, language);
  m_document->changeCells(tr("Convert the entries"), std::move(conversion));
  m_document->endStep();
}

void CGlossworkDlg::fillRecentMenu() {
  m_recentMenu->clear();
  const QStringList files = m_recent->files();
  for (int i = 0; i < files.size(); ++i) {
    const QString& path = files[i];
    // &1 to &9 as the mnemonics, the file's name and its folder.
    const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(
        QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&")));
    QAction* item = m_recentMenu->addAction(text);
    item->setToolTip(path);
    item->setData(path);
    // The menu closes before the list opens (its questions are modal).
    connect(item, &QAction::triggered, this, [this, path] {
      QTimer::singleShot(0, this, [this, path] { (void)openFromOutside(path); });
    });
  }
  if (files.isEmpty()) m_recentMenu->addAction(tr("(none)"))->setEnabled(false);
  m_recentMenu->addSeparator();
  m_recentMenu->addAction(tr("&Clear the list"), this, [this] { m_recent->clear(); })
      ->setEnabled(!files.isEmpty());
}

void CGlossworkDlg::setRecentFilesSettings(const QString& settingsFile) {
  m_recent = std::make_unique<RecentFiles>(settingsFile);
}

bool CGlossworkDlg::openFromOutside(const QString& path) {
  commitEdits();
  if (!settleUnsavedChanges()) return false;
  if (!QFileInfo(path).isFile()) {
    m_prompts.message(BoxIcon::Warning, kCaption,
                      tr("%1 is no longer there.").arg(QDir::toNativeSeparators(path)));
    m_recent->remove(path);
    return false;
  }
  return openWordListFile(path);
}

QString CGlossworkDlg::droppedWordList(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}

void CGlossworkDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedWordList(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    QMainWindow::dragEnterEvent(event);
}

void CGlossworkDlg::dropEvent(QDropEvent* event) {
  const QString path = droppedWordList(event->mimeData());
  if (path.isEmpty()) {
    QMainWindow::dropEvent(event);
    return;
  }
  event->acceptProposedAction();
  // The drag ends before the unsaved-changes question and Open's boxes.
  QTimer::singleShot(0, this, [this, path] { (void)openFromOutside(path); });
}

bool CGlossworkDlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QMainWindow::eventFilter(watched, event);
  // This window's widgets, a floating panel's included.
  auto* widget = qobject_cast<QWidget*>(watched);
  bool ours = false;
  for (QObject* up = widget; up && !ours && widget != this; up = up->parent()) ours = up == this;
  if (!ours) return QMainWindow::eventFilter(watched, event);
  // A file dragged over a field, a cell or its editor is the window's.
  auto* drop = static_cast<QDropEvent*>(event);
  if (droppedWordList(drop->mimeData()).isEmpty()) return QMainWindow::eventFilter(watched, event);
  if (type == QEvent::Drop)
    dropEvent(drop);
  else
    drop->acceptProposedAction();
  return true;
}

void CGlossworkDlg::goToRow() {
  commitEdits();
  const int rows = m_document->words().rowCount();
  if (rows < 1) return;
  const int current = std::max(m_grid->focusRow(), 1);
  const std::optional<int> row =
      m_prompts.askNumber(tr("Go to row"), tr("Row (1 to %1)").arg(rows), current, 1, rows);
  if (row) selectRow(*row);
}

std::function<void(int row)> CGlossworkDlg::rowChooser() {
  const QPointer<CGlossworkDlg> window(this);
  return [window](int row) {
    if (window) QTimer::singleShot(0, window, [window, row] { window->selectRow(row); });
  };
}

void CGlossworkDlg::selectRow(int row) {
  const WordListModel& words = m_document->words();
  if (row < 1 || row > words.rowCount()) return;
  m_grid->commitOpenEditor();
  const QModelIndex cell = words.index(row - 1, WordListModel::kWordColumn);
  m_grid->setCurrentIndex(cell);
  m_grid->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  m_grid->setFocus(Qt::OtherFocusReason);
}

}  // namespace glosswork
