// The open dictionary forms in the editor. File > Export: the document as a
// StarDict dictionary or a dictd database, made in memory from the grid and
// the options as they stand (no build), and written by the reader's writers
// of the open forms. Open of such a dictionary: read by the compiler's
// readers of the forms into a new, unsaved document.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"
#include "editor_texts.h"
#include "engine/diagnostics.h"
#include "engine_link.h"
#include "glosswork_dlg.h"
#include "input/dictionary_source.h"
#include "prompts.h"
#include "reader/open_dictionary_export.h"
#include "reader/open_dictionary_files.h"
#include "word_grid.h"
#include "word_list_model.h"

namespace glosswork {

namespace {

bool hasSuffix(const QString& path, const char* suffix) {
  return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// A cell as the compiler's loader reads it: the line-break escape a LF, the
// blanks at its two ends gone.
std::string cellText(const std::string& cell) {
  std::string text;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += '\n';
      ++i;
    } else {
      text += cell[i];
    }
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

QString nativeList(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& p : paths) shown << QDir::toNativeSeparators(QString::fromStdString(p));
  return shown.join(QStringLiteral(", "));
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

bool CGlossworkDlg::isOpenDictionaryName(const QString& path) {
  return hasSuffix(path, qv::kStardictSuffix) || hasSuffix(path, qv::kDictdSuffix);
}

bool CGlossworkDlg::importDictionary(const QString& path) {
  commitEdits();
  const bool stardict = hasSuffix(path, qv::kStardictSuffix);
  QApplication::setOverrideCursor(Qt::WaitCursor);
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
    readOk = loadRows(rows);
  }
  QApplication::restoreOverrideCursor();
  if (!readOk) return false;

  // A UTF-8 dictionary is a Unicode one; the text of another is taken as the
  // source language's code page holds it.
  Options opened = m_options;
  QStringList cuts;
  opened.unicode = text.utf8 ? 1 : 0;
  const std::string codePage = qv::dictionaryEncoding(false, shownLanguageName().c_str());
  const auto decoded = [&](const std::string& bytes) {
    return text.utf8 ? QString::fromStdString(bytes) : decodeOption(bytes, codePage);
  };
  opened.title =
      cutToLimit(decoded(text.title).simplified(), kTitleLimit, QStringLiteral("the title"), cuts);
  opened.description = cutToLimit(decoded(text.description), kDescriptionLimit,
                                  QStringLiteral("the description"), cuts);
  m_document->setLayoutChanged(false);
  // Not the dictionary's files: a save asks for a word list's name.
  m_document->clearFile(QFileInfo(path).completeBaseName());
  m_options = opened;
  resetProgress();
  showOptions();
  m_grid->focusFirstCell();
  m_document->resetHistory(true);
  // As with a word list, a box only for what the opening changed.
  if (!cuts.isEmpty())
    m_prompts.message(BoxIcon::Information, kCaption,
                      QStringLiteral("%1 was opened as a new word list; %2 was cut to the "
                                     "field's limit.")
                          .arg(QFileInfo(path).fileName(), cuts.join(QStringLiteral(" and "))));
  return true;
}

bool CGlossworkDlg::exportDictionary() {
  commitEdits();
  if (!commitOptions()) return false;
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Export"),
       {kStardictFilter, kDictdFilter},
       QStringLiteral("ifo"),
       m_document->name() == QStringLiteral("none") ? m_options.id : m_document->name()});
  if (path.isEmpty()) return false;
  return exportDictionaryTo(path);
}

bool CGlossworkDlg::exportDictionaryTo(const QString& path) {
  const bool stardict = hasSuffix(path, qv::kStardictSuffix);
  if (!stardict && !hasSuffix(path, qv::kDictdSuffix)) {
    m_prompts.message(BoxIcon::Warning, kCaption,
                      QStringLiteral("Give the dictionary a name ending in .ifo (StarDict) or "
                                     ".index (dictd):\n%1")
                          .arg(QDir::toNativeSeparators(path)));
    return false;
  }
  if (!commitOptions()) return false;
  qv::OpenDictionary dictionary;
  dictionary.title = m_options.title.toStdString();
  dictionary.description = m_options.description.toStdString();
  std::vector<std::string> skipped;
  const std::string codePage = viewCodePage();
  const WordListModel& words = m_grid->words();
  for (int row = 0; row < words.rowCount(); ++row) {
    const std::string word = cellText(words.bytes(row, WordListModel::kWordColumn));
    if (word.empty()) continue;
    qv::DbEntry e;
    e.index = static_cast<uint32_t>(row);
    if (!qv::convertText(word, codePage.c_str(), qv::kUtf8Encoding, e.headword) ||
        !qv::convertText(cellText(words.bytes(row, WordListModel::kDefinitionColumn)),
                         codePage.c_str(), qv::kUtf8Encoding, e.definition)) {
      skipped.push_back("row " + std::to_string(row + 1) + ": text that is no character of " +
                        codePage);
      continue;
    }
    dictionary.entries.push_back(std::move(e));
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string target = QFile::encodeName(path).toStdString();
  qv::WrittenFiles files;
  size_t written = 0;
  if (stardict) {
    const qv::StardictFiles made = qv::stardictFiles(dictionary, &skipped);
    files = qv::writeStardict(target, made, qv::findProgram(qv::kDictzipProgram));
    written = made.words + made.joined;
  } else {
    const qv::DictdFiles made = qv::dictdFiles(dictionary, &skipped);
    files = qv::writeDictd(target, made);
    written = made.entries;
  }
  QApplication::restoreOverrideCursor();
  if (!files.error.empty()) {
    m_prompts.message(BoxIcon::Error, kCaption,
                      QStringLiteral("Could not export the dictionary:\n%1")
                          .arg(QString::fromStdString(files.error)));
    return false;
  }
  QString text =
      QStringLiteral("%1 entries written to %2.").arg(written).arg(nativeList(files.written));
  QStringList details;
  for (const std::string& s : skipped) details << QString::fromStdString(s);
  if (!details.isEmpty())
    text += QStringLiteral("\n%1 left out, which the form cannot hold.").arg(details.size());
  if (!files.removed.empty())
    text += QStringLiteral("\nRemoved as files of an earlier dictionary of the name: %1.")
                .arg(nativeList(files.removed));
  m_prompts.report(BoxIcon::Information, kCaption, text, details.join(u'\n'));
  return true;
}

}  // namespace glosswork
