// CGlossworkDlg: the editor's main window. The grid of the word list, the
// dictionary options, the progress bar with its info line, the buttons and
// the menus; the commands that do not touch word-list files live here too.
//
// The option values (flags, texts, the source-language index) are what
// saving and building use; the controls only show them. commitOptions takes
// the controls into the values, showOptions puts the values into the
// controls.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document.h"
#include "engine_link.h"
#include "input/header_line.h"  // EditorOptions
#include "qv_file_dialog.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QMimeData;
class QLocale;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace glosswork {

class LimitedTextEdit;
class RecentFiles;
class FindBar;
class PreviewPanels;
class StatusLine;
class Prompts;
class UrlOpener;
class WordGrid;

class CGlossworkDlg : public QMainWindow {
  Q_OBJECT

 signals:
  // Every progress step of a build, as the engine sends it.
  void buildProgressed(int step);

 public:
  static constexpr int kIdLimit = 6;
  static constexpr int kTitleLimit = kOptionTitleLimit;
  static constexpr int kAbbreviationsLimit = 4096;
  static constexpr int kDescriptionLimit = kOptionDescriptionLimit;
  static constexpr int kProgressSteps = qv::progressNumber(qv::Progress::Complete);
  // The English language name is handed on in a 64-byte setting.
  static constexpr int kLanguageNameLimit = 63;

  CGlossworkDlg(Prompts& prompts, UrlOpener& opener, QWidget* parent = nullptr);
  ~CGlossworkDlg() override;

  // The option values, the document's.
  using Options = DocumentOptions;
  const Options& options() const { return m_options; }
  // For a document that brings its own values (an opened word list).
  void setOptions(const Options& options) { m_options = options; }

  // The document this window shows.
  Document& document() { return *m_document; }
  const QString& documentName() const { return m_document->name(); }
  // A file dialog's name (the document's own by default) and folder, in
  // the folder of the document's file.
  QString offeredName(const QString& name) const {
    return besideFile(m_document->filePath(), name);
  }
  QString offeredName() const { return offeredName(documentName()); }
  QString listFolder() const { return offeredName(QString()); }
  // The window's row count (header row included), which applyRowCount and
  // clearRows give the grid.
  int rowCount() const { return m_rowCount; }
  void setRowCount(int rows) { m_rowCount = rows; }
  bool isModified() const { return m_document->isModified(); }

  // Controls to option values. At the first value over its limit: the
  // validation message, the focus on that field, false; the later values are
  // not taken, and the caller must stop.
  [[nodiscard]] bool commitOptions();
  void showOptions();
  void resetOptions();
  // The grid gets the window's row count; false after an out-of-memory
  // report.
  bool applyRowCount();
  bool clearRows();
  void renumberRows();
  void resetProgress();
  // The English name of the selected source language, at most 63 bytes.
  std::string englishLanguageName() const;
  // The same for the language the box shows, committed or not: what Open
  // converts and decodes with.
  std::string shownLanguageName() const;
  // The entry of the user's language (locale) when it is in the list, else
  // English's.
  int defaultLanguageIndex(const QLocale& locale) const;
  // The entry of an English language name; -1 when the list lacks it.
  int languageIndex(const std::string& english) const;
  // The code page the grid shows its bytes in, from the Unicode box and the
  // source language as the controls show them.
  std::string viewCodePage() const;

  // Commands.
  void newDocument();
  // File > Open: asks for a word list (or a dictionary to import) and opens it.
  void openWordList();
  // Opens the word list at path, as Open does after its dialog (also the
  // word list named on the command line). encoding names the list's
  // encoding when it is not the dictionary's (empty: the dictionary's, or
  // what a byte-order mark names). Such a list is converted into the
  // dictionary's encoding by the engine's conversion, as the compiler's
  // builds convert it, and counts as changed; a character the dictionary's
  // encoding lacks refuses it. False when it was not opened; the grid, the
  // options and the document name then stay as they were.
  bool openWordListFile(const QString& path, const QString& encoding = QString());
  // File > Save As: a CSV word list or, for any other extension, a database.
  void saveAs();
  // Save as PDB: asks for the database's name and builds it.
  void saveAsPdb();
  // File > Export: the document, as the grid and the options hold it, as a
  // StarDict dictionary (NAME.ifo) or a dictd database (NAME.index), by the
  // name given; the To form without the dialog. True when written.
  bool exportDictionary();
  bool exportDictionaryTo(const QString& path);
  // Open of a StarDict dictionary (NAME.ifo) or a dictd database
  // (NAME.index), as openWordListFile opens it: the entries, the title and
  // the description as a new, unsaved document. False when it was not read;
  // the window then stays as it was.
  bool importDictionary(const QString& path);
  static bool isOpenDictionaryName(const QString& path) {
    return Document::isOpenDictionaryName(path);
  }
  // Builds the database at path from the grid and the options. True when
  // every step went through and the info line shows "Complete".
  bool buildFromEditor(const QString& path);
  // A progress step of the engine (1 to 23), inside the engine's call.
  void onBuildProgress(int step);
  // The opened word list had a line whose third fields were folded into its
  // definition: saving it under its own name asks first.
  bool layoutChanged() const { return m_document->layoutChanged(); }
  // Save as CSV: asks for a name, writes the word list; true when written.
  bool saveAsCsv();
  // The word list with its settings header line at path, through a
  // temporary file; true when written. Rows with both cells empty leave the
  // grid.
  using ListForm = glosswork::ListForm;
  bool writeWordList(const QString& path, ListForm form = ListForm::Csv);
  // The form the document came in (Open) or was last saved in.
  ListForm documentForm() const { return m_document->form(); }
  // Save: the document in its own form, under a name asked for (the
  // extension typed decides, as in Save As).
  bool saveDocument();
  // File > Save: the document to its file in its own form; without a file,
  // as saveDocument.
  bool save();
  // Opens a word list from Open Recent or a drop: the unsaved-changes
  // question first, then as openWordListFile.
  bool openFromOutside(const QString& path);
  // Edit > Go to row: asks for a row and makes its first cell current.
  void goToRow();
  // Makes grid row row (1 for the first entry) current and shows it.
  void selectRow(int row);
  // What a report's row link does: the row selected on the next turn of the
  // event loop, after the box and whatever command showed it.
  std::function<void(int row)> rowChooser();
  // The grid's tools (grid_tools.cpp), each one undo step. The block is the
  // rows and columns the selected cells span (the current cell without a
  // selection); Paste puts the clipboard's block at the current cell.
  void copyCells();
  void cutCells();
  void pasteCells();
  // Delete: the selected cells emptied.
  void clearSelectedCells();
  void sortByHeadword();
  // Find (Ctrl+F), Replace (Ctrl+H) and F3 / Shift+F3 act through the bar,
  // made (hidden, in a dock under the grid) at its first use.
  FindBar* findBar();
  // The recent files this window lists and adds to: in memory until the
  // program names its settings file.
  RecentFiles& recentFiles() { return *m_recent; }
  void setRecentFilesSettings(const QString& settingsFile);
  // The word list as writeWordList writes it, after commitOptions; false
  // when the options or a question stopped it. lineRows, when given, gets
  // the grid row of each line after the settings header line, numbered as
  // the grid shows it once the empty rows have left.
  [[nodiscard]] bool composeWordList(std::string& text, std::vector<int>* lineRows = nullptr,
                                     ListForm form = ListForm::Csv);
  // The first half of composeWordList: the options as the list carries
  // them, after the questions; false when one stopped it.
  [[nodiscard]] bool prepareWordList(qv::EditorOptions& header, ListForm form);
  // The second half: the list's bytes once the questions are answered.
  [[nodiscard]] bool composeAsked(std::string& text, std::vector<int>* lineRows, ListForm form);
  // composeWordList's lineRows.
  std::vector<int> listLineRows() const;
  void addRows();
  void insertRow();
  void deleteRows();
  void showHelpContents();
  // Opens a local file in the desktop's browser; reports a failure.
  bool openInBrowser(const QString& path);
  void showAbout();

  // Where the manual is looked for, in order; empty gives the defaults: the
  // program's folder, the installed documentation, the current folder.
  void setManualFolders(const QStringList& folders) { m_manualFolders = folders; }
  QStringList manualFolders() const;

  // Unsaved changes: asks Save / Discard / Cancel. True when the caller may
  // go on (saved, discarded, or nothing to save).
  bool settleUnsavedChanges();
  // What is still being typed becomes part of the document: the open cell
  // editor's text goes into its cell, text an input method holds into its
  // field. First at every command that saves, builds, replaces or closes.
  void commitEdits();

  // Controls, for the tests and the screenshot.
  WordGrid* grid() const { return m_grid; }
  QLineEdit* idEdit() const { return m_idEdit; }
  QLineEdit* titleEdit() const { return m_titleEdit; }
  QCheckBox* unicodeBox() const { return m_unicodeBox; }
  QCheckBox* largeFontBox() const { return m_largeFontBox; }
  QCheckBox* debugBox() const { return m_debugBox; }
  QCheckBox* smallestBox() const { return m_smallestBox; }
  QComboBox* languageBox() const { return m_languageBox; }
  LimitedTextEdit* abbreviationsEdit() const { return m_abbreviationsEdit; }
  LimitedTextEdit* descriptionEdit() const { return m_descriptionEdit; }
  QProgressBar* progressBar() const { return m_progress; }
  QLabel* infoLabel() const { return m_infoLabel; }
  QPushButton* saveCsvButton() const { return m_saveCsvButton; }
  QPushButton* savePdbButton() const { return m_savePdbButton; }
  QPushButton* exitButton() const { return m_exitButton; }
  QAction* action(const QString& text) const;

  // Dialog units of the window's font in pixels.
  int dluX(int units) const;
  int dluY(int units) const;

  // The window's panels (window_layout.cpp). The grid is the central widget;
  // everything else sits in dock panels the author can hide, move and float.
  // addPanel docks content in area under a unique object name and lists the
  // panel in the View menu; it returns the dock.
  QDockWidget* addPanel(QWidget* content, const QString& title, const QString& objectName,
                        Qt::DockWidgetArea area);
  // The options, the two texts, the progress and the buttons.
  QDockWidget* optionsPanel() const { return m_optionsPanel; }
  QMenu* viewMenu() const { return m_viewMenu; }
  // The problems panel and the handheld preview.
  PreviewPanels* previewPanels() const { return m_previewPanels; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  void buildMenus();
  // The undo, recent files, status bar and drop handling around the Part's
  // window.
  void buildDesktopHabits();
  // Cut, Copy, Paste and Clear cells after Redo; Find, Replace and Sort by
  // headword at the end of the Edit menu; the Find bar in its dock.
  void addClipboardActions(QMenu* edit);
  void addFindActions(QMenu* edit);
  // The clipboard's keys reach the grid (and only the grid) once it is made.
  void attachGridActions();
  void fillRecentMenu();
  void updateTitle();
  // A change of the document's options shown in the controls (an undo or a
  // redo).
  void showOption(OptionField field);
  // The Unicode box and the language as shown become the document's (one
  // step) once the code page question has been settled.
  // conversion: the cells the conversion changed, in the same step.
  void takeCodePageControls(std::vector<CellChange> conversion);
  // The Unicode box or the language changed by the author.
  void codePageChangedByAuthor();
  // A code page change with entries beyond ASCII: the conversion question.
  bool needsConversionQuestion() const;
  // The word list named by a drag, empty when it names none.
  static QString droppedWordList(const QMimeData* data);
  // window_layout.cpp: creates the controls, lays them out in the grid's
  // centre and the options panel, adds the View menu and sizes the window.
  void buildLayout();
  QWidget* buildOptionsGroup(QWidget* parent);
  QWidget* buildProgressAndButtons(QWidget* parent);
  // The panel's rows run down a side dock and across a top or bottom one.
  void orientOptionsPanel(Qt::DockWidgetArea area);
  void setLayoutTabOrder();
  void applyStartSize();
  // The status bar's height, 0 before it is made.
  int statusBarHeight() const;
  // The focus on a field of a panel, the panel shown (the author may have
  // hidden it) and the field scrolled into view.
  void focusField(QWidget* field);
  void fillLanguageList();
  std::string languageNameAt(int index) const;
  void initialise();
  void updateViewCodePage();
  void codePageControlChanged();
  // The Unicode box or the language changed the code page of a grid with
  // text: asks whether to convert the entries or keep their bytes. False
  // when the conversion was refused and the controls went back.
  bool changeCodePage();
  void reportOutOfMemory();
  // Gives the grid m_rowCount rows and takes back what it holds; false after
  // the out-of-memory report.
  [[nodiscard]] bool resizeGrid();
  // False after the warning, with the field focused, when text is over limit.
  [[nodiscard]] bool withinLimit(QWidget* field, const QString& text, int limit);
  bool encodeOption(const QString& text, std::string& bytes);
  // The edit's text with every line break a space, put back into the edit
  // and told (later: after the signal being handled); field names it.
  QString oneLineText(QLineEdit* edit, const QString& field, bool later);
  void tellLineBreaks(const QString& field, bool later);
  bool confirmOverwrite(const QString& path);
  bool saveCsvTo(const QString& path, ListForm form = ListForm::Csv);
  // The window after the document's Open: the rows, the options and the
  // focus shown, then the report's boxes.
  void showOpenReport(const QString& path, const OpenReport& report);
  void dropEmptyRows();
  void finishBuild(bool complete);
  // The build's body; temporaries gets the temporary files as they are made.
  bool runBuild(const QString& path, std::vector<std::string>& temporaries);
  // Memory ran out in the build: its temporaries go, the grid stays.
  void tellBuildOutOfMemory(const QString& path, std::vector<std::string>& temporaries);
  // The steps of the build's body, each false after its report.
  struct BuildFiles;
  bool writeBuildFiles(const std::string& folder, const std::string& list,
                       std::vector<std::string>& temporaries, BuildFiles& files);
  bool setBuildPaths(const QString& path, const BuildFiles& files);
  // The options into the settings, as qvmakerc takes them from the saved
  // list (a TAB list: from its command line).
  bool applyBuildOptions(bool tab);
  bool runBuildSteps(bool tab, const std::vector<int>& lineRows, uint32_t firstRowLine);
  // The build from the grid's rows in memory, without the list's file;
  // nullopt when the list must go through its file (debug mode).
  std::optional<bool> runMemoryBuild(const QString& path, const qv::EditorOptions& header);
  // The bar empty and the info line blank.
  void clearProgress();
  // "Error" on the info line and an empty bar, from now to the build's end.
  void showBuildFailed();
  // While another build holds the working folder; false when cancelled.
  bool waitForWorkFolder(const QString& folder);
  void endWait();
  // A message about input refused or cut inside a field's own input
  // handling: shown on the next turn of the event loop, one at a time.
  void tellLater(const QString& text);
  // The field's text set by the program.
  void setFieldText(QLineEdit* edit, const QString& text);
  void tellBuildChanges(const QString& path, const std::vector<int>& lineRows,
                        uint32_t firstRowLine);

  Prompts& m_prompts;
  UrlOpener& m_opener;
  std::unique_ptr<Document> m_document;
  // The engine's reports of this window's runs, the document's link.
  EngineLink& m_engine;
  Options& m_options;
  std::unique_ptr<RecentFiles> m_recent;
  StatusLine* m_status = nullptr;
  // The problems panel and the handheld preview (preview_panels.cpp).
  PreviewPanels* m_previewPanels = nullptr;
  QMenu* m_recentMenu = nullptr;
  FindBar* m_findBar = nullptr;
  QList<QAction*> m_gridActions;

  int m_rowCount = 3;
  bool m_showing = false;
  // The author changed the code page controls; the step waits for the
  // conversion question.
  bool m_codePageByAuthor = false;
  // The controls the grid's code page was last taken from.
  bool m_appliedUnicode = false;
  int m_appliedLanguage = -1;
  bool m_reverting = false;
  bool m_telling = false;
  bool m_building = false;
  bool m_buildFailed = false;
  bool m_waiting = false;
  int m_lastStep = 0;
  QStringList m_manualFolders;

  WordGrid* m_grid = nullptr;
  QLineEdit* m_idEdit = nullptr;
  QLineEdit* m_titleEdit = nullptr;
  QCheckBox* m_unicodeBox = nullptr;
  QCheckBox* m_largeFontBox = nullptr;
  QCheckBox* m_debugBox = nullptr;
  QCheckBox* m_smallestBox = nullptr;
  QComboBox* m_languageBox = nullptr;
  LimitedTextEdit* m_abbreviationsEdit = nullptr;
  LimitedTextEdit* m_descriptionEdit = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_infoLabel = nullptr;
  QPushButton* m_saveCsvButton = nullptr;
  QPushButton* m_savePdbButton = nullptr;
  QPushButton* m_exitButton = nullptr;
  QMenu* m_viewMenu = nullptr;
  QDockWidget* m_optionsPanel = nullptr;
  QScrollArea* m_panelScroll = nullptr;
  QBoxLayout* m_panelFields = nullptr;
  QBoxLayout* m_panelFooter = nullptr;
};

}  // namespace glosswork
