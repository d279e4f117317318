// Document: the word list the editor works on, apart from any window. It
// holds the rows' bytes (the model the grid shows), the file it came from
// and its form, the dictionary's options, the undo history and the engine
// link of its runs. Every change by the author is an undo step on its
// stack; the changed state is the stack's clean state (or a change that
// has no step, such as a list converted on Open).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QVariant>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_link.h"
#include "input/header_line.h"  // EditorOptions
#include "prompts.h"            // BoxIcon
#include "word_list_model.h"

class QUndoCommand;

namespace glosswork {

class Prompts;

// The forms a word list is written in: CSV with its settings header line,
// or tab-separated (the compiler's TAB form, which carries no settings).
enum class ListForm { Csv, Tab };

// The dictionary's option values, as saving and building use them.
struct DocumentOptions {
  int debugMode = 0;
  int smallest = 0;  // the best compression level
  int largeFont = 0;
  int unicode = 0;
  QString id = QStringLiteral("none");
  QString title = QStringLiteral("Dictionary");
  QString abbreviations;  // line breaks as LF
  QString description;
  QString info;
  int sourceLanguageIndex = -1;
};

// The most characters of the title and the description.
inline constexpr int kOptionTitleLimit = 32;
inline constexpr int kOptionDescriptionLimit = 200;

// One box of what Open tells the author, as the window shows it: a message,
// a report with its full list behind a button, or a report whose rows are
// links to the grid's rows.
struct OpenNote {
  enum class Form { Message, Report, RowReport };
  Form form = Form::Message;
  BoxIcon icon = BoxIcon::Warning;
  QString caption;
  QString text;
  QString details;
};

// What an Open did. Not opened: the rows, the options and the file stay as
// they were (the engine's errors have gone to the prompts as they came).
struct OpenReport {
  bool opened = false;
  bool wordList = false;        // a word list (a recent file), not an imported dictionary
  std::vector<OpenNote> notes;  // in order
};

// Bytes of a text in codePage as text, line breaks as LF; as UTF-8 when the
// code page cannot be read.
QString decodeText(const std::string& bytes, const std::string& codePage);

// The options an author changes, each an undo step of its own.
enum class OptionField {
  DebugMode,
  Smallest,
  LargeFont,
  Unicode,
  Id,
  Title,
  Abbreviations,
  Description,
  SourceLanguage,
};

// One cell's bytes before and after a change; row and column are the
// model's (row 0 is the first entry, column 0 the headword).
struct CellChange {
  int row = 0;
  int column = 0;
  std::string before;
  std::string after;
};

class Document : public QObject {
  Q_OBJECT

 public:
  using Options = DocumentOptions;

  // Reports of the engine's runs go to prompts.
  explicit Document(Prompts& prompts, QObject* parent = nullptr);
  ~Document() override;

  WordListModel& words() { return *m_words; }
  const WordListModel& words() const { return *m_words; }
  QUndoStack& undoStack() { return m_undo; }
  EngineLink& engine() { return m_engine; }

  // The file: its path (empty for a new list), the name the Part's texts
  // use (the base name, "none" without a file) and its form.
  const QString& filePath() const { return m_path; }
  const QString& name() const { return m_name; }
  ListForm form() const { return m_form; }
  void setFile(const QString& path, ListForm form);
  // No file; name is what a save offers (an import's own name).
  void clearFile(const QString& name = QStringLiteral("none"));
  // The opened list had its layout changed on Open (folded fields).
  bool layoutChanged() const { return m_layoutChanged; }
  void setLayoutChanged(bool changed) { m_layoutChanged = changed; }

  const Options& options() const { return m_options; }
  // The values themselves, set by the program (opening, resetting, taking
  // the controls in): no undo step.
  Options& editableOptions() { return m_options; }
  void setOptions(const Options& options);
  QVariant option(OptionField field) const;
  // The author's change of one option: one undo step; typing on in the same
  // text field joins the step.
  void setOption(OptionField field, const QVariant& value);

  // The English names of the source languages, as sourceLanguageIndex
  // counts them.
  void setLanguages(const QStringList& englishNames) { m_languages = englishNames; }
  // The selected language's English name, at most 63 bytes.
  std::string languageName() const;
  // The dictionary's encoding by the options: what the rows' bytes are in.
  std::string codePage() const;

  bool isModified() const { return m_changedWithoutStep || !m_undo.isClean(); }
  // False: the document as it stands is the file's (the stack's clean
  // state); true: changed until the next save.
  void setModified(bool modified);
  // A new or opened list: no history, changed or not.
  void resetHistory(bool modified);

  // Undo steps. push hands a command to the stack (which applies it); a
  // series of pushes between beginStep and endStep is one step.
  void push(QUndoCommand* command);
  void beginStep(const QString& text) { m_undo.beginMacro(text); }
  void endStep() { m_undo.endMacro(); }
  // One cell's bytes (an edit in the grid).
  void setCell(int row, int column, std::string bytes);
  // A set of cells in one step; the cells whose bytes stay are left out,
  // and nothing is pushed when none changes. The changes' before is not
  // read (the cells hold it). False when nothing changed.
  bool changeCells(const QString& text, std::vector<CellChange> changes);
  // Empty cells, as (row, column) pairs.
  bool clearCells(const QString& text, const std::vector<std::pair<int, int>>& cells);
  // count empty rows before row (0 .. row count); throws std::bad_alloc
  // before anything changes.
  void insertRows(int row, int count, const QString& text);
  void appendRows(int count) { insertRows(words().rowCount(), count, tr("Add rows")); }
  // Rows, in any order; ignored when empty.
  void removeRows(std::vector<int> rows, const QString& text);
  // The rows whose two cells are empty leave, as one step that does not
  // change the changed state. Returns how many.
  int dropEmptyRows();

  // Rows from a file, no undo step: the history starts again.
  void loadRows(std::vector<std::pair<std::string, std::string>>& rows);
  // Rows with a headword.
  int entryCount() const;

  // Open (document_open.cpp): the word list at path, CSV or TAB by its
  // content, or a StarDict dictionary (NAME.ifo) or dictd database
  // (NAME.index) by its name, imported as a new, unsaved list. encoding
  // names the list's encoding when it is not the dictionary's (empty: the
  // dictionary's, or what a byte-order mark names); such a list is
  // converted as the compiler's builds convert it and counts as changed.
  // shownLanguage is the English name of the language the author sees
  // chosen: the list opens under it unless it names an installed one of its
  // own. The opened list's rows, options, file and form become the
  // document's, with a new history.
  OpenReport open(const QString& path, const QString& encoding, const std::string& shownLanguage);
  static bool isOpenDictionaryName(const QString& path);
  // The entry of an English language name; -1 when the list lacks it.
  int languageIndex(const std::string& english) const;

  // The word list as it is written: CSV with its settings header line, or
  // TAB. False, with error set, when an option does not fit the code page.
  // lineRows, when given, gets the row (1 for the first entry, numbered as
  // after dropEmptyRows) of each entry line.
  bool composeWordList(ListForm form, std::string& text, std::vector<int>* lineRows,
                       QString* error) const;
  // The options as the list's settings header line carries them (the texts
  // in the code page, line breaks CR LF); false, with error set, as above.
  bool headerOptions(qv::EditorOptions& header, QString* error) const;
  // text to path as a new file renamed over the old one; false with the
  // reason.
  bool writeFile(const QString& path, const std::string& text, QString* error) const;
  // Compose, write, drop the empty rows; the document is then that file,
  // unchanged.
  bool save(const QString& path, ListForm form, QString* error);
  void markSaved(const QString& path, ListForm form);

  // Where an undone or redone step changed the rows (stepApplied); a step
  // being pushed is where the author already is, and tells nothing.
  void tellStep(int row, int column) {
    if (!m_pushing) emit stepApplied(row, column);
  }

  // An option's value set by a step (its redo or undo); the signal tells
  // the view.
  void applyOption(OptionField field, const QVariant& value);

 signals:
  void modifiedChanged(bool modified);
  void fileChanged();
  void optionChanged(glosswork::OptionField field);
  // An undo or a redo changed these model cells (row, column; -1 column:
  // whole rows).
  void stepApplied(int row, int column);
  // A progress step of the engine (1 to 23), inside the engine's call.
  void progressed(int step);

 private:
  void updateModified();
  // document_open.cpp.
  struct OpenedList;
  bool readOpenedList(const QByteArray& nativePath, const QByteArray& listEncoding,
                      OpenedList& list);
  Options openedOptions(const OpenedList& list) const;
  void takeOpened(const QString& path, const OpenedList& list, bool layoutChanged, ListForm form);
  bool openTabForm(const QString& path, OpenedList& list, OpenReport& report);
  bool openCsvForm(const QString& path, OpenedList& list, OpenReport& report);
  // Moves bytes into the rows.
  bool loadTabList(std::string& bytes, const QString& path, OpenReport& report);
  bool loadConverted(const char* text, size_t size, int entries, OpenReport& report);
  bool takeRows(std::vector<std::pair<std::string, std::string>>& rows, OpenReport& report);
  void tellOpenChanges(const QString& path, OpenReport& report);
  void tellIfEmpty(const QString& path, OpenReport& report) const;
  OpenReport importDictionary(const QString& path, const std::string& shownLanguage);

  std::unique_ptr<WordListModel> m_words;
  QUndoStack m_undo;
  EngineLink m_engine;
  QString m_path;
  QString m_name = QStringLiteral("none");
  ListForm m_form = ListForm::Csv;
  bool m_layoutChanged = false;
  Options m_options;
  QStringList m_languages;
  bool m_changedWithoutStep = false;
  bool m_lastModified = false;
  bool m_pushing = false;
};

}  // namespace glosswork

Q_DECLARE_METATYPE(glosswork::OptionField)
