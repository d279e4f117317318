// The document commands of the main window: New, Open, Save As, Save as
// CSV, and the word-list writer they share with the build. The window asks
// the questions and shows the reports; the document reads and writes.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "editor_texts.h"
#include "glosswork_dlg.h"
#include "prompts.h"
#include "qv_file_dialog.h"
#include "recent_files.h"
#include "word_grid.h"

namespace glosswork {

// Carries out the New, Open and Save commands as sequences that stop as soon as the author cancels
// or a step fails. Word-list saves meet in saveCsvTo, which settles the overwrite question, has
// the text checked, composed and written, and marks the document saved after a successful write.
// Opens meet in openWordListFile, which lets the document read the file and then shows the report
// it returns. Pending cell edits are committed before unsaved changes are judged, so text still
// being typed counts.
void CGlossworkDlg::newDocument() {
  commitEdits();
  if (!settleUnsavedChanges()) return;
  const std::optional<int> rows = m_prompts.askNumber(
      kCaption, QStringLiteral("Amount of table rows"), m_rowCount - 1, 1, 100000);
  // A cancelled New changes nothing, the document name included.
  if (!rows) return;
  m_document->clearFile();
  resetOptions();
  resetProgress();
  showOptions();
  // m_rowCount stays one above the number asked for: an answer of 50 stores 51, and the prompt
  // above takes the one off again for its default.
  m_rowCount = *rows + 1;
  clearRows();
  // Comes after clearRows, so emptying the grid does not leave the new document with steps to undo
  // or marked as modified.
  m_document->resetHistory(false);
  m_grid->focusFirstCell();
}

bool CGlossworkDlg::confirmOverwrite(const QString& path) {
  // Folder and last extension do not count in the comparison: for a document named words, both
  // words.csv and other/words.tab bring up the question.
  if (!layoutChanged() || QFileInfo(path).completeBaseName() != documentName()) return true;
  if (!m_prompts.askYesNo(
          BoxIcon::Warning, kCaption,
          QStringLiteral("WARNING: Save CSV file with a different name to keep the original file "
                         "unchanged. ( Glosswork modifies original CSV layout even if you left it "
                         "with no modifications )")))
    return false;
  // The agreement is remembered, so later saves under this name pass without the question until an
  // Open sets the flag again.
  m_document->setLayoutChanged(false);
  return true;
}

bool CGlossworkDlg::saveCsvTo(const QString& path, ListForm form) {
  if (!confirmOverwrite(path)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = writeWordList(path, form);
  // Qt stacks override cursors, so this must run for a failed write as well; the result is
  // therefore held in a variable and looked at afterwards.
  QApplication::restoreOverrideCursor();
  if (written) {
    // The document is now the file just written: its name and form.
    m_document->markSaved(path, form);
    m_recent->add(path);
  }
  return written;
}

bool CGlossworkDlg::saveAsCsv() {
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Save as CSV"), {kCsvFilter}, QStringLiteral("csv"), offeredName()});
  if (path.isEmpty()) return false;
  return saveCsvTo(path);
}

bool CGlossworkDlg::save() {
  // A document with a file goes back to it, in its form.
  if (!m_document->filePath().isEmpty()) return saveCsvTo(m_document->filePath(), documentForm());
  return saveDocument();
}

bool CGlossworkDlg::saveDocument() {
  if (documentForm() == ListForm::Csv) return saveAsCsv();
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Save"), {kTabFilter, kCsvFilter}, QStringLiteral("tab"), offeredName()});
  if (path.isEmpty()) return false;
  // A name that isCsvName does not accept is written as a TAB list here, whereas saveAs hands a
  // name that is neither CSV nor TAB to the build.
  return saveCsvTo(path, isCsvName(path) ? ListForm::Csv : ListForm::Tab);
}

void CGlossworkDlg::saveAs() {
  // The document's own form first; the extension typed decides.
  const bool tab = documentForm() == ListForm::Tab;
  // The callback reads the ID field at the moment the dialog calls it, so an ID typed but not yet
  // committed to the options is seen.
  CQVFileDialog dialog(m_prompts,
                       {QStringLiteral("Save As"),
                        tab ? QStringList{kTabFilter, kCsvFilter, kPdbFilter}
                            : QStringList{kCsvFilter, kTabFilter, kPdbFilter},
                        tab ? QStringLiteral("tab") : QStringLiteral("csv"), offeredName()},
                       [this] { return m_idEdit->text(); });
  const QString path = dialog.exec();
  if (path.isEmpty()) return;
  if (isCsvName(path) || isTabName(path)) {
    saveCsvTo(path, isCsvName(path) ? ListForm::Csv : ListForm::Tab);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  buildFromEditor(path);
  QApplication::restoreOverrideCursor();
}

// The header filled here is thrown away; it serves to have headerOptions accept the settings
// before anything is composed. lineRows may be null, as writeWordList passes it.
bool CGlossworkDlg::composeWordList(std::string& text, std::vector<int>* lineRows, ListForm form) {
  qv::EditorOptions header;
  return prepareWordList(header, form) && composeAsked(text, lineRows, form);
}

bool CGlossworkDlg::composeAsked(std::string& text, std::vector<int>* lineRows, ListForm form) {
  QString error;
  if (m_document->composeWordList(form, text, lineRows, &error)) return true;
  m_prompts.message(BoxIcon::Warning, kCaption, error);
  return false;
}

bool CGlossworkDlg::prepareWordList(qv::EditorOptions& header, ListForm form) {
  // Goes first because the checks below read the options, which must already hold what the fields
  // show.
  if (!commitOptions()) return false;
  QString error;
  if (!m_document->headerOptions(header, &error)) {
    m_prompts.message(BoxIcon::Warning, kCaption, error);
    return false;
  }

  // Rows with a definition but no headword are no entry; they are left out
  // of the file only when the author agrees, and stay in the grid.
  const WordListModel& words = m_grid->words();
  // Counts with the model's raw bytes: of the rows (cat, animal), (empty, orphan) and (empty,
  // empty) only the second counts.
  int definitionsWithoutWord = 0;
  for (int row = 0; row < words.rowCount(); ++row)
    if (words.bytes(row, WordListModel::kWordColumn).empty() &&
        !words.bytes(row, WordListModel::kDefinitionColumn).empty())
      ++definitionsWithoutWord;
  if (definitionsWithoutWord > 0 &&
      !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                          QStringLiteral("%1 row(s) have a description but no word.\n"
                                         "Save the word list without them?")
                              .arg(definitionsWithoutWord)))
    return false;

  // A TAB list has no place for the settings: say what it leaves out.
  if (form == ListForm::Tab && !m_building) {
    // ID and title are compared with a default Options, so untouched values raise no question. The
    // source language is named in the question but does not raise it by itself.
    const Options defaults;
    QStringList lost;
    if (m_options.id != defaults.id) lost << QStringLiteral("the ID");
    if (m_options.title != defaults.title) lost << QStringLiteral("the title");
    if (!m_options.description.isEmpty()) lost << QStringLiteral("the description");
    if (!m_options.abbreviations.isEmpty()) lost << QStringLiteral("the abbreviations");
    if (m_options.unicode || m_options.largeFont || m_options.debugMode || m_options.smallest)
      lost << QStringLiteral("the check boxes");
    if (!lost.isEmpty() &&
        !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                            QStringLiteral("A tab-separated word list keeps no settings: %1 and "
                                           "the source language are not saved with it.\n"
                                           "Save it as a tab-separated list all the same? "
                                           "(A CSV list keeps them.)")
                                .arg(lost.join(QStringLiteral(", ")))))
      return false;
  }
  return true;
}

void CGlossworkDlg::dropEmptyRows() {
  // The current cell stays on its entry, or the one after it.
  const QModelIndex current = m_grid->currentIndex();
  WordListModel& words = m_grid->words();
  int row = current.isValid() ? current.row() : -1;
  if (row >= 0) {
    int removedBefore = 0;
    // Counted before the document removes anything, since the row numbers shift afterwards. With
    // the current cell in row 5 and rows 1 and 3 empty, the entry moves to row 3.
    for (int r = 0; r < row; ++r)
      removedBefore += words.bytes(r, WordListModel::kWordColumn).empty() &&
                       words.bytes(r, WordListModel::kDefinitionColumn).empty();
    row -= removedBefore;
  }
  // If the current row was itself removed, the same number now means the entry after it; std::min
  // falls back to the last row when there is none.
  if (m_document->dropEmptyRows() > 0 && row >= 0 && words.rowCount() > 0)
    m_grid->setCurrentIndex(
        words.index(std::min(row, words.rowCount() - 1), std::max(current.column(), 0)));
  renumberRows();
}

bool CGlossworkDlg::writeWordList(const QString& path, ListForm form) {
  std::string text;
  // The whole text is composed before the file is touched, so a refusal or an error here leaves
  // the old file as it was.
  if (!composeWordList(text, nullptr, form)) return false;
  QString reason;
  if (!m_document->writeFile(path, text, &reason)) {
    m_prompts.message(
        BoxIcon::Error, kCaption,
        QStringLiteral("Could not write %1:\n%2").arg(QDir::toNativeSeparators(path), reason));
    return false;
  }
  // Only after a successful write, and before saveCsvTo calls markSaved; a failed save leaves the
  // grid's rows in place.
  dropEmptyRows();
  return true;
}

void CGlossworkDlg::openWordList() {
  commitEdits();
  if (!settleUnsavedChanges()) return;
  QString encoding;
  const QString path =
      m_prompts.askOpenFile({QStringLiteral("Open"),
                             {kCsvFilter, kTabFilter, kStardictFilter, kDictdFilter},
                             {},
                             listFolder()},
                            encoding);
  if (path.isEmpty()) return;
  openWordListFile(path, encoding);
}

// Asks nothing about unsaved changes: a caller settles them first, as openWordList does.
bool CGlossworkDlg::openWordListFile(const QString& path, const QString& encoding) {
  commitEdits();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const OpenReport report = m_document->open(path, encoding, shownLanguageName());
  // Restored before the report, so its boxes do not appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  showOpenReport(path, report);
  return report.opened;
}

bool CGlossworkDlg::importDictionary(const QString& path) {
  // The document tells a dictionary by its name.
  return openWordListFile(path);
}

void CGlossworkDlg::showOpenReport(const QString& path, const OpenReport& report) {
  // The grid and options are brought up to date before the boxes open, so the rows a report names
  // are there. Notes are shown after a failed open too, since they can hold its reason.
  if (report.opened) {
    renumberRows();
    resetProgress();
    showOptions();
    m_grid->focusFirstCell();
    // An imported dictionary leaves wordList unset and does not enter the recent files.
    if (report.wordList) m_recent->add(path);
  }
  for (const OpenNote& note : report.notes) {
    switch (note.form) {
      case OpenNote::Form::Message: m_prompts.message(note.icon, note.caption, note.text); break;
      case OpenNote::Form::Report:
        m_prompts.report(note.icon, note.caption, note.text, note.details);
        break;
      case OpenNote::Form::RowReport:
        m_prompts.reportRows(note.icon, note.caption, note.text, note.details, rowChooser());
        break;
    }
  }
}

// Gives, for each row with a headword in order, its row number counted from 1 as it will be once
// dropEmptyRows has run. Rows holding A, nothing, a definition alone, and B give 1 and 3.
std::vector<int> CGlossworkDlg::listLineRows() const {
  std::vector<int> lineRows;
  const WordListModel& words = m_grid->words();
  int emptyRows = 0;  // before this one, which dropEmptyRows removes
  for (int row = 0; row < words.rowCount(); ++row) {
    if (words.bytes(row, WordListModel::kWordColumn).empty()) {
      // A row with a definition alone yields no line but stays in the grid, so it adds 0 and the
      // rows after it keep their numbers.
      emptyRows += words.bytes(row, WordListModel::kDefinitionColumn).empty();
      continue;
    }
    lineRows.push_back(row + 1 - emptyRows);
  }
  return lineRows;
}

}  // namespace glosswork
