// File > Export: the document as a StarDict dictionary or a dictd database,
// made in memory from the grid and the options as they stand (no build), and
// written by the reader's writers of the open forms. (Open of such a
// dictionary is the document's: document_open.cpp.)
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "editor_texts.h"
#include "glosswork_dlg.h"
#include "prompts.h"
#include "reader/open_dictionary_export.h"
#include "reader/open_dictionary_files.h"
#include "word_grid.h"
#include "word_list_model.h"

namespace glosswork {

namespace {

// The suffix is matched in any case, so ".IFO" counts as ".ifo".
bool hasSuffix(const QString& path, const char* suffix) {
  return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// A cell as the compiler's loader reads it: the line-break escape a LF, the
// blanks at its two ends gone.
std::string cellText(std::string_view cell) {
  std::string text;
  for (size_t i = 0; i < cell.size(); ++i) {
    // The escape is the two characters backslash and "n"; a backslash at the very end of the cell
    // is kept as text. Blanks before a break are dropped here, but those after it stay: "a",
    // blank, escape, blank, "b" becomes "a", LF, blank, "b".
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += '\n';
      ++i;
    } else {
      text += cell[i];
    }
  }
  const size_t first = text.find_first_not_of(' ');
  // A cell of blanks alone becomes empty, which the export takes as a row without a headword.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

QString nativeList(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& p : paths) shown << QDir::toNativeSeparators(QString::fromStdString(p));
  return shown.join(QStringLiteral(", "));
}

}  // namespace

// Pending edits and options are committed before the file dialog, because the offered name may
// come from the options: a document named "none" is offered under its id. Refused options or an
// empty path end the command with false and no further message from here.
bool CGlossworkDlg::exportDictionary() {
  commitEdits();
  if (!commitOptions()) return false;
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Export"),
       {kStardictFilter, kDictdFilter},
       QStringLiteral("ifo"),
       offeredName(m_document->name() == QStringLiteral("none") ? m_options.id
                                                                : m_document->name())});
  if (path.isEmpty()) return false;
  return exportDictionaryTo(path);
}

// The suffix of the path alone chooses the form, and any other suffix is turned down before
// anything is read. True means that the files were written, even if some rows had to be left out.
bool CGlossworkDlg::exportDictionaryTo(const QString& path) {
  const bool stardict = hasSuffix(path, qv::kStardictSuffix);
  if (!stardict && !hasSuffix(path, qv::kDictdSuffix)) {
    m_prompts.message(BoxIcon::Warning, kCaption,
                      QStringLiteral("Give the dictionary a name ending in .ifo (StarDict) or "
                                     ".index (dictd):\n%1")
                          .arg(QDir::toNativeSeparators(path)));
    return false;
  }
  // Committed here too, so that a call with a ready path, not coming through exportDictionary(),
  // also exports the current title and description.
  if (!commitOptions()) return false;
  qv::OpenDictionary dictionary;
  dictionary.title = m_options.title.toStdString();
  dictionary.description = m_options.description.toStdString();
  std::vector<std::string> skipped;
  const std::string codePage = viewCodePage();
  const WordListModel& words = m_grid->words();
  for (int row = 0; row < words.rowCount(); ++row) {
    const std::string word = cellText(words.bytes(row, WordListModel::kWordColumn));
    // Rows without a headword are passed over silently and do not appear in the report's count.
    if (word.empty()) continue;
    qv::DbEntry e;
    // The index is the grid row, not the place in entries, so it has gaps where rows were passed
    // over: with row 1 blank, the entries carry 0 and 2.
    e.index = static_cast<uint32_t>(row);
    // The cells are in the view's code page, while the entries are built in UTF-8. If either cell
    // fails to convert, the whole row is left out and listed by its number counted from 1.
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
    // The list of skipped rows is handed on, so that whatever this step adds to it appears in the
    // same report as the rows that failed to convert.
    const qv::StardictFiles made = qv::stardictFiles(dictionary, &skipped);
    files = qv::writeStardict(target, made, qv::findProgram(qv::kDictzipProgram));
    written = made.words + made.joined;
  } else {
    const qv::DictdFiles made = qv::dictdFiles(dictionary, &skipped);
    files = qv::writeDictd(target, made);
    written = made.entries;
  }
  // The wait cursor is taken off before either box opens, so that it does not stay over a box
  // waiting for an answer.
  QApplication::restoreOverrideCursor();
  if (!files.error.empty()) {
    m_prompts.message(BoxIcon::Error, kCaption,
                      QStringLiteral("Could not export the dictionary:\n%1")
                          .arg(QString::fromStdString(files.error)));
    return false;
  }
  // The file names are filled in last, so a "%1" within a name is not mistaken for a place to
  // fill. The later sentences are completed separately and then appended for the same reason.
  QString text =
      QStringLiteral("%1 entries written to %2.").arg(written).arg(nativeList(files.written));
  QStringList details;
  for (const std::string& s : skipped) details << QString::fromStdString(s);
  if (!details.isEmpty())
    text += QStringLiteral("\n%1 left out, which the form cannot hold.").arg(details.size());
  if (!files.removed.empty())
    text += QStringLiteral("\nRemoved as files of an earlier dictionary of the name: %1.")
                .arg(nativeList(files.removed));
  // The text gives only the number of rows left out; the reason for each goes into the details,
  // one to a line.
  m_prompts.report(BoxIcon::Information, kCaption, text, details.join(u'\n'));
  return true;
}

}  // namespace glosswork
