// The document commands of the main window: New, Open, Save As, Save as
// CSV, and the word-list writer and loader they share with the build.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "base/text_lines.h"
#include "cell_delegate.h"
#include "change_report.h"
#include "editor_texts.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "engine_link.h"
#include "glosswork_dlg.h"
#include "input/csv_scanner.h"
#include "input/header_line.h"
#include "input/word_list_encoding.h"
#include "prompts.h"
#include "qv_file_dialog.h"
#include "recent_files.h"
#include "word_grid.h"

namespace glosswork {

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
  m_rowCount = *rows + 1;
  clearRows();
  m_document->resetHistory(false);
  m_grid->focusFirstCell();
}

bool CGlossworkDlg::confirmOverwrite(const QString& path) {
  if (!layoutChanged() || QFileInfo(path).completeBaseName() != documentName()) return true;
  if (!m_prompts.askYesNo(
          BoxIcon::Warning, kCaption,
          QStringLiteral("WARNING: Save CSV file with a different name to keep the original file "
                         "unchanged. ( Glosswork modifies original CSV layout even if you left it "
                         "with no modifications )")))
    return false;
  m_document->setLayoutChanged(false);
  return true;
}

bool CGlossworkDlg::saveCsvTo(const QString& path, ListForm form) {
  if (!confirmOverwrite(path)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = writeWordList(path, form);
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
  return saveCsvTo(path, isCsvName(path) ? ListForm::Csv : ListForm::Tab);
}

void CGlossworkDlg::saveAs() {
  // The document's own form first; the extension typed decides.
  const bool tab = documentForm() == ListForm::Tab;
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
  if (!commitOptions()) return false;
  QString error;
  if (!m_document->headerOptions(header, &error)) {
    m_prompts.message(BoxIcon::Warning, kCaption, error);
    return false;
  }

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

  // A TAB list has no place for the settings: say what it leaves out.
  if (form == ListForm::Tab && !m_building) {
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
    for (int r = 0; r < row; ++r)
      removedBefore += words.bytes(r, WordListModel::kWordColumn).empty() &&
                       words.bytes(r, WordListModel::kDefinitionColumn).empty();
    row -= removedBefore;
  }
  if (m_document->dropEmptyRows() > 0 && row >= 0 && words.rowCount() > 0)
    m_grid->setCurrentIndex(
        words.index(std::min(row, words.rowCount() - 1), std::max(current.column(), 0)));
  renumberRows();
}

bool CGlossworkDlg::writeWordList(const QString& path, ListForm form) {
  std::string text;
  if (!composeWordList(text, nullptr, form)) return false;
  QString reason;
  if (!m_document->writeFile(path, text, &reason)) {
    m_prompts.message(
        BoxIcon::Error, kCaption,
        QStringLiteral("Could not write %1:\n%2").arg(QDir::toNativeSeparators(path), reason));
    return false;
  }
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

namespace {

// The settings header line of the list at path, into values of their own
// until the list is read: a failed Open keeps the options as they were.
// Without the marker the two texts stay, which the stand-ins show.
const std::string kKept = "\x01";

qv::EditorOptions readHeader(const char* path) {
  qv::EditorOptions header;
  header.description = kKept;
  header.abbreviations = kKept;
  qv::readSettingsHeader(path, header);
  return header;
}

// What the first bytes of the list show as they stand.
struct ListStart {
  bool headerMarker = false;  // the settings header line, after a UTF-8 mark if any
  bool byteOrderMark = false;
};

ListStart listStart(const char* path) {
  ListStart start;
  std::FILE* in = qv::openInputFile(path);
  if (!in) return start;
  char bytes[qv::kUtf8BomLength + qv::kHeaderMarkerLength];
  const size_t n = std::fread(bytes, 1, sizeof bytes, in);
  std::fclose(in);
  const std::string_view text(bytes, n);
  const size_t skip = qv::startsWithUtf8Bom(bytes, n) ? qv::kUtf8BomLength : 0;
  start.headerMarker = text.substr(skip, qv::kHeaderMarkerLength) ==
                       std::string_view(qv::kHeaderMarker, qv::kHeaderMarkerLength);
  start.byteOrderMark = qv::detectByteOrderMark(bytes, n).encoding != nullptr;
  return start;
}

// The list converted into the dictionary's encoding, as a working file
// ("enc" and a number) that the CSV conversion then reads.
bool writeConvertedList(const std::string& bytes, std::string& name) {
  std::FILE* out = qv::createTempStream(qv::g_settings.workFolder, "enc", &name);
  if (!out) {
    qv::reportFatal("could not create a working file in %s\n", qv::g_settings.workFolder);
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fclose(out) == 0 && written;
  if (!written) qv::reportFatal("could not write file %s\n", name.c_str());
  return written;
}

// A tab-separated list by its form: in most of its first lines a TAB comes
// before any comma (a CSV line has its comma first, or a quote at its start).
bool looksTabSeparated(const std::string& bytes) {
  int tabFirst = 0;
  int commaFirst = 0;
  size_t at = 0;
  for (int lines = 0; lines < 200 && at < bytes.size() && at < 65536; ++lines) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    const size_t comma = line.front() == '"' ? 0 : line.find(',');
    if (tab != std::string_view::npos && (comma == std::string_view::npos || tab < comma))
      ++tabFirst;
    else if (comma != std::string_view::npos)
      ++commaFirst;
  }
  return tabFirst > commaFirst;
}

}  // namespace

// What Open has read of a list before the grid takes it.
struct CGlossworkDlg::OpenedList {
  ListStart start;
  qv::EditorOptions header;  // its settings header line, or the defaults
  std::string language;      // the English name it opens under
  std::string bytes;         // the list in the dictionary's encoding
  std::string converted;     // that list's working file, when it was converted
  bool wasConverted = false;
};

bool CGlossworkDlg::openWordListFile(const QString& path, const QString& encoding) {
  if (isOpenDictionaryName(path)) return importDictionary(path);
  commitEdits();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QByteArray nativePath = QFile::encodeName(path);
  const EngineRun run(m_engine);
  qv::resetDiagnostics(nativePath.constData(), false);
  OpenedList list;
  // The language the box shows, unless the list names its own.
  list.language = shownLanguageName();
  bool openedOk = run.ready() && readOpenedList(nativePath, encoding.toLatin1(), list);
  // A tab-separated list, whatever its name, is read by the compiler's TAB
  // rules: as CSV its commas would split the definitions.
  if (openedOk)
    openedOk = !list.start.headerMarker && looksTabSeparated(list.bytes) ? openTabForm(path, list)
                                                                         : openCsvForm(path, list);
  if (!list.converted.empty()) qv::removeWorkingFile(list.converted);
  QApplication::restoreOverrideCursor();
  return openedOk;
}

bool CGlossworkDlg::readOpenedList(const QByteArray& nativePath, const QByteArray& listEncoding,
                                   OpenedList& list) {
  qv::BuildSettings& settings = qv::g_settings;
  // The engine's conversion, as the compiler's builds use it: a byte-order
  // mark or the encoding chosen converts the list into the dictionary's
  // encoding, a list without either is taken as it stands. The dictionary's
  // encoding follows the header line's UNICODE flag; a list to be converted
  // whose first line does not show the header line as it stands (UTF-16) is
  // converted into UTF-8 first, which loses nothing, to read that line.
  list.start = listStart(nativePath.constData());
  list.header = readHeader(nativePath.constData());
  auto takeLanguage = [&] {
    if (languageIndex(list.header.language) >= 0) list.language = list.header.language;
    return qv::setText(settings.sourceLanguage, list.language.c_str());
  };
  bool openedOk = takeLanguage();
  if (openedOk && !list.start.headerMarker &&
      (list.start.byteOrderMark || !listEncoding.isEmpty())) {
    settings.unicode = 1;
    qv::WordListEncoding probe;
    std::string inUtf8;
    openedOk = qv::convertWordListEncoding(nativePath.constData(), listEncoding.constData(),
                                           list.bytes, &probe) &&
               m_engine.takeErrorCount() == 0 && writeConvertedList(list.bytes, inUtf8);
    if (!inUtf8.empty()) {
      list.header = readHeader(inUtf8.c_str());
      qv::removeWorkingFile(inUtf8);
      openedOk = openedOk && takeLanguage();
    }
  }
  settings.unicode = list.header.unicode != 0;
  qv::WordListEncoding what;
  openedOk = openedOk &&
             qv::convertWordListEncoding(nativePath.constData(), listEncoding.constData(),
                                         list.bytes, &what) &&
             m_engine.takeErrorCount() == 0;
  list.wasConverted = what.converted;
  // The header line's texts as the dictionary holds them.
  if (openedOk && what.converted) {
    openedOk = writeConvertedList(list.bytes, list.converted);
    if (openedOk) list.header = readHeader(list.converted.c_str());
  }
  return openedOk;
}

CGlossworkDlg::Options CGlossworkDlg::openedOptions(const OpenedList& list) const {
  const qv::EditorOptions& header = list.header;
  const std::string dictionaryEncoding =
      qv::dictionaryEncoding(header.unicode != 0, list.language.c_str());
  Options opened = m_options;
  opened.unicode = header.unicode;
  opened.largeFont = header.largeFont;
  opened.debugMode = header.debugMode;
  opened.smallest = header.compression;
  opened.sourceLanguageIndex = languageIndex(list.language);
  opened.id = decodeOption(header.id, dictionaryEncoding);
  opened.title = decodeOption(header.title, dictionaryEncoding);
  if (header.description != kKept)
    opened.description = decodeOption(header.description, dictionaryEncoding);
  if (header.abbreviations != kKept)
    opened.abbreviations = decodeOption(header.abbreviations, dictionaryEncoding);
  return opened;
}

void CGlossworkDlg::showOpened(const QString& path, const OpenedList& list, bool layoutChanged,
                               ListForm form) {
  const Options opened = openedOptions(list);
  m_options = opened;
  resetProgress();
  showOptions();
  m_document->setLayoutChanged(layoutChanged);
  m_document->setFile(path, form);
  m_grid->focusFirstCell();
  // A converted list is no longer the file's bytes.
  m_document->resetHistory(list.wasConverted);
  m_recent->add(path);
}

bool CGlossworkDlg::openTabForm(const QString& path, OpenedList& list) {
  const bool openedOk = loadTabList(list.bytes, path);
  std::string().swap(list.bytes);
  if (!openedOk) return false;
  showOpened(path, list, false, ListForm::Tab);
  tellIfEmpty(path);
  return true;
}

bool CGlossworkDlg::openCsvForm(const QString& path, OpenedList& list) {
  std::string().swap(list.bytes);
  const QByteArray nativePath = QFile::encodeName(path);
  // Converted in memory: the rows are read from the converted bytes at once.
  qv::WorkingList working;
  bool openedOk =
      qv::setText(qv::g_settings.inputPath,
                  list.converted.empty() ? nativePath.constData() : list.converted.c_str()) &&
      qv::convertCsv(working) && m_engine.takeErrorCount() == 0;
  if (openedOk) {
    const int entries = qv::g_conversion.lineCounter - 1;
    const bool layoutChanged = qv::g_conversion.layoutChanged != 0;
    openedOk = loadGrid(working.data(), working.size(), entries);
    working.release();
    if (openedOk) {
      showOpened(path, list, layoutChanged, ListForm::Csv);
      tellOpenChanges(path);
      tellIfEmpty(path);
      const std::string& named = list.header.language;
      if (!named.empty() && languageIndex(named) < 0)
        m_prompts.message(
            BoxIcon::Warning, kCaption,
            QStringLiteral("%1 names the source language %2, which is not installed here; it was "
                           "opened under %3.")
                .arg(QFileInfo(path).fileName(), QString::fromStdString(named),
                     QString::fromStdString(list.language)));
    }
  }
  return openedOk;
}

namespace {

// The rows of the TAB lines of text[from, to), which begins a line; skipped
// gets the lines without a TAB, counted from the part's first line as 1.
struct TabPart {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<size_t> skipped;
  size_t lines = 0;
  bool outOfMemory = false;
};

void parseTabPart(const char* text, size_t from, size_t to, bool first, TabPart& part) {
  try {
    // One row for each LF at most, and a last line without one.
    part.rows.reserve(static_cast<size_t>(std::count(text + from, text + to, '\n')) + 1);
    for (size_t at = from; at < to;) {
      const qv::LineSpan span = qv::scanLine(text + at, to - at);
      std::string_view line(text + at, span.length);
      at += span.next;
      ++part.lines;
      if (first && part.lines == 1 && qv::startsWithUtf8Bom(line.data(), line.size()))
        line.remove_prefix(qv::kUtf8BomLength);
      std::string kept;
      if (line.find('\0') != std::string_view::npos) {
        kept.assign(line);
        kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
        line = kept;
      }
      if (line.empty()) continue;
      const size_t tab = line.find('\t');
      if (tab == std::string_view::npos) {
        part.skipped.push_back(part.lines);
        continue;
      }
      part.rows.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
  } catch (const std::bad_alloc&) {
    part.outOfMemory = true;
  }
}

}  // namespace

bool CGlossworkDlg::loadTabList(const std::string& bytes, const QString& path) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<size_t> skipped;  // lines without a TAB, which a build skips
  try {
    // A large list in parts on several threads, each part beginning after
    // an LF (which always ends a line); the parts' rows joined in order.
    constexpr size_t kPartBytes = size_t{4} << 20;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t parts = std::clamp<size_t>(bytes.size() / kPartBytes, 1, threads);
    std::vector<size_t> starts{0};
    for (size_t k = 1; k < parts; ++k) {
      const size_t lf = bytes.find('\n', std::max(starts.back(), k * bytes.size() / parts));
      if (lf == std::string::npos || lf + 1 >= bytes.size()) break;
      starts.push_back(lf + 1);
    }
    starts.push_back(bytes.size());
    std::vector<TabPart> found(starts.size() - 1);
    std::vector<std::thread> workers;
    for (size_t k = 1; k < found.size(); ++k)
      workers.emplace_back(parseTabPart, bytes.data(), starts[k], starts[k + 1], false,
                           std::ref(found[k]));
    parseTabPart(bytes.data(), starts[0], starts[1], true, found[0]);
    for (std::thread& worker : workers) worker.join();
    size_t total = 0;
    for (const TabPart& part : found) {
      if (part.outOfMemory) throw std::bad_alloc();
      total += part.rows.size();
    }
    rows.reserve(total);
    size_t linesBefore = 0;
    for (TabPart& part : found) {
      for (auto& row : part.rows) rows.push_back(std::move(row));
      for (size_t line : part.skipped) skipped.push_back(linesBefore + line);
      linesBefore += part.lines;
      std::vector<std::pair<std::string, std::string>>().swap(part.rows);
    }
  } catch (const std::bad_alloc&) {
    m_prompts.message(BoxIcon::Error, QStringLiteral("QVMaker:"),
                      QStringLiteral("Not enough memory"));
    return false;
  }
  if (!loadRows(rows)) return false;
  if (!skipped.empty()) {
    QStringList lines;
    for (size_t line : skipped) lines << QString::number(line);
    const int shown = std::min<int>(10, static_cast<int>(lines.size()));
    QString list = QStringList(lines.mid(0, shown)).join(QStringLiteral(", "));
    if (lines.size() > shown) list += QStringLiteral(" and %1 more").arg(lines.size() - shown);
    m_prompts.report(BoxIcon::Warning, kCaption,
                     QStringLiteral("%1 was opened as a tab-separated list. Lines without a TAB, "
                                    "which a build skips, are not in the grid (%2): %3.")
                         .arg(QFileInfo(path).fileName())
                         .arg(lines.size())
                         .arg(list),
                     lines.size() > shown ? lines.join(QStringLiteral(", ")) : QString());
  }
  return true;
}

void CGlossworkDlg::tellIfEmpty(const QString& path) {
  if (m_grid->gridRowCount() > 1) return;
  m_prompts.message(
      BoxIcon::Information, kCaption,
      QStringLiteral("%1 holds no entries: the grid has no rows.").arg(QFileInfo(path).fileName()));
}

void CGlossworkDlg::tellOpenChanges(const QString& path) {
  // Row k + 1 holds the entry of working line k, which began on the file's
  // line lines[k].line; a field over several lines keeps them in that row.
  const std::vector<qv::WorkLine>& lines = qv::g_diagnostics.workLines;
  auto rowOf = [&lines](uint32_t line) {
    const auto after =
        std::upper_bound(lines.begin(), lines.end(), line,
                         [](uint32_t l, const qv::WorkLine& work) { return l < work.line; });
    return static_cast<int>(after - lines.begin());
  };
  // Entries without a headword, which a build finds in its length pass: the
  // grid holds them now, and a save asks about them.
  const WordListModel& words = m_grid->words();
  for (int row = 0; row < words.rowCount() && static_cast<size_t>(row) < lines.size(); ++row) {
    const std::string& word = words.bytes(row, WordListModel::kWordColumn);
    if (word.find_first_not_of(' ') == std::string::npos)
      qv::g_diagnostics.add(qv::Change::EmptyHeadword, lines[static_cast<size_t>(row)].line);
  }
  const ChangeReport changes = describeChanges(rowOf);
  // The conversion's warnings are among the changes, by row.
  (void)m_engine.takeNotices();
  if (changes.empty()) return;
  const QString text =
      QStringLiteral("%1 was opened with these changes:\n\n%2\n\n%3 rows from %4 lines.")
          .arg(QFileInfo(path).fileName(), bulletList(changes.lines))
          .arg(m_grid->gridRowCount() - 1)
          .arg(qv::g_diagnostics.linesRead);
  m_prompts.reportRows(BoxIcon::Warning, kCaption, text, changes.fullLines.join(u'\n'),
                       rowChooser());
}

bool CGlossworkDlg::loadGrid(const char* text, size_t size, int entries) {
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    rows.reserve(static_cast<size_t>(std::max(entries, 0)));
    // headword TAB definition, then CR LF, LF or a lone CR.
    const char* p = text;
    const char* const end = p + size;
    while (p < end) {
      const char* tab =
          static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
      if (!tab) break;
      const qv::LineSpan rest = qv::scanLine(tab + 1, static_cast<size_t>(end - tab - 1));
      const char* stop = tab + 1 + rest.length;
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

  return loadRows(rows);
}

bool CGlossworkDlg::loadRows(std::vector<std::pair<std::string, std::string>>& rows) {
  // The steps name rows of the list that goes.
  m_document->resetHistory(isModified());
  // Moved in at once: a signal for each cell costs more than the reading.
  try {
    m_grid->words().setRows(rows);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    return false;
  }
  renumberRows();
  return true;
}

std::vector<int> CGlossworkDlg::listLineRows() const {
  std::vector<int> lineRows;
  const WordListModel& words = m_grid->words();
  int emptyRows = 0;  // before this one, which dropEmptyRows removes
  for (int row = 0; row < words.rowCount(); ++row) {
    if (words.bytes(row, WordListModel::kWordColumn).empty()) {
      emptyRows += words.bytes(row, WordListModel::kDefinitionColumn).empty();
      continue;
    }
    lineRows.push_back(row + 1 - emptyRows);
  }
  return lineRows;
}

}  // namespace glosswork
