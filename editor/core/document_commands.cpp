// The document commands of the main window: New, Open, Save As, Save as
// CSV, and the word-list writer and loader they share with the build.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "cell_delegate.h"
#include "editor_texts.h"
#include "engine/settings.h"
#include "engine_link.h"
#include "glosswork_dlg.h"
#include "input/csv_scanner.h"
#include "input/header_line.h"
#include "prompts.h"
#include "qv_file_dialog.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// A CSV field: in double quotes, with its double quotes doubled, when it
// holds a double quote or a comma; otherwise as it stands.
void appendField(std::string& out, const std::string& field) {
  if (field.find_first_of("\",") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// LF to CR LF, as the settings header reader expects the editor's texts.
QString withCrLf(QString text) {
  text.remove(u'\r');
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

}  // namespace

void CGlossworkDlg::newDocument() {
  if (!settleUnsavedChanges()) return;
  const std::optional<int> rows = m_prompts.askNumber(
      kCaption, QStringLiteral("Amount of table rows"), m_rowCount - 1, 1, 100000);
  // A cancelled New changes nothing, the document name included.
  if (!rows) return;
  m_documentName = QStringLiteral("none");
  resetOptions();
  resetProgress();
  showOptions();
  m_rowCount = *rows + 1;
  clearRows();
  m_modified = false;
}

bool CGlossworkDlg::confirmOverwrite(const QString& path) {
  if (!m_layoutChanged || QFileInfo(path).completeBaseName() != m_documentName) return true;
  if (!m_prompts.askYesNo(
          BoxIcon::Warning, kCaption,
          QStringLiteral("WARNING: Save CSV file with a different name to keep the original file "
                         "unchanged. ( Glosswork modifies original CSV layout even if you left it "
                         "with no modifications )")))
    return false;
  m_layoutChanged = false;
  return true;
}

bool CGlossworkDlg::saveCsvTo(const QString& path) {
  if (!confirmOverwrite(path)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = writeWordList(path);
  QApplication::restoreOverrideCursor();
  if (written) m_modified = false;
  return written;
}

bool CGlossworkDlg::saveAsCsv() {
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Save as CSV"), {kCsvFilter}, QStringLiteral("csv"), m_documentName});
  if (path.isEmpty()) return false;
  return saveCsvTo(path);
}

void CGlossworkDlg::saveAs() {
  CQVFileDialog dialog(
      m_prompts,
      {QStringLiteral("Save As"), {kCsvFilter, kPdbFilter}, QStringLiteral("csv"), m_documentName},
      [this] { return m_idEdit->text(); });
  const QString path = dialog.exec();
  if (path.isEmpty()) return;
  if (isCsvName(path)) {
    saveCsvTo(path);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  buildFromEditor(path);
  QApplication::restoreOverrideCursor();
}

bool CGlossworkDlg::composeWordList(std::string& text) {
  if (!commitOptions()) return false;
  qv::EditorOptions header;
  if (!encodeOption(m_options.id, header.id) || !encodeOption(m_options.title, header.title) ||
      !encodeOption(withCrLf(m_options.description), header.description) ||
      !encodeOption(withCrLf(m_options.abbreviations), header.abbreviations))
    return false;
  header.unicode = m_options.unicode;
  header.largeFont = m_options.largeFont;
  header.debugMode = m_options.debugMode;

  // Rows with a definition but no headword are no entry; they are left out
  // of the file only when the author agrees, and stay in the grid.
  const WordListModel& words = m_grid->words();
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

  text = qv::formatSettingsHeader(header);
  for (int row = 0; row < words.rowCount(); ++row) {
    const std::string& word = words.bytes(row, WordListModel::kWordColumn);
    if (word.empty()) continue;
    appendField(text, word);
    const std::string& definition = words.bytes(row, WordListModel::kDefinitionColumn);
    if (!definition.empty()) {
      text += ',';
      appendField(text, definition);
    }
    text += "\r\n";
  }
  return true;
}

void CGlossworkDlg::dropEmptyRows() {
  // From the last row up, a run of empty rows in one step.
  WordListModel& words = m_grid->words();
  auto empty = [&](int row) {
    return words.bytes(row, WordListModel::kWordColumn).empty() &&
           words.bytes(row, WordListModel::kDefinitionColumn).empty();
  };
  for (int row = words.rowCount() - 1; row >= 0;) {
    if (!empty(row)) {
      --row;
      continue;
    }
    int first = row;
    while (first > 0 && empty(first - 1)) --first;
    words.removeRows(first, row - first + 1);
    row = first - 1;
  }
  renumberRows();
}

bool CGlossworkDlg::writeWordList(const QString& path) {
  std::string text;
  if (!composeWordList(text)) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    m_prompts.message(BoxIcon::Error, kCaption,
                      QStringLiteral("Could not write %1:\n%2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
  }
  dropEmptyRows();
  return true;
}

void CGlossworkDlg::openWordList() {
  if (!settleUnsavedChanges()) return;
  QString encoding;
  const QString path =
      m_prompts.askOpenFile({QStringLiteral("Open"), {kCsvFilter}, {}, {}}, encoding);
  if (path.isEmpty()) return;
  openWordListFile(path, encoding);
}

namespace {

bool startsWithByteOrderMark(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xEF\xBB\xBF");
}

}  // namespace

bool CGlossworkDlg::openWordListFile(const QString& path, const QString& encoding) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QByteArray nativePath = QFile::encodeName(path);

  // The settings header line, into values of their own until the list is
  // read: a failed Open keeps the options as they were. Without the marker
  // the two texts stay, which the stand-ins show.
  static const std::string kKept = "\x01";
  qv::EditorOptions header;
  header.description = kKept;
  header.abbreviations = kKept;
  qv::readSettingsHeader(nativePath.constData(), header);
  // The dictionary's encoding, and the list's.
  std::string dictionaryCodePage =
      header.unicode ? std::string("UTF-8")
                     : qv::codePageOfLanguage(m_languageBox->itemData(m_options.sourceLanguageIndex)
                                                  .toString()
                                                  .toUtf8()
                                                  .constData());
  if (dictionaryCodePage.empty()) dictionaryCodePage = "UTF-8";
  const std::string listCodePage = !encoding.isEmpty()             ? encoding.toStdString()
                                   : startsWithByteOrderMark(path) ? std::string("UTF-8")
                                                                   : dictionaryCodePage;
  Options opened = m_options;
  opened.unicode = header.unicode;
  opened.largeFont = header.largeFont;
  opened.debugMode = header.debugMode;
  opened.id = decodeOption(header.id, listCodePage);
  opened.title = decodeOption(header.title, listCodePage);
  if (header.description != kKept)
    opened.description = decodeOption(header.description, listCodePage);
  if (header.abbreviations != kKept)
    opened.abbreviations = decodeOption(header.abbreviations, listCodePage);

  bool openedOk = restartEngine();
  (void)takeEngineErrorCount();
  openedOk = openedOk && qv::setText(qv::g_settings.inputPath, nativePath.constData());
  std::string working;
  openedOk = openedOk && qv::convertCsv(working) && takeEngineErrorCount() == 0;
  if (openedOk) {
    const int entries = qv::g_conversion.lineCounter - 1;
    const bool layoutChanged = qv::g_conversion.layoutChanged != 0;
    openedOk =
        loadGrid(QFile::decodeName(working.c_str()), entries, listCodePage, dictionaryCodePage);
    if (openedOk) {
      m_layoutChanged = layoutChanged;
      m_options = opened;
      resetProgress();
      showOptions();
      m_documentName = QFileInfo(path).completeBaseName();
      // A converted list is no longer the file's bytes.
      m_modified = listCodePage != dictionaryCodePage;
    }
  }
  if (!working.empty()) qv::removeWorkingFile(working);
  QApplication::restoreOverrideCursor();
  return openedOk;
}

bool CGlossworkDlg::loadGrid(const QString& workingFile, int entries,
                             const std::string& fromCodePage, const std::string& toCodePage) {
  QFile file(workingFile);
  if (!file.open(QIODevice::ReadOnly)) {
    m_prompts.message(BoxIcon::Error, kErrorCaption,
                      QStringLiteral("could not open %1 file").arg(workingFile));
    return false;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    const QByteArray text = file.readAll();
    rows.reserve(static_cast<size_t>(std::max(entries, 0)));
    // headword TAB definition, then CR LF, LF or a lone CR.
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
      const char* tab =
          static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
      if (!tab) break;
      const char* stop = tab + 1;
      while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
      rows.emplace_back(std::string(p, tab), std::string(tab + 1, stop));
      p = stop;
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
  } catch (const std::bad_alloc&) {
    m_prompts.message(BoxIcon::Error, QStringLiteral("QVMaker:"),
                      QStringLiteral("Not enough memory"));
    return false;
  }

  if (fromCodePage != toCodePage) {
    qv::CodePageText from;
    qv::CodePageText to;
    if (!from.open(fromCodePage) || !to.open(toCodePage)) {
      m_prompts.message(
          BoxIcon::Error, kErrorCaption,
          QStringLiteral("unknown encoding %1")
              .arg(QString::fromStdString(from.codePage().empty() ? fromCodePage : toCodePage)));
      return false;
    }
    QStringList refusals;
    int refused = 0;
    std::u16string text;
    std::string converted;
    for (size_t i = 0; i < rows.size(); ++i) {
      for (std::string* field : {&rows[i].first, &rows[i].second}) {
        size_t at = 0;
        from.decode(*field, text);
        if (to.encode(text, converted, &at)) {
          field->swap(converted);
          continue;
        }
        const QString shown = QString::fromStdU16String(text);
        if (++refused <= 10)
          refusals << QStringLiteral("entry %1: %2")
                          .arg(i + 1)
                          .arg(missingCharacterText(shown, static_cast<qsizetype>(at), toCodePage));
      }
    }
    if (refused > 0) {
      m_prompts.message(
          BoxIcon::Error, kErrorCaption,
          QStringLiteral("The word list cannot be converted from %1 to %2 (%3 fields):\n%4")
              .arg(QString::fromStdString(fromCodePage), QString::fromStdString(toCodePage))
              .arg(refused)
              .arg(refusals.join(u'\n')));
      return false;
    }
  }

  m_rowCount = static_cast<int>(rows.size()) + 1;
  if (!clearRows()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    m_grid->setCellBytes(row, WordGrid::kWordColumn, std::move(rows[i].first));
    m_grid->setCellBytes(row, WordGrid::kDefinitionColumn, std::move(rows[i].second));
  }
  renumberRows();
  return true;
}

}  // namespace glosswork
