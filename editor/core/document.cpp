/*
 * Holds the word list's edits, its changed state and its saving. An author's change becomes a
 * command on the undo stack, whose redo and undo reach back into the model or applyOption; loading
 * rows and setting options as a whole go past the stack. The changed state joins the stack's clean
 * state with a flag for changes that have no step, and updateModified announces it only when the
 * result differs. Saving composes the whole text in memory, writes it, and only then tidies the
 * rows and marks the document clean.
 */
#include "document.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoCommand>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/files.h"
#include "base/text_encoding.h"
#include "cell_delegate.h"
#include "input/header_line.h"
#include "input/list_rows.h"
#include "undo_commands.h"

namespace glosswork {

namespace {

// LF to CR LF, as the settings header reader expects the editor's texts.
QString withCrLf(QString text) {
  // Carriage returns go first, so that a text already holding CR LF does not end up with CR CR LF.
  text.remove(u'\r');
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

// Cuts at a UTF-8 character boundary.
std::string limitBytes(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped. If it continues a character, the cut moves back to
  // that character's first byte: with a limit of 63 and a two-byte character at offsets 62 and 63,
  // 62 bytes remain.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

constexpr size_t kLanguageNameLimit = 63;

}  // namespace

Document::Document(Prompts& prompts, QObject* parent)
    : QObject(parent),
      m_words(std::make_unique<WordListModel>()),
      m_engine(prompts, [this](int step) { emit progressed(step); }) {
  // Edits made through the model come back to setCell, so a cell typed in the grid becomes an undo
  // step like any other change.
  m_words->setEditHandler(
      [this](int row, int column, std::string bytes) { setCell(row, column, std::move(bytes)); });
  connect(&m_undo, &QUndoStack::cleanChanged, this, &Document::updateModified);
  connect(&m_undo, &QUndoStack::indexChanged, this, &Document::updateModified);
  // Edits append their bytes; the old ones are dropped once they outweigh
  // the list, at the next turn of the event loop, where no one holds a view
  // of a cell.
  connect(
      &m_undo, &QUndoStack::indexChanged, m_words.get(), [this] { m_words->compact(); },
      Qt::QueuedConnection);
}

Document::~Document() {
  // The steps reach the model: they go first.
  m_undo.clear();
  // The handler captures this document, so the model lets go of it before the members are
  // destroyed.
  m_words->setEditHandler(nullptr);
}

void Document::setFile(const QString& path, ListForm form) {
  m_path = path;
  // Only the last suffix is dropped: "words.en.csv" gives "words.en".
  m_name = QFileInfo(path).completeBaseName();
  m_form = form;
  emit fileChanged();
}

void Document::clearFile(const QString& name) {
  m_path.clear();
  m_name = name;
  m_form = ListForm::Csv;
  m_layoutChanged = false;
  emit fileChanged();
}

// No step and no optionChanged: the caller has to bring the view up to date itself. Only the
// model's code page follows.
void Document::setOptions(const Options& options) {
  m_options = options;
  m_words->setCodePage(codePage());
}

QVariant Document::option(OptionField field) const {
  switch (field) {
    case OptionField::DebugMode: return m_options.debugMode != 0;
    case OptionField::Smallest: return m_options.smallest != 0;
    case OptionField::LargeFont: return m_options.largeFont != 0;
    case OptionField::Unicode: return m_options.unicode != 0;
    case OptionField::Id: return m_options.id;
    case OptionField::Title: return m_options.title;
    case OptionField::Abbreviations: return m_options.abbreviations;
    case OptionField::Description: return m_options.description;
    case OptionField::SourceLanguage: return m_options.sourceLanguageIndex;
  }
  return {};
}

void Document::setOption(OptionField field, const QVariant& value) {
  const QVariant before = option(field);
  // A control that merely reports the value already held, as after an undo has been shown in it,
  // adds no step.
  if (before == value) return;
  push(new OptionCommand(*this, field, before, value));
}

void Document::applyOption(OptionField field, const QVariant& value) {
  switch (field) {
    case OptionField::DebugMode: m_options.debugMode = value.toBool() ? 1 : 0; break;
    case OptionField::Smallest: m_options.smallest = value.toBool() ? 1 : 0; break;
    case OptionField::LargeFont: m_options.largeFont = value.toBool() ? 1 : 0; break;
    case OptionField::Unicode: m_options.unicode = value.toBool() ? 1 : 0; break;
    case OptionField::Id: m_options.id = value.toString(); break;
    case OptionField::Title: m_options.title = value.toString(); break;
    case OptionField::Abbreviations: m_options.abbreviations = value.toString(); break;
    case OptionField::Description: m_options.description = value.toString(); break;
    case OptionField::SourceLanguage: m_options.sourceLanguageIndex = value.toInt(); break;
  }
  // The rows' bytes are read in the encoding the options give.
  if (field == OptionField::Unicode || field == OptionField::SourceLanguage)
    m_words->setCodePage(codePage());
  // Sent after the model has its new code page, so a listener that reads cells gets them decoded
  // by the new options.
  emit optionChanged(field);
}

std::string Document::languageName() const {
  const int index = m_options.sourceLanguageIndex;
  // The index is -1 while no language is chosen, which gives an empty name.
  if (index < 0 || index >= m_languages.size()) return {};
  return limitBytes(m_languages[index].toStdString(), kLanguageNameLimit);
}

// Worked out from the options at each call. The model keeps its own copy, so whatever changes the
// Unicode option or the language must also call setCodePage.
std::string Document::codePage() const {
  return qv::dictionaryEncoding(m_options.unicode != 0, languageName().c_str());
}

void Document::updateModified() {
  const bool modified = isModified();
  if (modified == m_lastModified) return;
  m_lastModified = modified;
  emit modifiedChanged(modified);
}

void Document::setModified(bool modified) {
  if (modified) {
    // The flag is independent of the stack: undoing every step does not clear it, only
    // setModified(false) does.
    m_changedWithoutStep = true;
  } else {
    m_changedWithoutStep = false;
    m_undo.setClean();
  }
  // Needed when the stack was already clean: setClean then signals nothing, and a change of the
  // flag alone would go untold.
  updateModified();
}

void Document::resetHistory(bool modified) {
  // Clearing leaves the stack clean, so from here the flag alone decides the changed state.
  m_undo.clear();
  setModified(modified);
}

void Document::push(QUndoCommand* command) {
  // A macro's first redo runs at endStep, after the last push.
  const bool wasPushing = std::exchange(m_pushing, true);
  // The stack owns the command from here on, runs its redo inside this call and may delete it
  // after merging it into the step before, so the pointer must not be used afterwards. While the
  // redo runs, m_pushing keeps tellStep silent.
  m_undo.push(command);
  m_pushing = wasPushing;
}

void Document::setCell(int row, int column, std::string bytes) {
  if (row < 0 || row >= m_words->rowCount() || column < 0 || column >= WordListModel::kColumnCount)
    return;
  std::vector<CellChange> change(1);
  change[0] = {row, column, std::string(m_words->bytes(row, column)), std::move(bytes)};
  // An edit that ends with the same bytes adds no step, since changeCells leaves out cells that do
  // not change.
  changeCells(tr("Edit a cell"), std::move(change));
}

bool Document::changeCells(const QString& text, std::vector<CellChange> changes) {
  auto command = std::make_unique<CellChangesCommand>(*this, text, std::move(changes));
  // A command with nothing to do is freed here and never reaches the stack, so it cannot cut off
  // the steps that could still be redone.
  if (command->empty()) return false;
  push(command.release());
  return true;
}

bool Document::clearCells(const QString& text, const std::vector<std::pair<int, int>>& cells) {
  std::vector<CellChange> changes;
  for (const auto& [row, column] : cells) {
    // Positions outside the list are skipped, and the remaining cells are still cleared in one
    // step.
    if (row < 0 || row >= m_words->rowCount() || column < 0 ||
        column >= WordListModel::kColumnCount)
      continue;
    const std::string_view bytes = m_words->bytes(row, column);
    if (!bytes.empty()) changes.push_back({row, column, std::string(bytes), std::string()});
  }
  return changeCells(text, std::move(changes));
}

void Document::insertRows(int row, int count, const QString& text) {
  if (count < 1 || row < 0 || row > m_words->rowCount()) return;
  // Numbers the new rows as they will stand: row 2 and count 3 give 2, 3 and 4. A row equal to the
  // row count appends.
  std::vector<int> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<size_t>(i)] = row + i;
  push(new InsertRowsCommand(*this, text, std::move(rows), {}));
}

void Document::removeRows(std::vector<int> rows, const QString& text) {
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [this](int row) { return row < 0 || row >= m_words->rowCount(); }),
             rows.end());
  if (rows.empty()) return;
  push(new RemoveRowsCommand(*this, text, std::move(rows)));
}

int Document::dropEmptyRows() {
  std::vector<int> rows;
  // Empty means no bytes at all: a row with a single space in a cell stays.
  for (int row = 0; row < m_words->rowCount(); ++row)
    if (m_words->bytes(row, WordListModel::kWordColumn).empty() &&
        m_words->bytes(row, WordListModel::kDefinitionColumn).empty())
      rows.push_back(row);
  if (rows.empty()) return 0;
  const bool wasClean = m_undo.isClean();
  // Counted before the vector is moved into the command.
  const int count = static_cast<int>(rows.size());
  push(new RemoveRowsCommand(*this, tr("Remove empty rows"), std::move(rows)));
  // The push made the stack unclean, so the state after the removal becomes the clean one. Undoing
  // the removal then shows the document as changed.
  if (wasClean) m_undo.setClean();
  return count;
}

void Document::loadRows(std::vector<std::pair<std::string, std::string>>& rows) {
  // Steps name cells by row number and carry the old bytes, so none may outlive the rows they were
  // made for. The flag for changes without a step is left alone; resetHistory sets it.
  m_undo.clear();
  // Moved in at once: a signal for each cell costs more than the reading.
  m_words->setRows(rows);
}

int Document::entryCount() const {
  int entries = 0;
  for (int row = 0; row < m_words->rowCount(); ++row)
    entries += !m_words->bytes(row, WordListModel::kWordColumn).empty();
  return entries;
}

bool Document::composeWordList(ListForm form, std::string& text, std::vector<int>* lineRows,
                               QString* error) const {
  qv::EditorOptions header;
  // The options are encoded for the tab form as well, although it carries no header, so an option
  // outside the code page stops that form too.
  if (!headerOptions(header, error)) return false;
  text = form == ListForm::Csv ? qv::formatSettingsHeader(header) : std::string();
  // Made at its size (quotes counted as if every field had them) rather
  // than grown by copying.
  size_t size = text.size();
  for (int row = 0; row < m_words->rowCount(); ++row)
    size += m_words->bytes(row, WordListModel::kWordColumn).size() +
            m_words->bytes(row, WordListModel::kDefinitionColumn).size() + 7;
  text.reserve(size);
  if (lineRows) lineRows->clear();
  int emptyRows = 0;  // before this one, which dropEmptyRows removes
  for (int row = 0; row < m_words->rowCount(); ++row) {
    const std::string_view word = m_words->bytes(row, WordListModel::kWordColumn);
    const std::string_view definition = m_words->bytes(row, WordListModel::kDefinitionColumn);
    if (word.empty()) {
      // A row with only a definition gets no line but still counts, since dropEmptyRows keeps it.
      // If row 2 is empty, row 3 has only a definition and rows 1 and 4 have headwords, lineRows
      // gets 1 and 3.
      emptyRows += definition.empty();
      continue;
    }
    if (lineRows) lineRows->push_back(row + 1 - emptyRows);
    qv::appendListLine(text, form == ListForm::Tab ? qv::ListForm::Tab : qv::ListForm::Csv, word,
                       definition);
  }
  return true;
}

bool Document::headerOptions(qv::EditorOptions& header, QString* error) const {
  const auto encode = [&](const QString& value, std::string& bytes) {
    // Receives the place of the first character that cannot be encoded, which the message then
    // names.
    qsizetype at = 0;
    if (m_words->encode(value, bytes, &at)) return true;
    if (error) *error = missingCharacterText(value, at, m_words->codePage());
    return false;
  };
  // Starts from defaults. After a failure the header may be partly filled and must not be used.
  header = qv::EditorOptions{};
  if (!encode(m_options.id, header.id) || !encode(m_options.title, header.title) ||
      !encode(withCrLf(m_options.description), header.description) ||
      !encode(withCrLf(m_options.abbreviations), header.abbreviations))
    return false;
  header.unicode = m_options.unicode;
  header.largeFont = m_options.largeFont;
  header.debugMode = m_options.debugMode;
  header.compression = m_options.smallest;
  header.language = languageName();
  return true;
}

bool Document::writeFile(const QString& path, const std::string& text, QString* error) const {
  // As the database is written: a new file beside the old one, renamed over
  // it once complete; a link is written through; a FIFO, a device or a
  // folder at the path is never replaced.
  const std::string target = QFile::encodeName(path).toStdString();
  // Cleared so that a reason reported below cannot be left over from an earlier call.
  errno = 0;
  const qv::ReplaceResult result = qv::replaceFile(target, {text});
  if (result == qv::ReplaceResult::Done) return true;
  if (error)
    *error = result == qv::ReplaceResult::NotARegularFile
                 ? QStringLiteral(
                       "It is not a regular file (a FIFO, a device or a folder stands there).")
                 : QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool Document::save(const QString& path, ListForm form, QString* error) {
  std::string text;
  // A text that cannot be encoded fails before the file is touched, and a failed write leaves the
  // rows, the history and the changed state as they were. The empty rows leave only after the
  // write, and markSaved comes last so that their removal belongs to the saved state.
  if (!composeWordList(form, text, nullptr, error) || !writeFile(path, text, error)) return false;
  dropEmptyRows();
  markSaved(path, form);
  return true;
}

// Only records the state and does not look at the disk, so the caller must already have written
// the file.
void Document::markSaved(const QString& path, ListForm form) {
  setFile(path, form);
  setModified(false);
}

}  // namespace glosswork
