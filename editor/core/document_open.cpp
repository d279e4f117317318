// Open of a document: a word list read by the engine's conversion (CSV) or
// the compiler's TAB rules, or a StarDict dictionary or a dictd database read
// by the compiler's readers of the forms. What the author is to be told comes
// back as the report's boxes, for the window to show.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "base/text_lines.h"
#include "change_report.h"
#include "document.h"
#include "editor_texts.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "input/csv_scanner.h"
#include "input/dictionary_source.h"
#include "input/header_line.h"
#include "input/word_list_encoding.h"
#include "list_spans.h"
#include "reader/open_dictionary_files.h"

namespace glosswork {

namespace {

void addNote(OpenReport& report, OpenNote::Form form, BoxIcon icon, const QString& text,
             const QString& details = QString(), const QString& caption = kCaption) {
  report.notes.push_back({form, icon, caption, text, details});
}

void tellNotEnoughMemory(OpenReport& report) {
  addNote(report, OpenNote::Form::Message, BoxIcon::Error, QStringLiteral("Not enough memory"),
          QString(), QStringLiteral("QVMaker:"));
}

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

bool hasSuffix(const QString& path, const char* suffix) {
  return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// A text of the dictionary in the working-file form: each line break as the
// line-break escape.
std::string escapedCell(std::string_view text) {
  std::string cell;
  cell.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      cell += "\\n";
    else
      cell += c == '\t' || c == '\r' ? ' ' : c;
  }
  return cell;
}

// At most limit characters, told in cuts when it had more.
QString cutToLimit(const QString& text, int limit, const QString& field, QStringList& cuts) {
  if (text.size() <= limit) return text;
  cuts << field;
  return text.left(limit);
}

}  // namespace

QString decodeText(const std::string& bytes, const std::string& codePage) {
  std::u16string text;
  qv::CodePageText codec;
  QString decoded = codec.open(codePage) && codec.decode(bytes, text)
                        ? QString::fromStdU16String(text)
                        : QString::fromUtf8(bytes);
  decoded.remove(u'\r');
  return decoded;
}

bool Document::isOpenDictionaryName(const QString& path) {
  return hasSuffix(path, qv::kStardictSuffix) || hasSuffix(path, qv::kDictdSuffix);
}

int Document::languageIndex(const std::string& english) const {
  if (english.empty()) return -1;
  return static_cast<int>(m_languages.indexOf(QString::fromStdString(english)));
}

// What Open has read of a list before the rows take it.
struct Document::OpenedList {
  ListStart start;
  qv::EditorOptions header;  // its settings header line, or the defaults
  std::string language;      // the English name it opens under
  std::string bytes;         // the list in the dictionary's encoding
  std::string converted;     // that list's working file, when it was converted
  bool wasConverted = false;
};

OpenReport Document::open(const QString& path, const QString& encoding,
                          const std::string& shownLanguage) {
  if (isOpenDictionaryName(path)) return importDictionary(path, shownLanguage);
  OpenReport report;
  report.wordList = true;
  const QByteArray nativePath = QFile::encodeName(path);
  const EngineRun run(m_engine);
  qv::resetDiagnostics(nativePath.constData(), false);
  OpenedList list;
  // The language the author sees, unless the list names its own.
  list.language = shownLanguage;
  bool openedOk = run.ready() && readOpenedList(nativePath, encoding.toLatin1(), list);
  // A tab-separated list, whatever its name, is read by the compiler's TAB
  // rules: as CSV its commas would split the definitions.
  if (openedOk)
    openedOk = !list.start.headerMarker && looksTabSeparated(list.bytes)
                   ? openTabForm(path, list, report)
                   : openCsvForm(path, list, report);
  if (!list.converted.empty()) qv::removeWorkingFile(list.converted);
  report.opened = openedOk;
  return report;
}

bool Document::readOpenedList(const QByteArray& nativePath, const QByteArray& listEncoding,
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

Document::Options Document::openedOptions(const OpenedList& list) const {
  const qv::EditorOptions& header = list.header;
  const std::string dictionaryEncoding =
      qv::dictionaryEncoding(header.unicode != 0, list.language.c_str());
  Options opened = m_options;
  opened.unicode = header.unicode;
  opened.largeFont = header.largeFont;
  opened.debugMode = header.debugMode;
  opened.smallest = header.compression;
  opened.sourceLanguageIndex = languageIndex(list.language);
  opened.id = decodeText(header.id, dictionaryEncoding);
  opened.title = decodeText(header.title, dictionaryEncoding);
  if (header.description != kKept)
    opened.description = decodeText(header.description, dictionaryEncoding);
  if (header.abbreviations != kKept)
    opened.abbreviations = decodeText(header.abbreviations, dictionaryEncoding);
  // A new list has no build yet.
  opened.info.clear();
  return opened;
}

void Document::takeOpened(const QString& path, const OpenedList& list, bool layoutChanged,
                          ListForm form) {
  setOptions(openedOptions(list));
  setLayoutChanged(layoutChanged);
  setFile(path, form);
  // A converted list is no longer the file's bytes.
  resetHistory(list.wasConverted);
}

bool Document::openTabForm(const QString& path, OpenedList& list, OpenReport& report) {
  const bool openedOk = loadTabList(list.bytes, path, report);
  std::string().swap(list.bytes);
  if (!openedOk) return false;
  takeOpened(path, list, false, ListForm::Tab);
  tellIfEmpty(path, report);
  return true;
}

bool Document::openCsvForm(const QString& path, OpenedList& list, OpenReport& report) {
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
    openedOk = loadConverted(working.data(), working.size(), entries, report);
    working.release();
    if (openedOk) {
      takeOpened(path, list, layoutChanged, ListForm::Csv);
      tellOpenChanges(path, report);
      tellIfEmpty(path, report);
      const std::string& named = list.header.language;
      if (!named.empty() && languageIndex(named) < 0)
        addNote(report, OpenNote::Form::Message, BoxIcon::Warning,
                QStringLiteral("%1 names the source language %2, which is not installed here; it "
                               "was opened under %3.")
                    .arg(QFileInfo(path).fileName(), QString::fromStdString(named),
                         QString::fromStdString(list.language)));
    }
  }
  return openedOk;
}

bool Document::loadTabList(std::string& bytes, const QString& path, OpenReport& report) {
  std::vector<size_t> skipped;  // lines without a TAB, which a build skips
  try {
    TabListRows found = tabListRows(bytes);
    skipped = std::move(found.skipped);
    // The steps name rows of the list that goes. The file's bytes are the
    // rows' own: no cell is copied.
    resetHistory(isModified());
    m_words->adoptRows(std::move(bytes), found.rows);
  } catch (const std::bad_alloc&) {
    tellNotEnoughMemory(report);
    return false;
  }
  if (!skipped.empty()) {
    QStringList lines;
    for (size_t line : skipped) lines << QString::number(line);
    const int shown = std::min<int>(10, static_cast<int>(lines.size()));
    QString list = QStringList(lines.mid(0, shown)).join(QStringLiteral(", "));
    if (lines.size() > shown) list += QStringLiteral(" and %1 more").arg(lines.size() - shown);
    addNote(report, OpenNote::Form::Report, BoxIcon::Warning,
            QStringLiteral("%1 was opened as a tab-separated list. Lines without a TAB, "
                           "which a build skips, are not in the grid (%2): %3.")
                .arg(QFileInfo(path).fileName())
                .arg(lines.size())
                .arg(list),
            lines.size() > shown ? lines.join(QStringLiteral(", ")) : QString());
  }
  return true;
}

bool Document::loadConverted(const char* text, size_t size, int entries, OpenReport& report) {
  try {
    std::string bytes(text, size);
    const std::vector<WordListModel::RowSpan> rows =
        convertedListRows(bytes, static_cast<size_t>(std::max(entries, 0)));
    // The steps name rows of the list that goes.
    resetHistory(isModified());
    m_words->adoptRows(std::move(bytes), rows);
  } catch (const std::bad_alloc&) {
    tellNotEnoughMemory(report);
    return false;
  }
  return true;
}

bool Document::takeRows(std::vector<std::pair<std::string, std::string>>& rows,
                        OpenReport& report) {
  // The steps name rows of the list that goes.
  resetHistory(isModified());
  // Moved in at once: a signal for each cell costs more than the reading.
  try {
    m_words->setRows(rows);
  } catch (const std::bad_alloc&) {
    addNote(report, OpenNote::Form::Message, BoxIcon::Error, QStringLiteral("Out of memory."));
    return false;
  }
  return true;
}

void Document::tellIfEmpty(const QString& path, OpenReport& report) const {
  if (m_words->rowCount() > 0) return;
  addNote(
      report, OpenNote::Form::Message, BoxIcon::Information,
      QStringLiteral("%1 holds no entries: the grid has no rows.").arg(QFileInfo(path).fileName()));
}

void Document::tellOpenChanges(const QString& path, OpenReport& report) {
  // Row k + 1 holds the entry of working line k, which began on the file's
  // line lines[k].line; a field over several lines keeps them in that row.
  const qv::WorkLines& lines = qv::g_diagnostics.workLines;
  auto rowOf = [&lines](uint32_t line) {
    const auto after =
        std::upper_bound(lines.begin(), lines.end(), line,
                         [](uint32_t l, const qv::WorkLine& work) { return l < work.line; });
    return static_cast<int>(after - lines.begin());
  };
  // Entries without a headword, which a build finds in its length pass: the
  // rows hold them now, and a save asks about them.
  for (int row = 0; row < m_words->rowCount() && static_cast<size_t>(row) < lines.size(); ++row) {
    const std::string_view word = m_words->bytes(row, WordListModel::kWordColumn);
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
          .arg(m_words->rowCount())
          .arg(qv::g_diagnostics.linesRead);
  addNote(report, OpenNote::Form::RowReport, BoxIcon::Warning, text, changes.fullLines.join(u'\n'));
}

OpenReport Document::importDictionary(const QString& path, const std::string& shownLanguage) {
  OpenReport report;
  const bool stardict = hasSuffix(path, qv::kStardictSuffix);
  const QByteArray nativePath = QFile::encodeName(path);
  qv::DictionaryText text;
  bool readOk = false;
  {
    const EngineRun run(m_engine);
    qv::resetDiagnostics(nativePath.constData(), false);
    readOk = run.ready() &&
             qv::readDictionaryFiles(stardict ? ".stardict" : ".dictd", nativePath.constData(),
                                     qv::Synonyms::Copy, text) &&
             m_engine.takeErrorCount() == 0;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  if (readOk) {
    rows.reserve(text.entries.size());
    for (qv::DictionaryEntry& e : text.entries)
      rows.emplace_back(escapedCell(e.headword), escapedCell(e.text));
    std::vector<qv::DictionaryEntry>().swap(text.entries);
    readOk = takeRows(rows, report);
  }
  if (!readOk) return report;

  // A UTF-8 dictionary is a Unicode one; the text of another is taken as the
  // source language's code page holds it.
  Options opened = m_options;
  QStringList cuts;
  opened.unicode = text.utf8 ? 1 : 0;
  opened.info.clear();
  const std::string codePage = qv::dictionaryEncoding(false, shownLanguage.c_str());
  const auto decoded = [&](const std::string& bytes) {
    return text.utf8 ? QString::fromStdString(bytes) : decodeText(bytes, codePage);
  };
  opened.title = cutToLimit(decoded(text.title).simplified(), kOptionTitleLimit,
                            QStringLiteral("the title"), cuts);
  opened.description = cutToLimit(decoded(text.description), kOptionDescriptionLimit,
                                  QStringLiteral("the description"), cuts);
  setLayoutChanged(false);
  // Not the dictionary's files: a save asks for a word list's name.
  clearFile(QFileInfo(path).completeBaseName());
  setOptions(opened);
  resetHistory(true);
  report.opened = true;
  // As with a word list, a box only for what the opening changed.
  if (!cuts.isEmpty())
    addNote(report, OpenNote::Form::Message, BoxIcon::Information,
            QStringLiteral("%1 was opened as a new word list; %2 was cut to the field's limit.")
                .arg(QFileInfo(path).fileName(), cuts.join(QStringLiteral(" and "))));
  return report;
}

}  // namespace glosswork
