/*
 * Runs the main window of the dictionary editor: its menus, option fields, word grid and code page
 * choice, all working on one Document. An edit by the author goes to the document as an option
 * step or through the grid's model, while commitOptions reads the controls back into m_options and
 * showOptions writes m_options out to them. A change of the Unicode box or the language is handled
 * in two halves, codePageChangedByAuthor and a queued changeCodePage, which share
 * m_codePageByAuthor. The flags m_showing and m_reverting tell the handlers that the program, not
 * the author, is moving a control. Code that reads, saves or undoes calls commitEdits first, so
 * that text still being typed is counted.
 */
#include "glosswork_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "cell_delegate.h"
#include "editor_texts.h"
#include "engine/settings.h"
#include "engine_link.h"
#include "limited_text_edit.h"
#include "preview_panels.h"
#include "prompts.h"
#include "recent_files.h"
#include "status_line.h"
#include "word_grid.h"

namespace glosswork {

namespace {

// A line edit's limit that lets a longer text set by the program stand:
// typing cannot lengthen it, deleting can shorten it down to the limit.
void setLineLimit(QLineEdit* edit, int limit) {
  // QLineEdit cuts its text when the maximum falls below the text's length, so the maximum is
  // never set under the current size. With a limit of 10 and a text of 14 it becomes 14; once two
  // characters are deleted, the next call makes it 12.
  edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
}

// Cuts at a UTF-8 character boundary.
std::string limitBytes(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // The text is longer than the limit here, so text[end] can be read. A byte of the form 10xxxxxx
  // continues a character, and the cut moves back until it stands before a first byte. With limit
  // 4 and "abc" followed by the two bytes C3 A9, text[4] is A9, so end becomes 3 and "abc" is
  // left.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

// m_engine and m_options are taken from m_document, and members are initialised in the order of
// their declaration, so m_document has to be declared before both. The steps of the body depend on
// each other too: resetOptions sets the row count that initialise uses, buildUi has to come before
// initialise fills the controls, and the preview panels need the finished grid.
CGlossworkDlg::CGlossworkDlg(Prompts& prompts, UrlOpener& opener, QWidget* parent)
    : QMainWindow(parent),
      m_prompts(prompts),
      m_opener(opener),
      m_document(std::make_unique<Document>(prompts)),
      m_engine(m_document->engine()),
      m_options(m_document->editableOptions()),
      m_recent(std::make_unique<RecentFiles>()) {
  connect(m_document.get(), &Document::progressed, this, &CGlossworkDlg::onBuildProgress);
  m_engine.setLockWaitHandler([this](const QString& folder) { return waitForWorkFolder(folder); });
  // The line behind an error box of a build reads "Error", never "Complete".
  m_engine.setBeforeErrorBox([this] {
    // An error box can also come up outside a build; the progress line is left as it is then.
    if (m_building) showBuildFailed();
  });
  resetOptions();
  buildUi();
  initialise();
  buildDesktopHabits();
  m_previewPanels = new PreviewPanels(*this, *m_document, *m_grid);
  attachGridActions();
}

CGlossworkDlg::~CGlossworkDlg() {
  // Its jobs end before anything they read goes.
  delete m_previewPanels;
  // The controls outlive this part of the window and still get their last
  // focus-out (an open cell editor commits): nothing reaches back into it.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
  // The word model, the document and its undo stack are cut off by name, whether or not the search
  // for child objects reaches them.
  QObject::disconnect(&m_grid->words(), nullptr, this, nullptr);
  // Validators, checks and cut notices hold callbacks into this window that are not signal
  // connections, so the disconnects do not reach them. They are taken out while m_grid, which they
  // use, still exists.
  for (QLineEdit* edit : {m_idEdit, m_titleEdit}) edit->setValidator(nullptr);
  for (LimitedTextEdit* edit : {m_abbreviationsEdit, m_descriptionEdit}) {
    edit->setCheck(nullptr, nullptr);
    edit->setCutNotice(nullptr);
  }
  // The controls view the document, which goes with this part of the
  // window: they go first, and their last edits still reach it.
  QObject::disconnect(m_document.get(), nullptr, this, nullptr);
  QObject::disconnect(&m_document->undoStack(), nullptr, this, nullptr);
  // The deletions below raise events of their own, which would otherwise still pass through this
  // window's filter.
  qApp->removeEventFilter(this);
  delete m_status;
  // takeCentralWidget hands its widget over to the caller, so it has to be deleted here. Left to
  // the base class, the controls would go only after the members, m_document among them.
  delete takeCentralWidget();
}

// Converts horizontal dialog units, each a quarter of the font's average character width, into
// pixels. The average is rounded to the nearest pixel by halving last: 52 letters 364 pixels wide
// give 364 / 26 = 14, then (14 + 1) / 2 = 7, so 50 units are 50 * 7 / 4 = 87 pixels.
int CGlossworkDlg::dluX(int units) const {
  const QFontMetrics metrics(font());
  const int average = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
  return units * average / 4;
}

// A vertical dialog unit is an eighth of the font's height: with a height of 16, 14 units are 28
// pixels. Multiplying before dividing keeps the rounding loss below one pixel.
int CGlossworkDlg::dluY(int units) const { return units * QFontMetrics(font()).height() / 8; }

// Builds the menus and the layout first, since the rest connects controls that have to exist by
// then. Signals that only the author's actions raise are used for option steps where Qt offers
// them, so that filling the fields from showOptions records nothing.
void CGlossworkDlg::buildUi() {
  setWindowTitle(QStringLiteral("QV Glossaview Dictionary Maker"));
  setWindowIcon(QIcon(QStringLiteral(":/glosswork.png")));
  buildMenus();

  buildLayout();

  // Every text field takes only what the dictionary's code page can hold;
  // the refusal is told after the field's input handling has returned.
  const auto fits = [this](const QString& text, qsizetype* at) {
    // The encoded bytes are thrown away: encode serves only as the test, and leaves in at the
    // place of the character it could not write.
    std::string bytes;
    return m_grid->words().encode(text, bytes, at);
  };
  for (QLineEdit* edit : {m_idEdit, m_titleEdit}) {
    // The queued call may run after the line edit is gone. The guarded pointer is null then, which
    // counts as text that did not stay, so the message is still told.
    const QPointer<QLineEdit> field(edit);
    edit->setValidator(
        new CodePageValidator(edit, fits, [this, field](const QString& input, qsizetype at) {
          const QString text = missingCharacterText(input, at, m_grid->words().codePage());
          QMetaObject::invokeMethod(
              this,
              [this, field, input, text] {
                // Text that stayed in the field was set by the program.
                if (!field || field->text() != input) tellLater(text);
              },
              Qt::QueuedConnection);
        }));
  }
  const std::pair<LimitedTextEdit*, QString> texts[] = {
      {m_abbreviationsEdit, QStringLiteral("abbreviations")},
      {m_descriptionEdit, QStringLiteral("description")}};
  for (const auto& [edit, name] : texts) {
    edit->setCheck(fits, [this](const QString& input, qsizetype at) {
      tellLater(missingCharacterText(input, at, m_grid->words().codePage()));
    });
    // The limit is read once, when the notice is set; a later change of the field's maximum would
    // not show in the message.
    edit->setCutNotice([this, name = name, limit = edit->maxLength()](qsizetype leftOut) {
      tellLater(QStringLiteral("The %1 holds at most %2 characters: the last %3 characters "
                               "pasted were left out.")
                    .arg(name)
                    .arg(limit)
                    .arg(leftOut));
    });
  }
  connect(m_saveCsvButton, &QPushButton::clicked, this, [this] { saveAsCsv(); });
  connect(m_savePdbButton, &QPushButton::clicked, this, [this] { saveAsPdb(); });
  // Closing goes through closeEvent, so this button asks about unsaved changes as the window's own
  // close button does.
  connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);

  // Pasted line breaks in one-line texts.
  connect(m_idEdit, &QLineEdit::textEdited, this,
          [this] { (void)oneLineText(m_idEdit, QStringLiteral("the ID"), true); });
  // Slots run in the order they were connected. These two stand before the textEdited connections
  // that call setOption, so the document receives the text with its line breaks already replaced.
  connect(m_titleEdit, &QLineEdit::textEdited, this,
          [this] { (void)oneLineText(m_titleEdit, QStringLiteral("the title"), true); });
  connect(
      &m_grid->words(), &WordListModel::lineBreaksReplaced, this,
      [this](int column) {
        if (column == WordListModel::kWordColumn)
          tellLineBreaks(QStringLiteral("a headword"), false);
      },
      Qt::QueuedConnection);
  connect(
      &m_grid->words(), &WordListModel::undecodableEditRefused, this,
      [this](int row) {
        m_prompts.message(
            BoxIcon::Warning, kCaption,
            QStringLiteral("Row %1 holds bytes that %2 cannot show (shown as \uFFFD): an edit "
                           "would change them, so the cell was left as it was. Empty the cell to "
                           "type it anew, or open the list again in its own encoding.")
                .arg(row)
                .arg(QString::fromStdString(m_grid->words().codePage())));
      },
      Qt::QueuedConnection);

  // A change by the author is a step of the document's (the grid's edits go
  // there through the model).
  for (QLineEdit* edit : {m_idEdit, m_titleEdit}) {
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
      // The limit is set anew at every edit, so a text that was loaded over the limit can shrink
      // but not grow back.
      setLineLimit(edit, edit == m_idEdit ? kIdLimit : kTitleLimit);
      m_document->setOption(edit == m_idEdit ? OptionField::Id : OptionField::Title, edit->text());
    });
  }
  // clicked comes from the author's click and not from setChecked, so showOptions can set these
  // boxes without making a step.
  const std::pair<QCheckBox*, OptionField> boxes[] = {{m_largeFontBox, OptionField::LargeFont},
                                                      {m_debugBox, OptionField::DebugMode},
                                                      {m_smallestBox, OptionField::Smallest}};
  for (const auto& [box, field] : boxes)
    connect(box, &QCheckBox::clicked, this,
            [this, field = field](bool checked) { m_document->setOption(field, checked); });
  const std::pair<LimitedTextEdit*, OptionField> textFields[] = {
      {m_abbreviationsEdit, OptionField::Abbreviations},
      {m_descriptionEdit, OptionField::Description}};
  for (const auto& [edit, field] : textFields) {
    connect(edit, &LimitedTextEdit::textChanged, this, [this, edit = edit, field = field] {
      // Unlike textEdited and clicked, textChanged also fires when the program sets the text;
      // without this test showOptions would record its own values as the author's edits.
      if (!m_showing) m_document->setOption(field, edit->toPlainText());
    });
  }
  // Qt emits toggled before clicked, and currentIndexChanged before activated.
  // codePageControlChanged has therefore already queued changeCodePage when
  // codePageChangedByAuthor runs, and the queued call finds the flag that was set in between.
  connect(m_unicodeBox, &QCheckBox::clicked, this, &CGlossworkDlg::codePageChangedByAuthor);
  connect(m_languageBox, &QComboBox::activated, this, &CGlossworkDlg::codePageChangedByAuthor);
  // The grid follows the Unicode box and the language as they are shown.
  connect(m_unicodeBox, &QCheckBox::toggled, this, &CGlossworkDlg::codePageControlChanged);
  connect(m_languageBox, &QComboBox::currentIndexChanged, this,
          &CGlossworkDlg::codePageControlChanged);
}

void CGlossworkDlg::buildMenus() {
  // Desktops without a key scheme of their own bind no key to some of the
  // standard keys: the usual ones then.
  const auto keys = [](QKeySequence::StandardKey key, QKeyCombination fallback) {
    const QKeySequence standard(key);
    return standard.isEmpty() ? QKeySequence(fallback) : standard;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&New"), keys(QKeySequence::New, Qt::CTRL | Qt::Key_N), this,
                  [this] { newDocument(); });
  file->addAction(QStringLiteral("&Open..."), keys(QKeySequence::Open, Qt::CTRL | Qt::Key_O), this,
                  [this] { openWordList(); });
  m_recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
  // The recent files are listed each time the submenu is about to open, so the list need not be
  // kept up to date in between.
  connect(m_recentMenu, &QMenu::aboutToShow, this, &CGlossworkDlg::fillRecentMenu);
  file->addAction(QStringLiteral("&Save"), keys(QKeySequence::Save, Qt::CTRL | Qt::Key_S), this,
                  [this] {
                    commitEdits();
                    (void)save();
                  });
  file->addAction(QStringLiteral("Save &As..."),
                  keys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                  [this] { saveAs(); });
  file->addAction(QStringLiteral("&Export..."), this, [this] { exportDictionary(); });
  file->addSeparator();
  QAction* exit =
      file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);
  // Desktops without a key scheme of their own bind no key to Quit.
  if (exit->shortcut().isEmpty()) exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  QUndoStack& undo = m_document->undoStack();
  QAction* undoAction = edit->addAction(
      QStringLiteral("&Undo"), keys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z), this, [this] {
        // Text in an open cell editor becomes a step first, so that Undo takes back what was just
        // typed and not the step before it.
        commitEdits();
        m_document->undoStack().undo();
      });
  QAction* redoAction = edit->addAction(
      QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this, [this] {
        // An edit committed here is a new step, and pushing a step onto a QUndoStack drops the
        // steps that could still be redone.
        commitEdits();
        m_document->undoStack().redo();
      });
  // The stack signals only changes of its state, so the items have to start out disabled to agree
  // with a stack that has no steps yet.
  undoAction->setEnabled(false);
  redoAction->setEnabled(false);
  connect(&undo, &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
  connect(&undo, &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
  // The step each would take, in the status bar as the item is pointed at.
  connect(&undo, &QUndoStack::undoTextChanged, undoAction,
          [undoAction](const QString& step) { undoAction->setStatusTip(step); });
  connect(&undo, &QUndoStack::redoTextChanged, redoAction,
          [redoAction](const QString& step) { redoAction->setStatusTip(step); });
  edit->addSeparator();
  addClipboardActions(edit);
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Add rows"), this, [this] { addRows(); });
  edit->addAction(QStringLiteral("&Insert row"), this, [this] { insertRow(); });
  edit->addAction(QStringLiteral("&Delete row"), this, [this] { deleteRows(); });
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Go to row..."), QKeySequence(Qt::CTRL | Qt::Key_G), this,
                  [this] { goToRow(); });
  addFindActions(edit);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Contents"), QKeySequence::HelpContents, this,
                  [this] { showHelpContents(); });
  help->addAction(QStringLiteral("&About"), this, [this] { showAbout(); });
}

// Finds a menu item by its exact text, with the & mark and any dots, such as "&Open...". Only the
// items directly in the menu bar's menus are compared, not those inside a submenu; the first match
// wins, and null means there is none, so a caller has to follow any change of an item's text.
QAction* CGlossworkDlg::action(const QString& text) const {
  for (QAction* menu : menuBar()->actions()) {
    if (!menu->menu()) continue;
    for (QAction* item : menu->menu()->actions())
      if (item->text() == text) return item;
  }
  return nullptr;
}

// Fills the language box with the localized name as the text and the English name as the item's
// data. The English name is the key: defaultLanguageIndex and languageIndex search for it, and
// viewCodePage picks the encoding by it.
void CGlossworkDlg::fillLanguageList() {
  struct Language {
    QString localized;
    QString english;
  };
  // Every locale of a language builds the same way (the sort selects the
  // language by its English name): one entry per language, shown by the
  // name of its first locale in the user's language.
  std::vector<Language> languages;
  QSet<QString> seen;
  qv::enumerateLocales([&](const char* hex) {
    // Only the low 16 bits of the hexadecimal identifier name the language: "00010409" becomes
    // 0x0409.
    const uint32_t identifier = std::strtoul(hex, nullptr, 16) & 0xFFFF;
    const QString english = QString::fromStdString(qv::englishLanguageName(identifier));
    // Locales without an English name are left out, and a second locale of a language already
    // listed adds nothing.
    if (english.isEmpty() || seen.contains(english)) return;
    seen.insert(english);
    languages.push_back({QString::fromStdString(qv::localizedLanguageName(identifier)), english});
  });
  std::stable_sort(languages.begin(), languages.end(), [](const Language& a, const Language& b) {
    return QString::localeAwareCompare(a.localized, b.localized) < 0;
  });
  // sourceLanguageIndex counts in this sorted order, which depends on the user's language. The
  // same index can therefore mean another language on another system, while the English name stays
  // the same.
  m_languageBox->clear();
  for (const Language& language : languages)
    m_languageBox->addItem(language.localized, language.english);
}

// Tries the locale's own language, then English, then the first entry, and gives -1 only for an
// empty list. The match is by QLocale's English name, so a language that the list spells
// differently falls through to English.
int CGlossworkDlg::defaultLanguageIndex(const QLocale& locale) const {
  const int own = m_languageBox->findData(QLocale::languageToString(locale.language()));
  if (own >= 0) return own;
  const int english = m_languageBox->findData(QStringLiteral("English"));
  if (english >= 0) return english;
  return m_languageBox->count() > 0 ? 0 : -1;
}

// Gives -1 for an empty name as well as for one the list does not hold; setCurrentIndex takes that
// as no selection.
int CGlossworkDlg::languageIndex(const std::string& english) const {
  if (english.empty()) return -1;
  return m_languageBox->findData(QString::fromStdString(english));
}

// Puts the window into its starting state. The language list has to be filled before the default
// index is looked up, and the options are shown only once the grid has its rows and the model its
// headings.
void CGlossworkDlg::initialise() {
  m_document->clearFile();
  m_progress->setRange(0, kProgressSteps);
  m_progress->setValue(0);
  {
    // The default settings' report (no TEMP) is this window's.
    const EngineRun run(m_engine);
  }
  fillLanguageList();
  // The document gets the English names in the order of the box, so that an index means the same
  // language in both.
  QStringList languages;
  for (int i = 0; i < m_languageBox->count(); ++i)
    languages << m_languageBox->itemData(i).toString();
  m_document->setLanguages(languages);
  m_options.sourceLanguageIndex = defaultLanguageIndex(QLocale::system());
  m_grid->words().setHeaderLabels(QStringLiteral("Word"),
                                  QStringLiteral("Description/Translation"));
  try {
    m_grid->setGridRowCount(m_rowCount);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    return;
  }
  m_grid->autoSize();
  // The factors apply to the sizes autoSize has just set, so it has to run first. Multiplying
  // before dividing keeps the half: a height of 25 becomes 37, where 25 / 2 * 3 would give 36.
  m_grid->setRowHeight(0, m_grid->rowHeight(0) * 3 / 2);
  m_grid->setColumnWidth(0, m_grid->columnWidth(0) * 2);
  m_grid->setColumnWidth(1, m_grid->columnWidth(1) * 3);
  m_grid->setColumnWidth(2, m_grid->columnWidth(2) * 3);
  showOptions();
  m_grid->setHeaderBold(true);
  m_grid->viewport()->update();
  m_grid->focusFirstCell();

  m_idEdit->setToolTip(QStringLiteral("Dictionary ID to display in the Glossaview popup menu"));
  m_descriptionEdit->setToolTip(QStringLiteral(
      "Dictionary description for cataloging purposes. Include here copyright information."));
  m_abbreviationsEdit->setToolTip(QStringLiteral(
      "Text to display in the \"Help | Abbreviations\" dialog window of Glossaview "));
  m_unicodeBox->setToolTip(QStringLiteral("Unicode or UTF8 characters present"));
  m_largeFontBox->setToolTip(
      QStringLiteral("Force Glossaview to display descriptions using large font on a PDA screen"));
  m_debugBox->setToolTip(QStringLiteral("This option is for debugging purposes"));
  m_smallestBox->setToolTip(QStringLiteral(
      "Choose the tokens of every block for the smallest database; the build takes longer"));
  m_titleEdit->setToolTip(QStringLiteral("Dictionary Title for cataloging purposes"));
}

void CGlossworkDlg::reportOutOfMemory() {
  m_prompts.message(BoxIcon::Error, kCaption, QStringLiteral("Out of memory."));
}

void CGlossworkDlg::tellLater(const QString& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        // A message box runs its own event loop, in which further queued calls arrive. Those are
        // dropped, not kept for later, so a burst of refusals shows one box instead of a stack of
        // them.
        if (m_telling) return;
        m_telling = true;
        m_prompts.message(BoxIcon::Warning, kCaption, text);
        m_telling = false;
      },
      Qt::QueuedConnection);
}

void CGlossworkDlg::setFieldText(QLineEdit* edit, const QString& text) {
  // QLineEdit gives out its validator as const, hence the const_cast. Without a validator, or with
  // one of another kind, the cast yields null and only the text is set.
  if (auto* check = qobject_cast<CodePageValidator*>(const_cast<QValidator*>(edit->validator())))
    check->setCurrent(text);
  edit->setText(text);
}

// Text in an open cell editor or in an input method's composition has not yet reached the model or
// the field. Whatever reads, saves, undoes or closes has to call this first, or it works on the
// state before that text.
void CGlossworkDlg::commitEdits() {
  m_grid->commitOpenEditor();
  QGuiApplication::inputMethod()->commit();
}

// The temporary QByteArray behind constData lives until the end of the whole return expression, so
// the pointer is valid for as long as dictionaryEncoding runs.
std::string CGlossworkDlg::viewCodePage() const {
  // The engine's rule, so that the grid shows what Open converted into.
  return qv::dictionaryEncoding(m_unicodeBox->isChecked(),
                                m_languageBox->currentData().toString().toUtf8().constData());
}

// Changes only how the stored bytes are read, not the bytes. The two applied values record the
// controls that go with the model's code page; changeCodePage returns to them when a conversion is
// refused.
void CGlossworkDlg::updateViewCodePage() {
  m_grid->words().setCodePage(viewCodePage());
  m_appliedUnicode = m_unicodeBox->isChecked();
  m_appliedLanguage = m_languageBox->currentIndex();
}

void CGlossworkDlg::codePageControlChanged() {
  // m_reverting covers the moment when changeCodePage sets the controls back; without it, that
  // would queue yet another change.
  if (m_showing || m_reverting) return;  // showOptions applies its own values
  // The question waits until the control's own signal has been handled.
  QTimer::singleShot(0, this, [this] { changeCodePage(); });
}

// A question is needed only if the code page really changes and some cell holds a byte from 128
// up. The scan ends at the first such byte, but a list in plain ASCII is read to its end. The cast
// to unsigned matters: where char is signed, the byte E9 is negative and would never compare as
// 0x80 or more.
bool CGlossworkDlg::needsConversionQuestion() const {
  const WordListModel& words = m_grid->words();
  if (words.codePage() == viewCodePage()) return false;
  // Bytes below 128 read the same in every code page the list can be in.
  for (int row = 0; row < words.rowCount(); ++row)
    for (int column : {WordListModel::kWordColumn, WordListModel::kDefinitionColumn})
      for (char c : words.bytes(row, column))
        if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

void CGlossworkDlg::codePageChangedByAuthor() {
  if (needsConversionQuestion()) {
    // The question comes first; the step follows its answer.
    m_codePageByAuthor = true;
    return;
  }
  // Applying the page at once leaves the queued changeCodePage nothing to do: it finds both pages
  // equal and the flag unset, so no second step is recorded.
  updateViewCodePage();
  takeCodePageControls({});
}

// Brings the model's code page in line with the controls, asking first when the bytes would read
// differently. It returns false only if the author wanted a conversion that some entry does not
// allow; the controls then go back to their last applied values and the list stays as it was. A
// change by the author ends in takeCodePageControls, a change by the program only in the new view.
bool CGlossworkDlg::changeCodePage() {
  WordListModel& words = m_grid->words();
  const std::string from = words.codePage();
  const std::string to = viewCodePage();
  // The flag is cleared on every path, so that a later change by the program is not taken for one
  // by the author.
  const bool byAuthor = std::exchange(m_codePageByAuthor, false);
  // Checked again because this call was queued: commitOptions may have settled the change already,
  // or the entries may have changed since.
  if (!needsConversionQuestion()) {
    updateViewCodePage();
    if (byAuthor) takeCodePageControls({});
    return true;
  }
  const QString fromName = QString::fromStdString(from);
  const QString toName = QString::fromStdString(to);
  const bool convert = m_prompts.askYesNo(
      BoxIcon::Warning, kCaption,
      QStringLiteral("The entries are written in %1. Convert them into %2?\n\n"
                     "Yes: every entry keeps its characters, written in %2.\n"
                     "No: every entry keeps its bytes, which %2 shows as other characters.\n"
                     "The word list is saved in %2 either way.")
          .arg(fromName, toName));
  if (!convert) {
    updateViewCodePage();
    if (byAuthor) takeCodePageControls({});
    return true;
  }
  qv::CodePageText target;
  if (!target.open(to)) {
    updateViewCodePage();
    if (byAuthor) takeCodePageControls({});
    return true;
  }
  // Two slots for each row, found at row * 2 + column, which relies on the two column constants
  // being 0 and 1: the definition of row 3 is in slot 7. All cells are converted here before any
  // is changed, so a refusal has nothing to undo.
  std::vector<std::string> converted(static_cast<size_t>(words.rowCount()) * 2);
  std::vector<int> refused;
  for (int row = 0; row < words.rowCount(); ++row) {
    bool held = true;
    for (int column : {WordListModel::kWordColumn, WordListModel::kDefinitionColumn}) {
      std::u16string text = words.decode(words.bytes(row, column)).toStdU16String();
      std::string& bytes = converted[static_cast<size_t>(row) * 2 + static_cast<size_t>(column)];
      if (!target.encode(text, bytes)) held = false;
    }
    // A row is listed once even if both its cells fail, counted from 1 as the author sees it. The
    // loop goes on after a failure so that the message can name the other rows too.
    if (!held) refused.push_back(row + 1);
  }
  if (!refused.empty()) {
    QStringList rows;
    // At most ten rows are named: with 13 refused, the message lists ten numbers and "and 3 more".
    for (size_t i = 0; i < refused.size() && i < 10; ++i) rows << QString::number(refused[i]);
    if (refused.size() > 10) rows << QStringLiteral("and %1 more").arg(refused.size() - 10);
    m_prompts.message(BoxIcon::Warning, kCaption,
                      QStringLiteral("The entries cannot be converted into %1: rows %2 hold "
                                     "characters that %1 lacks. Nothing was changed.")
                          .arg(toName, rows.join(QStringLiteral(", "))));
    // Back to the encoding the entries are in.
    m_reverting = true;
    m_unicodeBox->setChecked(m_appliedUnicode);
    m_languageBox->setCurrentIndex(m_appliedLanguage);
    m_reverting = false;
    return false;
  }
  std::vector<CellChange> changes;
  for (int row = 0; row < words.rowCount(); ++row)
    for (int column : {WordListModel::kWordColumn, WordListModel::kDefinitionColumn}) {
      std::string& bytes = converted[static_cast<size_t>(row) * 2 + static_cast<size_t>(column)];
      // Cells whose bytes are the same in both pages, such as plain ASCII, are left out, so the
      // step holds only what the conversion really alters.
      if (bytes != words.bytes(row, column))
        changes.push_back({row, column, std::string(words.bytes(row, column)), std::move(bytes)});
    }
  // The swap gives the memory back at once, where clear would keep the vector's capacity while the
  // step is made.
  std::vector<std::string>().swap(converted);
  // The model still holds the old bytes at this point; the new ones travel in the changes handed
  // to takeCodePageControls.
  words.setCodePage(to);
  updateViewCodePage();
  // The conversion and the controls that asked for it: one step.
  takeCodePageControls(std::move(changes));
  return true;
}

// Returns every option to its default except the language, which stays as chosen, and asks for
// three rows; the grid follows only when it is next resized.
void CGlossworkDlg::resetOptions() {
  const int index = m_options.sourceLanguageIndex;
  m_options = Options{};
  m_options.sourceLanguageIndex = index;
  m_rowCount = 3;
}

// Measures the text in UTF-16 units, so a character outside the basic plane counts as two. On
// failure the author is told and the field gets the focus, and the caller should stop.
bool CGlossworkDlg::withinLimit(QWidget* field, const QString& text, int limit) {
  if (text.size() <= limit) return true;
  m_prompts.message(BoxIcon::Warning, kCaption,
                    QStringLiteral("Please enter no more than %1 characters.").arg(limit));
  focusField(field);
  return false;
}

// Returns the field's text with its line breaks turned into spaces, and corrects the field as
// well. setText does not emit textEdited, so the handler that calls this is not entered again. A
// caller inside a widget's signal passes later as true.
QString CGlossworkDlg::oneLineText(QLineEdit* edit, const QString& field, bool later) {
  QString text = edit->text();
  if (!text.contains(u'\n') && !text.contains(u'\r')) return text;
  // The header line is one line: a pasted line break would end it.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  // Pairs have already become one space each, so only single breaks are left: "a\r\nb\nc" ends as
  // "a b c". Taken in another order, a pair would leave two spaces.
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  // setText moves the cursor to the end, so the old place is put back, held within a text that may
  // now be shorter: with the cursor at 6 in "ab\r\ncd", five characters remain and it goes to 5.
  const int cursor = edit->cursorPosition();
  edit->setText(text);
  edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
  tellLineBreaks(field, later);
  return text;
}

void CGlossworkDlg::tellLineBreaks(const QString& field, bool later) {
  const QString text =
      QStringLiteral("A line break cannot stand in %1: it was replaced by a space.").arg(field);
  // From inside a widget's own signal the box waits for the handler to end.
  if (later)
    QTimer::singleShot(0, this,
                       [this, text] { m_prompts.message(BoxIcon::Information, kCaption, text); });
  else
    m_prompts.message(BoxIcon::Information, kCaption, text);
}

// Takes the controls' values into m_options and returns false at the first text over its limit.
// The options read before that one keep their new values, so after false m_options may be partly
// updated.
bool CGlossworkDlg::commitOptions() {
  commitEdits();
  // A code page change whose question has not come up yet comes first.
  if (!m_showing && m_grid->words().codePage() != viewCodePage()) (void)changeCodePage();
  // The boxes are read only after changeCodePage, since a refused conversion sets the Unicode box
  // and the language back.
  m_options.debugMode = m_debugBox->isChecked() ? 1 : 0;
  m_options.smallest = m_smallestBox->isChecked() ? 1 : 0;
  m_options.largeFont = m_largeFontBox->isChecked() ? 1 : 0;
  m_options.unicode = m_unicodeBox->isChecked() ? 1 : 0;
  m_options.id = oneLineText(m_idEdit, QStringLiteral("the ID"), false);
  if (!withinLimit(m_idEdit, m_options.id, kIdLimit)) return false;
  m_options.title = oneLineText(m_titleEdit, QStringLiteral("the title"), false);
  if (!withinLimit(m_titleEdit, m_options.title, kTitleLimit)) return false;
  m_options.abbreviations = m_abbreviationsEdit->toPlainText();
  if (!withinLimit(m_abbreviationsEdit, m_options.abbreviations, kAbbreviationsLimit)) return false;
  m_options.description = m_descriptionEdit->toPlainText();
  if (!withinLimit(m_descriptionEdit, m_options.description, kDescriptionLimit)) return false;
  m_options.info = m_infoLabel->text();
  m_options.sourceLanguageIndex = m_languageBox->currentIndex();
  return true;
}

// Writes m_options into the controls. While m_showing is set, the handlers neither record steps
// nor queue a code page change.
void CGlossworkDlg::showOptions() {
  m_showing = true;
  m_debugBox->setChecked(m_options.debugMode != 0);
  m_smallestBox->setChecked(m_options.smallest != 0);
  m_largeFontBox->setChecked(m_options.largeFont != 0);
  m_unicodeBox->setChecked(m_options.unicode != 0);
  // The maximum has to be raised before the text is set, because QLineEdit cuts a longer text to
  // its maximum.
  m_idEdit->setMaxLength(std::max(kIdLimit, static_cast<int>(m_options.id.size())));
  setFieldText(m_idEdit, m_options.id);
  m_titleEdit->setMaxLength(std::max(kTitleLimit, static_cast<int>(m_options.title.size())));
  setFieldText(m_titleEdit, m_options.title);
  // setPlainText resets the cursor and the field's own undo history, so a text that is already
  // right is left alone.
  if (m_abbreviationsEdit->toPlainText() != m_options.abbreviations)
    m_abbreviationsEdit->setPlainText(m_options.abbreviations);
  if (m_descriptionEdit->toPlainText() != m_options.description)
    m_descriptionEdit->setPlainText(m_options.description);
  m_infoLabel->setText(m_options.info);
  m_languageBox->setCurrentIndex(m_options.sourceLanguageIndex);
  m_showing = false;
  // The code page signals were ignored above, so the page is applied here, without a question: the
  // entries keep their bytes.
  updateViewCodePage();
}

bool CGlossworkDlg::resizeGrid() {
  bool resized = true;
  try {
    m_grid->setGridRowCount(m_rowCount);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    resized = false;
  }
  // Read back on both paths: after a failure m_rowCount is what the grid really holds, not what
  // was asked for.
  m_rowCount = m_grid->gridRowCount();
  return resized;
}

bool CGlossworkDlg::applyRowCount() {
  if (!resizeGrid()) return false;
  renumberRows();
  return true;
}

// The cells are cleared only after the resize has succeeded; when memory runs out, their contents
// stay.
bool CGlossworkDlg::clearRows() {
  if (!resizeGrid()) return false;
  m_grid->clearCells();
  renumberRows();
  return true;
}

void CGlossworkDlg::renumberRows() {
  m_rowCount = m_grid->gridRowCount();
  m_grid->fitRowNumbers();
  m_grid->viewport()->update();
}

void CGlossworkDlg::resetProgress() {
  m_progress->setValue(0);
  m_options.info.clear();
  m_infoLabel->setToolTip(QString());
}

// The language last taken into the options, which may differ from the one in the box until
// commitOptions runs; shownLanguageName reads the box itself.
std::string CGlossworkDlg::englishLanguageName() const {
  return languageNameAt(m_options.sourceLanguageIndex);
}

std::string CGlossworkDlg::shownLanguageName() const {
  return languageNameAt(m_languageBox->currentIndex());
}

// An index outside the list, such as the -1 of no selection, gives an empty name. The limit counts
// UTF-8 bytes, and a longer name is cut between characters.
std::string CGlossworkDlg::languageNameAt(int index) const {
  if (index < 0 || index >= m_languageBox->count()) return {};
  return limitBytes(m_languageBox->itemData(index).toString().toUtf8().toStdString(),
                    kLanguageNameLimit);
}

// True means the caller may go on and drop the current list. Choosing to save passes on the result
// of save, so a save that reports false also stops the caller.
bool CGlossworkDlg::settleUnsavedChanges() {
  if (!isModified()) return true;
  switch (m_prompts.askSaveChanges(kCaption,
                                   QStringLiteral("The word list has changes that are not saved.\n"
                                                  "Do you want to save them?"))) {
    case SaveChoice::Save: return save();
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
  }
  // An answer outside the three choices counts as Cancel, which keeps the changes.
  return false;
}

void CGlossworkDlg::closeEvent(QCloseEvent* event) {
  // Committed before the question, so that a cell still being edited counts as an unsaved change.
  commitEdits();
  if (settleUnsavedChanges())
    event->accept();
  else
    event->ignore();
}

// Encodes an option in the word list's code page. On false the author has been told which
// character does not fit, and bytes must not be used.
bool CGlossworkDlg::encodeOption(const QString& text, std::string& bytes) {
  qsizetype at = 0;
  if (m_grid->words().encode(text, bytes, &at)) return true;
  m_prompts.message(BoxIcon::Warning, kCaption,
                    missingCharacterText(text, at, m_grid->words().codePage()));
  return false;
}

}  // namespace glosswork
