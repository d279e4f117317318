// The main window: start state, options, the grid commands, closing, help
// and about, all answered by scripted prompts.
#include "glosswork_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "about_box.h"
#include "editor_config.h"
#include "limited_text_edit.h"
#include "link_label.h"
#include "qt_prompts.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::BoxIcon;
using glosswork::CGlossworkDlg;
using glosswork::SaveChoice;
using glosswork::WordGrid;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

// The same five letters in two encodings: one byte each in windows-1251 here, two bytes each in
// UTF-8 in kArbuz. Bytes of one read in the code page of the other come out as different text,
// which is what the code page test relies on.
const std::string kArbuz1251 = "\xE0\xF0\xE1\xF3\xE7";
const QString kArbuz = QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7");

// A window with its prompts and opener; the grid gets rows "w1".."wN" with
// definitions "d1".."dN" when asked.
struct Fixture {
  // The window works with these two objects for as long as it lives, so they are declared before
  // it. Members are destroyed in reverse order, so the window goes first and never outlives its
  // prompts or opener.
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  // With 0 entries the window keeps its own start state. Otherwise the cells are filled with
  // setCellBytes, which leaves the document unmodified, so a test that needs a change makes one
  // itself, with setCellText for example.
  explicit Fixture(int entries = 0) {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    if (entries > 0) {
      // The row count includes the header, hence the one added: 5 entries ask for 6 grid rows, the
      // header at 0 and the entries at 1 to 5. The count takes effect with applyRowCount, so that
      // call must come before the cells are filled.
      window->setRowCount(entries + 1);
      window->applyRowCount();
      for (int row = 1; row <= entries; ++row) {
        grid()->setCellBytes(row, WordGrid::kWordColumn, "w" + std::to_string(row));
        grid()->setCellBytes(row, WordGrid::kDefinitionColumn, "d" + std::to_string(row));
      }
    }
  }
  WordGrid* grid() const { return window->grid(); }
  // The headwords from top to bottom. The loop starts at 1 to pass over the header row, so a grid
  // with nothing but its header gives an empty list.
  QStringList words() const {
    QStringList out;
    for (int row = 1; row < grid()->gridRowCount(); ++row)
      out << grid()->cellText(row, WordGrid::kWordColumn);
    return out;
  }
  // Takes grid coordinates, where row 0 is the header and column 0 the row number, and turns them
  // into model ones: grid cell (1, 2) is index (0, 1). The flags decide whether the cell replaces
  // the selection (ClearAndSelect) or joins it (Select).
  void selectCell(int gridRow, int gridColumn, QItemSelectionModel::SelectionFlags how) {
    const QModelIndex cell = grid()->words().index(gridRow - 1, gridColumn - 1);
    grid()->selectionModel()->setCurrentIndex(cell, how);
  }
  // Makes the cell current and opens its editor; null when none opened.
  QLineEdit* editCell(int row, int column) {
    // Unlike selectCell, this takes model coordinates, counted from 0: editCell(1, 1) opens the
    // cell that cellText calls (2, 2). The view makes its editor a child of the viewport, which is
    // why the search starts there.
    const QModelIndex cell = grid()->words().index(row, column);
    grid()->setCurrentIndex(cell);
    grid()->edit(cell);
    return grid()->viewport()->findChild<QLineEdit*>();
  }
};

// Both ends are included, and a last below the first gives an empty list. The row that deletes
// every entry depends on that: it compares with numbers(1, 0).
QStringList numbers(int first, int last) {
  QStringList out;
  for (int i = first; i <= last; ++i) out << QString::number(i);
  return out;
}

// Column 0 of the grid is the number shown beside the row, so this reads the labels as the author
// sees them. Comparing with numbers(1, n) shows that they run on without a gap after rows were
// added or removed.
QStringList rowNumbers(const WordGrid* grid) {
  QStringList out;
  for (int row = 1; row < grid->gridRowCount(); ++row) out << grid->cellText(row, 0);
  return out;
}

// A key press with text beyond ASCII, which QTest::keyClicks cannot send.
void typeText(QWidget* widget, const QString& text) {
  // sendEvent delivers the press at once, so the widget's whole input handling is over when this
  // returns. The tests that check when a refusal box appears depend on that.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
}

// A file that cannot be opened gives a marker text instead of empty bytes, so that a missing file
// is not mistaken for an empty one and shows up by name in a failed comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

}  // namespace

// Each slot builds its own window, so no state passes from one to the next and they can run alone
// or in any order. A slot ending in _data supplies the rows for the slot of the same name. Answers
// to prompts are queued before the command that asks for them, because the command runs through to
// its end without waiting for a person.
class GlossworkDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // The state before anyone touches the window. Later tests build on these values: three grid rows
  // with the header, the ID and document name "none", the title "Dictionary", and no modified
  // mark.
  void startsWithTheHeaderAndTwoEmptyRows() {
    Fixture f;
    CGlossworkDlg& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("QV Glossaview Dictionary Maker"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.documentName(), QStringLiteral("none"));
    QCOMPARE(f.grid()->gridRowCount(), 3);
    QCOMPARE(w.rowCount(), 3);
    QCOMPARE(f.grid()->cellText(0, 1), QStringLiteral("Word"));
    QCOMPARE(f.grid()->cellText(0, 2), QStringLiteral("Description/Translation"));
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 2));
    for (int row = 1; row <= 2; ++row)
      for (int column = 1; column <= 2; ++column)
        QVERIFY(f.grid()->cellText(row, column).isEmpty());
    QVERIFY(f.grid()->headerBold());
    QCOMPARE(f.grid()->words().headerData(0, Qt::Vertical, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(f.grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    QCOMPARE(w.idEdit()->text(), QStringLiteral("none"));
    QCOMPARE(w.titleEdit()->text(), QStringLiteral("Dictionary"));
    QVERIFY(!w.unicodeBox()->isChecked() && !w.largeFontBox()->isChecked() &&
            !w.debugBox()->isChecked());
    QVERIFY(w.abbreviationsEdit()->toPlainText().isEmpty());
    QVERIFY(w.descriptionEdit()->toPlainText().isEmpty());
    QCOMPARE(w.progressBar()->minimum(), 0);
    QCOMPARE(w.progressBar()->maximum(), 22);
    QCOMPARE(w.progressBar()->value(), 0);
    QVERIFY(w.infoLabel()->text().isEmpty());
    QCOMPARE(w.infoLabel()->alignment(), Qt::AlignCenter);
    QVERIFY(!w.isModified());
    QVERIFY(f.prompts.shown.empty());

    // The user's language, else English; each entry with its English name,
    // in alphabetical order.
    QComboBox* languages = w.languageBox();
    QVERIFY(languages->count() > 10);
    // The default depends on the language of the machine that runs the test, so the expected index
    // is asked of the window and not written down as a fixed language.
    QCOMPARE(languages->currentIndex(), w.defaultLanguageIndex(QLocale::system()));
    QCOMPARE(w.options().sourceLanguageIndex, languages->currentIndex());
    for (int i = 1; i < languages->count(); ++i)
      QVERIFY2(QString::localeAwareCompare(languages->itemText(i - 1), languages->itemText(i)) <= 0,
               qPrintable(languages->itemText(i)));
    // Each entry carries its English name as item data, and findData gives -1 for a name that is
    // not there. Other tests pick a language by this name because its place in the sorted list is
    // not fixed.
    QVERIFY(languages->findData(QStringLiteral("Russian")) >= 0);
    QCOMPARE(QString::fromStdString(w.englishLanguageName()), languages->currentData().toString());

    QCOMPARE(w.saveCsvButton()->text(), QStringLiteral("Save as CSV"));
    QCOMPARE(w.savePdbButton()->text(), QStringLiteral("Save as PDB"));
    QCOMPARE(w.exitButton()->text(), QStringLiteral("Exit"));
    QStringList menus;
    // Flattens the menu bar into one list: a menu's title, then its items, with "-" for a
    // separator. Only one level is walked, so Open Recent appears as an item and what its submenu
    // holds is not compared. Adding, moving or renaming an item means changing the list below as
    // well.
    for (QAction* menu : w.menuBar()->actions()) {
      menus << menu->text();
      for (QAction* item : menu->menu()->actions())
        menus << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    QCOMPARE(menus, QStringList({"&File",
                                 "&New",
                                 "&Open...",
                                 "Open &Recent",
                                 "&Save",
                                 "Save &As...",
                                 "&Export...",
                                 "-",
                                 "E&xit",
                                 "&Edit",
                                 "&Undo",
                                 "&Redo",
                                 "-",
                                 "Cu&t",
                                 "&Copy",
                                 "&Paste",
                                 "Cl&ear cells",
                                 "-",
                                 "&Add rows",
                                 "&Insert row",
                                 "&Delete row",
                                 "-",
                                 "&Go to row...",
                                 "-",
                                 "&Find...",
                                 "Find &Next",
                                 "Find Pre&vious",
                                 "Rep&lace...",
                                 "-",
                                 "&Sort by headword",
                                 "&View",
                                 "Options and build",
                                 "Problems",
                                 "Handheld preview",
                                 "&Help",
                                 "&Contents",
                                 "&About"}));
  }

  // The four limits come back in aValueOverItsLimitStopsTheCommit, which expects 6, 32, 4096 and
  // 200 in the commit's message. A limit changed in one place has to be changed in both.
  void fieldsHaveTheirLimitsAndTooltips() {
    Fixture f;
    CGlossworkDlg& w = *f.window;
    QCOMPARE(w.idEdit()->maxLength(), 6);
    QCOMPARE(w.titleEdit()->maxLength(), 32);
    QCOMPARE(w.abbreviationsEdit()->maxLength(), 4096);
    QCOMPARE(w.descriptionEdit()->maxLength(), 200);
    QCOMPARE(w.idEdit()->toolTip(),
             QStringLiteral("Dictionary ID to display in the Glossaview popup menu"));
    QCOMPARE(w.titleEdit()->toolTip(), QStringLiteral("Dictionary Title for cataloging purposes"));
    QCOMPARE(w.descriptionEdit()->toolTip(),
             QStringLiteral("Dictionary description for cataloging purposes. Include here "
                            "copyright information."));
    QCOMPARE(w.abbreviationsEdit()->toolTip(),
             QStringLiteral(
                 "Text to display in the \"Help | Abbreviations\" dialog window of Glossaview "));
    QCOMPARE(w.unicodeBox()->toolTip(), QStringLiteral("Unicode or UTF8 characters present"));
    QCOMPARE(w.largeFontBox()->toolTip(),
             QStringLiteral("Force Glossaview to display descriptions using large font on a PDA "
                            "screen"));
    QCOMPARE(w.debugBox()->toolTip(), QStringLiteral("This option is for debugging purposes"));
  }

  void multiLineFieldsRefuseInputPastTheirLimit() {
    Fixture f;
    glosswork::LimitedTextEdit* description = f.window->descriptionEdit();
    // 198 of the 200 characters are used, so there is room for two: of "abcd" the "ab" goes in and
    // the "cd" is dropped.
    description->setPlainText(QString(198, u'x'));
    // setPlainText leaves the cursor at the start. Without this move the typed letters would go in
    // front of the x's and the comparison would fail.
    description->moveCursor(QTextCursor::End);
    QTest::keyClicks(description, QStringLiteral("abcd"));
    QCOMPARE(description->toPlainText(), QString(198, u'x') + QStringLiteral("ab"));
    // A line break counts as a character too. The field is full at 200, so Return must not add a
    // 201st.
    QTest::keyClick(description, Qt::Key_Return);
    QCOMPARE(description->toPlainText().size(), 200);
    // Replacing a selection counts only what stays.
    description->selectAll();
    QTest::keyClicks(description, QStringLiteral("new"));
    QCOMPARE(description->toPlainText(), QStringLiteral("new"));
    // Pasting takes what fits.
    glosswork::LimitedTextEdit* abbreviations = f.window->abbreviationsEdit();
    // 4090 characters leave room for 6 of the 4096. Of the ten digits on the clipboard "123456"
    // goes in and "7890" is left out.
    abbreviations->setPlainText(QString(4090, u'y'));
    abbreviations->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("1234567890"));
    abbreviations->paste();
    QCOMPARE(abbreviations->toPlainText(), QString(4090, u'y') + QStringLiteral("123456"));
  }

  void windowFontHasTheLetterW() {
    Fixture f;
    const QFont font = f.window->font();
    // A QFont is only a request for a font. QRawFont gives the physical font Qt chose for it, so
    // the checks below fail when that font is not usable or has no glyph for the letter, even if
    // the family name looks right.
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY2(raw.isValid(), qPrintable(QFontInfo(font).family()));
    QVERIFY2(raw.supportsCharacter(u'W'), qPrintable(raw.familyName()));
    QVERIFY(QFontMetrics(font).horizontalAdvance(u'W') > 0);
  }

  void commitAndShowOptionsExchangeEveryValue() {
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.debugBox()->setChecked(true);
    w.unicodeBox()->setChecked(true);
    w.idEdit()->setText(QStringLiteral("EngDic"));
    w.titleEdit()->setText(QStringLiteral("Title"));
    w.abbreviationsEdit()->setPlainText(QStringLiteral("a\nb"));
    w.descriptionEdit()->setPlainText(QStringLiteral("desc"));
    // The language is found by its English name, and the index is kept to compare with what the
    // commit stores.
    const int russian = w.languageBox()->findData(QStringLiteral("Russian"));
    w.languageBox()->setCurrentIndex(russian);
    // commitOptions carries the fields into options() and returns true when all of them were
    // taken. The check boxes arrive as the integers 0 and 1, and the line break in the
    // abbreviations stays a real line break at this stage.
    QVERIFY(w.commitOptions());
    const CGlossworkDlg::Options& o = w.options();
    QCOMPARE(o.debugMode, 1);
    QCOMPARE(o.largeFont, 0);
    QCOMPARE(o.unicode, 1);
    QCOMPARE(o.id, QStringLiteral("EngDic"));
    QCOMPARE(o.title, QStringLiteral("Title"));
    QCOMPARE(o.abbreviations, QStringLiteral("a\nb"));
    QCOMPARE(o.description, QStringLiteral("desc"));
    QCOMPARE(o.sourceLanguageIndex, russian);
    QCOMPARE(w.englishLanguageName(), std::string("Russian"));

    // Only four members are set; the rest keep the defaults of Options. Showing them must
    // therefore also undo what was entered above: the title goes back to "Dictionary", the
    // abbreviations become empty and the debug box is unticked.
    CGlossworkDlg::Options shown;
    shown.largeFont = 1;
    shown.id = QStringLiteral("X");
    shown.info = QStringLiteral("Sorting...");
    shown.sourceLanguageIndex = 0;
    w.setOptions(shown);
    w.showOptions();
    QVERIFY(w.largeFontBox()->isChecked() && !w.debugBox()->isChecked());
    QCOMPARE(w.idEdit()->text(), QStringLiteral("X"));
    QCOMPARE(w.titleEdit()->text(), QStringLiteral("Dictionary"));
    QVERIFY(w.abbreviationsEdit()->toPlainText().isEmpty());
    QCOMPARE(w.infoLabel()->text(), QStringLiteral("Sorting..."));
    QCOMPARE(w.languageBox()->currentIndex(), 0);

    // Showing is no change by the author.
    Fixture fresh;
    // In this second window setOptions and showOptions are all that has happened, so a modified
    // mark could come from nothing else.
    fresh.window->setOptions(shown);
    fresh.window->showOptions();
    QVERIFY(!fresh.window->isModified());
  }

  // Each row names a field by its place in the arrays of the test below, together with its limit.
  // The length of the value is worked out there from the limit.
  void aValueOverItsLimitStopsTheCommit_data() {
    QTest::addColumn<int>("field");  // 0 ID, 1 title, 2 abbreviations, 3 description
    QTest::addColumn<int>("limit");
    QTest::addRow("ID of 9") << 0 << 6;
    QTest::addRow("title of 33") << 1 << 32;
    QTest::addRow("abbreviations of 4097") << 2 << 4096;
    QTest::addRow("description of 201") << 3 << 200;
  }

  void aValueOverItsLimitStopsTheCommit() {
    QFETCH(int, field);
    QFETCH(int, limit);
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.show();
    // The test ends by asking which widget has the focus. QApplication::focusWidget is null while
    // no window of the program is active, so the window has to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // As an opened word list's settings header line can bring it.
    CGlossworkDlg::Options brought = w.options();
    // One character too many for three of the fields (33, 4097 and 201) and three too many for the
    // ID, 6 + 3 = 9.
    const QString tooLong(limit + (field == 0 ? 3 : 1), u'x');
    // This array and the array of widgets below follow the numbering of the field column: ID,
    // title, abbreviations, description. Their order must stay the same, or the value goes into
    // one field and the check looks at another.
    QString* values[] = {&brought.id, &brought.title, &brought.abbreviations, &brought.description};
    *values[field] = tooLong;
    // The value comes in through the options and not through the keyboard, since typing stops at
    // the limit and could not produce it.
    w.setOptions(brought);
    w.showOptions();
    QWidget* fields[] = {w.idEdit(), w.titleEdit(), w.abbreviationsEdit(), w.descriptionEdit()};
    // The field shows the whole value.
    const QString shownText = field < 2
                                  ? qobject_cast<QLineEdit*>(fields[field])->text()
                                  : qobject_cast<QPlainTextEdit*>(fields[field])->toPlainText();
    QCOMPARE(shownText, tooLong);
    // Typed after the field: not taken, because the commit stops there.
    w.languageBox()->setCurrentIndex(3);
    w.debugBox()->setChecked(true);
    // The commit goes through the fields in a fixed order and stops at the first one that fails,
    // without taking back what it already stored. Here the debug box comes before the bad field
    // and the language after it, so afterwards the options hold the new debug mode and the old
    // language.
    QVERIFY(!w.commitOptions());
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Please enter no more than %1 characters.").arg(limit));
    QCOMPARE(QApplication::focusWidget(), fields[field]);
    QCOMPARE(w.options().debugMode, 1);  // taken before the field
    QCOMPARE(w.options().sourceLanguageIndex, w.defaultLanguageIndex(QLocale::system()));
    // Typing cannot lengthen it; shortening gets it through.
    if (field == 0) {
      QTest::keyClicks(w.idEdit(), QStringLiteral("y"));
      QCOMPARE(w.idEdit()->text(), tooLong);
      w.idEdit()->setText(QStringLiteral("abc"));
      QVERIFY(w.commitOptions());
      QCOMPARE(w.options().sourceLanguageIndex, 3);
    }
  }

  // rows is the grid's row count with the header: an answer of 1 gives 2, and 100000, the largest
  // allowed, gives 100001. Cancelling leaves the 6 rows of a window filled with five entries.
  void newAsksForTheRowCount_data() {
    QTest::addColumn<int>("answer");  // 0: cancelled
    QTest::addColumn<int>("rows");
    QTest::addRow("cancelled") << 0 << 6;
    QTest::addRow("1") << 1 << 2;
    QTest::addRow("100000") << 100000 << 100001;
  }

  void newAsksForTheRowCount() {
    QFETCH(int, answer);
    QFETCH(int, rows);
    Fixture f(5);
    CGlossworkDlg& w = *f.window;
    // The ID "Mine" here and the progress value 7 below are marks. A cancelled New must leave both
    // as they are, and an answered one must put them back to "none" and 0.
    w.idEdit()->setText(QStringLiteral("Mine"));
    QVERIFY(w.commitOptions());
    w.progressBar()->setValue(7);
    // An empty optional stands for a cancelled dialog. It is needed beside the numbers because a
    // cancelled dialog has no number to return.
    f.prompts.numbers.push_back(answer == 0 ? std::nullopt : std::optional<int>(answer));
    w.newDocument();
    QCOMPARE(f.prompts.numberQuestions.size(), size_t(1));
    const glossworktest::NumberQuestion& q = f.prompts.numberQuestions[0];
    QCOMPARE(q.caption, QStringLiteral("QVmaker"));
    QCOMPARE(q.label, QStringLiteral("Amount of table rows"));
    // The question proposes the present number of entries, not of grid rows: 6 rows less the
    // header make 5.
    QCOMPARE(q.value, 5);
    QCOMPARE(q.minimum, 1);
    QCOMPARE(q.maximum, 100000);
    QCOMPARE(f.grid()->gridRowCount(), rows);
    QCOMPARE(w.documentName(), QStringLiteral("none"));
    if (answer == 0) {
      QCOMPARE(f.grid()->cellText(5, 1), QStringLiteral("w5"));
      QCOMPARE(w.idEdit()->text(), QStringLiteral("Mine"));
      QCOMPARE(w.progressBar()->value(), 7);
      return;
    }
    QCOMPARE(w.idEdit()->text(), QStringLiteral("none"));
    QCOMPARE(w.progressBar()->value(), 0);
    QVERIFY(f.grid()->cellText(1, 1).isEmpty());
    QVERIFY(f.grid()->cellText(1, 2).isEmpty());
    // Looking at the label of the last row is enough to show that the numbering reached the end:
    // with 100001 grid rows it must read 100000.
    QCOMPARE(f.grid()->cellText(rows - 1, 0), QString::number(rows - 1));
    QVERIFY(!w.isModified());
  }

  void newWithChangesAsksFirst() {
    Fixture f(2);
    // setCellText counts as a change by the author, whereas the setCellBytes calls that filled the
    // window did not.
    QVERIFY(f.grid()->setCellText(1, 1, QStringLiteral("typed")));
    QVERIFY(f.window->isModified());
    // Cancel at the save question must end the command there. No row count is asked for, and the
    // typed text stays in the grid.
    f.prompts.saveChoices.push_back(SaveChoice::Cancel);
    f.window->newDocument();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QVERIFY(f.prompts.numberQuestions.empty());
    QCOMPARE(f.grid()->cellText(1, 1), QStringLiteral("typed"));
    // Discard lets the same command go on to its second question, so both answers are queued. The
    // 3 gives four grid rows with the header, and the typed text is gone.
    f.prompts.saveChoices.push_back(SaveChoice::Discard);
    f.prompts.numbers.push_back(3);
    f.window->newDocument();
    QCOMPARE(f.grid()->gridRowCount(), 4);
    QVERIFY(f.grid()->cellText(1, 1).isEmpty());
  }

  // 0 is a valid answer to this question, so a cancelled dialog is written as -1. Both leave the 3
  // starting rows and no modified mark; 1000 gives 3 + 1000 = 1003.
  void addRowsAppendsNumberedRows_data() {
    QTest::addColumn<int>("answer");  // -1: cancelled
    QTest::addColumn<int>("rows");
    QTest::addRow("cancelled") << -1 << 3;
    QTest::addRow("0") << 0 << 3;
    QTest::addRow("1000") << 1000 << 1003;
  }

  void addRowsAppendsNumberedRows() {
    QFETCH(int, answer);
    QFETCH(int, rows);
    Fixture f;
    f.prompts.numbers.push_back(answer < 0 ? std::nullopt : std::optional<int>(answer));
    f.window->addRows();
    const glossworktest::NumberQuestion& q = f.prompts.numberQuestions.at(0);
    QCOMPARE(q.caption, QStringLiteral("Add rows"));
    QCOMPARE(q.label, QStringLiteral("Number of rows"));
    QCOMPARE(q.value, 1);
    QCOMPARE(q.minimum, 0);
    QCOMPARE(q.maximum, 1000);
    QCOMPARE(f.grid()->gridRowCount(), rows);
    QCOMPARE(f.window->rowCount(), rows);
    // The new rows continue the numbering. With 1003 grid rows the last label is 1002, since the
    // header takes row 0, and that is the text whose width is measured below.
    QCOMPARE(rowNumbers(f.grid()), numbers(1, rows - 1));
    QCOMPARE(f.window->isModified(), answer > 0);
    // The number column keeps room for the largest number.
    if (rows > 1000)
      QVERIFY(f.grid()->verticalHeader()->width() >
              QFontMetrics(f.grid()->verticalHeader()->font()).horizontalAdvance("1002"));
  }

  // The number dialog of New and Add rows: a number outside the range is
  // typed whole and refused at OK with the range message, never cut to its
  // first digits; the arrow keys step within the range.
  void theNumberDialogRefusesANumberOutsideItsRange() {
    // The dialog reports a refusal through the callback it is given. Collecting the texts here
    // shows both what was said and how often, without a message box that would wait for a click.
    QStringList refused;
    glosswork::NumberDialog dialog(QStringLiteral("Add rows"), QStringLiteral("Number of rows"), 1,
                                   0, 1000, [&](const QString& text) { refused << text; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSpinBox* spin = dialog.spinBox();
    spin->setFocus();
    // The box opens with 1 in it. Selecting that first makes the typed digits replace it;
    // otherwise they would be added to it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("5000"));
    QCOMPARE(spin->text(), QStringLiteral("5000"));
    // Return with 5000 in the box must leave the dialog open with the number as typed, so that the
    // author can correct it.
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(refused, QStringList{QStringLiteral("Please enter an integer between 0 and 1000.")});
    QVERIFY(dialog.isVisible());
    QCOMPARE(spin->text(), QStringLiteral("5000"));
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("500"));
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.value(), 500);
    // Still one message: the accepted 500 added none.
    QCOMPARE(refused.size(), 1);

    // This dialog opens at its maximum. Up must stay at 1000, so Down then gives 999. Had Up gone
    // on to 1001, Down would have ended at 1000, so the final value shows that the step was held
    // back.
    glosswork::NumberDialog top(QStringLiteral("QVmaker"), QStringLiteral("Amount of table rows"),
                                1000, 1, 1000, [&](const QString& text) { refused << text; });
    top.show();
    QVERIFY(QTest::qWaitForWindowActive(&top));
    top.spinBox()->setFocus();
    QTest::keyClick(top.spinBox(), Qt::Key_Up);
    QTest::keyClick(top.spinBox(), Qt::Key_Down);
    QTest::keyClick(top.spinBox(), Qt::Key_Return);
    QCOMPARE(top.result(), int(QDialog::Accepted));
    QCOMPARE(top.value(), 999);
    QCOMPARE(refused.size(), 1);
  }

  void insertRowGoesBeforeTheFocusRow() {
    Fixture f(3);
    f.grid()->setRowHeight(1, 31);
    // The current cell decides where the row goes. It is in the definition column here, which must
    // make no difference: the new row still goes in before the whole entry.
    f.selectCell(1, 2, QItemSelectionModel::ClearAndSelect);
    f.window->insertRow();
    // The empty row takes place 1, and w1 to w3 move down to 2 to 4 with their numbers made anew.
    // A height set before the insertion is still found at the same row number.
    QCOMPARE(f.words(), QStringList({"", "w1", "w2", "w3"}));
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 4));
    QCOMPARE(f.grid()->rowHeight(1), 31);
    QVERIFY(f.window->isModified());
    QCOMPARE(f.window->rowCount(), 5);
  }

  void insertRowWithoutFocusInsertsNothing() {
    Fixture f(3);
    // A new window has its first cell current, so the focus has to be taken away to reach the case
    // where there is no row to insert before.
    f.grid()->selectionModel()->clearCurrentIndex();
    f.window->insertRow();
    QCOMPARE(f.words(), QStringList({"w1", "w2", "w3"}));
    QVERIFY(!f.window->isModified());
  }

  // The yes column matters only where a question is asked. One selected row is deleted without
  // asking, so w8 goes although the scripted answer is No, while No keeps all rows when two are
  // selected.
  void deleteRowDeletesTheRowsOfTheSelectedCells_data() {
    QTest::addColumn<QList<int>>("picked");  // grid rows, one cell each
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("questions");
    QTest::addRow("a range 2 to 4")
        << QList<int>{2, 3, 4} << true << QStringList{"w1", "w5", "w6", "w7", "w8"} << 1;
    QTest::addRow("rows 3 and 7 only")
        << QList<int>{3, 7} << true << QStringList{"w1", "w2", "w4", "w5", "w6", "w8"} << 1;
    QTest::addRow("answered No") << QList<int>{3, 7} << false
                                 << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"}
                                 << 1;
    QTest::addRow("one row, no question")
        << QList<int>{8} << false << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w7"} << 0;
    QTest::addRow("every row") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << true << QStringList{} << 1;
    QTest::addRow("nothing selected")
        << QList<int>{} << false << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"}
        << 0;
  }

  void deleteRowDeletesTheRowsOfTheSelectedCells() {
    QFETCH(QList<int>, picked);
    QFETCH(bool, yes);
    QFETCH(QStringList, left);
    QFETCH(int, questions);
    Fixture f(8);
    // Starts from an empty selection, so that the picked rows are the only ones that count and the
    // row with nothing selected really has nothing selected.
    f.grid()->clearSelection();
    // Even rows are selected in column 1 and odd rows in column 2: row 3 by its definition, row 8
    // by its headword. The command therefore has to collect rows from cells of either column, not
    // from whole selected rows.
    for (int row : picked) f.selectCell(row, 1 + row % 2, QItemSelectionModel::Select);
    f.prompts.yesNo.push_back(yes);
    f.window->deleteRows();
    QCOMPARE(f.words(), left);
    QCOMPARE(rowNumbers(f.grid()), numbers(1, static_cast<int>(left.size())));
    // The window's own count must follow the grid, header included: with every entry deleted it is
    // 1, not 0.
    QCOMPARE(f.window->rowCount(), static_cast<int>(left.size()) + 1);
    QCOMPARE(static_cast<int>(f.prompts.questions.size()), questions);
    if (questions > 0)
      QCOMPARE(f.prompts.questions[0].text,
               QStringLiteral("Delete the %1 selected rows?").arg(picked.size()));
  }

  void clearRowsWithOneRowLeavesOnlyTheHeader() {
    Fixture f(4);
    // setRowCount states how many rows are wanted, and clearRows then rebuilds the grid to that
    // number with empty cells. A count of 1 means the header alone.
    f.window->setRowCount(1);
    QVERIFY(f.window->clearRows());
    QCOMPARE(f.grid()->gridRowCount(), 1);
    QVERIFY(rowNumbers(f.grid()).isEmpty());
    QCOMPARE(f.grid()->cellText(0, 1), QStringLiteral("Word"));
    // From the header alone the grid must be able to grow again. A count of 3 gives two entries,
    // numbered afresh and without any of the old text.
    f.window->setRowCount(3);
    QVERIFY(f.window->clearRows());
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 2));
    QVERIFY(f.grid()->cellText(2, 1).isEmpty());
  }

  void cellsAreShownInTheCodePageOfTheOptions() {
    Fixture f(2);
    CGlossworkDlg& w = *f.window;
    // Row 1 holds the word in windows-1251 and row 2 the same word in UTF-8. No view can read
    // both, so after each change one row must match and the other must not.
    f.grid()->setCellBytes(1, 1, kArbuz1251);
    f.grid()->setCellBytes(2, 1, kArbuz.toUtf8().toStdString());
    // Each change asks whether to convert the entries; No keeps the bytes.
    f.prompts.yesNo = {false, false, false};
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("Russian")));
    // Runs the work that the change has left to the event loop before the cells are read.
    QCoreApplication::processEvents();
    QCOMPARE(f.grid()->cellText(1, 1), kArbuz);
    QVERIFY(f.grid()->cellText(2, 1) != kArbuz);
    w.unicodeBox()->setChecked(true);
    QCoreApplication::processEvents();
    QCOMPARE(f.grid()->cellText(2, 1), kArbuz);
    QVERIFY(f.grid()->cellText(1, 1) != kArbuz);
    // With the box ticked the view is UTF-8 whatever language is chosen. Unticking it below goes
    // back to the code page of the language, which for Russian is windows-1251.
    QCOMPARE(w.viewCodePage(), std::string("UTF-8"));
    w.unicodeBox()->setChecked(false);
    QCoreApplication::processEvents();
    QCOMPARE(w.viewCodePage(), std::string("windows-1251"));
    // Neither change touched a byte.
    QCOMPARE(f.grid()->cellBytes(1, 1), kArbuz1251);
    QCOMPARE(f.grid()->cellBytes(2, 1), kArbuz.toUtf8().toStdString());
    // Looking at the cells in another code page is not a change to the document, so closing now
    // would ask nothing.
    QVERIFY(!w.isModified());
  }

  // The refusal box comes after the editor's input handling has returned
  // (a box inside it let the editor be destroyed under it); the editor keeps
  // what was typed, and the author goes on in the same cell at the same
  // place, also when the box took the focus and so closed the editor.
  void theCellEditorRefusesACharacterTheCodePageLacks_data() {
    // Both rows must end alike: an open editor with the same text and the cursor in the same
    // place, whether it is the first editor or a new one.
    QTest::addColumn<bool>("boxTakesFocus");
    QTest::addRow("editor stays open") << false;
    QTest::addRow("the box closes the editor") << true;
  }

  void theCellEditorRefusesACharacterTheCodePageLacks() {
    QFETCH(bool, boxTakesFocus);
    Fixture f(1);
    CGlossworkDlg& w = *f.window;
    // English gives windows-1252. That code page has the accented e used further down but not the
    // Cyrillic letter, so the same editor can show both a refusal and an accepted letter beyond
    // ASCII.
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("English")));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* editor = f.editCell(0, 0);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("w1"));
    // Moves the cursor to the end without selecting, and so drops a selection of the whole text.
    // Otherwise the "ab" could replace "w1" instead of following it.
    editor->end(false);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    editor->setCursorPosition(3);  // "w1a|b"
    // True for as long as the key press is being handled. A box shown during that time would find
    // it still true and fail the check in the hook.
    bool insideInput = true;
    f.prompts.onShown = [&](const glossworktest::Shown&) {
      QVERIFY(!insideInput);
      // A real box takes the focus: the delegate commits and closes.
      if (boxTakesFocus) w.idEdit()->setFocus();
    };
    typeText(editor, QString(u'\u0436'));
    insideInput = false;
    QCOMPARE(editor->text(), QStringLiteral("w1ab"));
    QVERIFY(f.prompts.shown.empty());
    // The box comes from the event loop, so this waits for it while events run. The plain check
    // just before it must find nothing, because no event has been processed since the key press.
    QTRY_COMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("QVmaker"));
    QCOMPARE(f.prompts.shown[0].text,
             QString::fromUtf8("The character \"\xD0\xB6\" (U+0436) cannot be written in "
                               "windows-1252."));
    // The later refusal must not move the focus again, since the rest of the test goes on typing
    // in the editor it finds next.
    f.prompts.onShown = nullptr;
    // The editor is looked up anew. Where the box took the focus the first one was closed, so the
    // old pointer must not be used from here on.
    auto* again = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(again && again->isVisible());
    QCOMPARE(again->text(), QStringLiteral("w1ab"));
    QCOMPARE(again->cursorPosition(), 3);
    // A paste that holds such a character is refused whole.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\xD0\xB6y"));
    // The x and the y could be written in windows-1252, but they are left out together with the
    // letter that cannot, so the text stays "w1ab".
    again->paste();
    QCOMPARE(again->text(), QStringLiteral("w1ab"));
    QTRY_COMPARE(f.prompts.shown.size(), size_t(2));
    // Typed at position 3, the accented letter lands between the a and the b, which shows that the
    // cursor place is really in use and not only reported.
    typeText(again, QString::fromUtf8("\xC3\xA9"));
    // The literal is split after the escape because b is a hexadecimal digit: written together,
    // the compiler would read it as part of the escape.
    QCOMPARE(again->text(), QString::fromUtf8("w1a\xC3\xA9"
                                              "b"));
    QTest::keyClick(again, Qt::Key_Return);
    // The cell stores the letter as the single byte E9 of windows-1252, not as its two UTF-8
    // bytes. The wait allows for a commit that comes through the event loop.
    QTRY_COMPARE(f.grid()->cellBytes(1, 1), std::string("w1a\xE9"
                                                        "b"));
    QVERIFY(w.isModified());
    QVERIFY(w.isVisible());
  }

  // A cell that holds a character the code page now lacks (the Unicode box
  // was unticked) stays editable: only a change that adds one is refused.
  void aCellWithAMissingCharacterStaysEditable() {
    Fixture f(1);
    CGlossworkDlg& w = *f.window;
    w.unicodeBox()->setChecked(true);
    f.grid()->setCellBytes(1, 1, "\xD0\xB6");
    w.unicodeBox()->setChecked(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* editor = f.editCell(0, 0);
    QVERIFY(editor);
    // Read from the editor and not spelled out, because without the Unicode box the view depends
    // on the default language, and that on the machine.
    const QString shown = editor->text();
    editor->end(false);
    // The a is added, then the two Backspaces take away first the a and then the last character of
    // the old text. Both adding beside such text and shortening it must work.
    QTest::keyClicks(editor, QStringLiteral("a"));
    QCOMPARE(editor->text(), shown + QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), shown.chopped(1));
    // Refusals are shown from the event loop. Without this turn of it the list would be empty even
    // if one were on its way.
    QCoreApplication::processEvents();
    QVERIFY(f.prompts.shown.empty());
  }

  // Every text field of the options refuses the same way, and says so after
  // its input handling; a paste past a field's limit is told too.
  void theOptionFieldsRefuseACharacterTheCodePageLacks_data() {
    // Two fields are tried by typing and two by pasting, with one single-line and one multi-line
    // field for each way.
    QTest::addColumn<int>("field");  // 0 ID, 1 title, 2 abbreviations, 3 description
    QTest::addColumn<bool>("paste");
    QTest::addRow("ID typed") << 0 << false;
    QTest::addRow("title pasted") << 1 << true;
    QTest::addRow("abbreviations typed") << 2 << false;
    QTest::addRow("description pasted") << 3 << true;
  }

  void theOptionFieldsRefuseACharacterTheCodePageLacks() {
    QFETCH(int, field);
    QFETCH(bool, paste);
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("English")));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* fields[] = {w.idEdit(), w.titleEdit(), w.abbreviationsEdit(), w.descriptionEdit()};
    QWidget* target = fields[field];
    // The ID and the title are line edits, the other two are plain text edits. This reads
    // whichever the row chose.
    auto text = [&] {
      if (auto* line = qobject_cast<QLineEdit*>(target)) return line->text();
      return qobject_cast<QPlainTextEdit*>(target)->toPlainText();
    };
    target->setFocus();
    // The fields start with different texts ("none", "Dictionary" or nothing), so the text before
    // the attempt is what the field is compared with.
    const QString before = text();
    bool insideInput = true;
    f.prompts.onShown = [&](const glossworktest::Shown&) { QVERIFY(!insideInput); };
    if (paste) {
      // The a alone would be accepted. It stands in front of the missing letter to show that
      // nothing of the paste goes in, not even the part before that letter.
      QGuiApplication::clipboard()->setText(QString::fromUtf8("a\xC5\x82"));
      QTest::keySequence(target, QKeySequence::Paste);
    } else {
      typeText(target, QString::fromUtf8("\xC5\x82"));
    }
    insideInput = false;
    QCOMPARE(text(), before);
    QVERIFY(f.prompts.shown.empty());
    QTRY_COMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QString::fromUtf8("The character \"\xC5\x82\" (U+0142) cannot be written in "
                               "windows-1252."));
    QVERIFY(w.isVisible());
  }

  void aPastePastTheDescriptionsLimitIsTold() {
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.descriptionEdit()->setFocus();
    // The field is empty and holds 200, so of these 250 characters the first 200 go in and 50 are
    // left out, the number the message must give.
    QGuiApplication::clipboard()->setText(QString(250, u'x'));
    w.descriptionEdit()->paste();
    QCOMPARE(w.descriptionEdit()->toPlainText(), QString(200, u'x'));
    QTRY_COMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("The description holds at most 200 characters: the last 50 "
                            "characters pasted were left out."));
  }

  void theGridHasTheFocusOnItsFirstCell() {
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Nothing has been clicked: the grid must have the focus as soon as the window is active, with
    // the first entry's headword current.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->words().index(0, 0));
    // F2 edits it; typing goes into the cell.
    QTest::keyClick(f.grid(), Qt::Key_F2);
    auto* editor = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("word"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Model index (0, 0) is grid cell (1, 1), where the typed word must arrive once Return has
    // closed the editor.
    QTRY_COMPARE(f.grid()->cellBytes(1, 1), std::string("word"));
  }

  // Text still in the cell editor is part of the document for every
  // command that saves, builds, replaces or closes it.
  void aCommandTakesTheOpenCellEditorFirst_data() {
    // close, csv and pdb are names for the branches in the test below. The others are passed to
    // action() and must match the menu texts exactly, ampersands and dots included.
    QTest::addColumn<QString>("command");
    QTest::addRow("close") << "close";
    QTest::addRow("Exit") << "E&xit";
    QTest::addRow("New") << "&New";
    QTest::addRow("Open") << "&Open...";
    QTest::addRow("Save as CSV") << "csv";
    QTest::addRow("Save as PDB") << "pdb";
    QTest::addRow("Save As") << "Save &As...";
  }

  void aCommandTakesTheOpenCellEditorFirst() {
    QFETCH(QString, command);
    QTemporaryDir folder;
    Fixture f(2);
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* editor = f.editCell(1, 1);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    // The text is still in the editor alone and the document counts as unchanged. A command that
    // looked at the mark before taking the editor's text would ask nothing and lose it.
    QVERIFY(!w.isModified());
    const QString path =
        folder.filePath(command == "pdb" ? QStringLiteral("none.pdb") : QStringLiteral("list.csv"));
    // An answer of each kind is queued, because which of them is needed depends on the command.
    // Those not asked for are left over when the window goes.
    f.prompts.saveChoices.push_back(SaveChoice::Cancel);
    f.prompts.files.push_back(path);
    f.prompts.yesNo.push_back(false);
    if (command == QStringLiteral("close"))
      QVERIFY(!w.close());
    else if (command == QStringLiteral("csv"))
      w.saveCsvButton()->click();  // from the keyboard: no focus moves
    else if (command == QStringLiteral("pdb"))
      w.savePdbButton()->click();
    else
      w.action(command)->trigger();
    // True for the commands that would drop the document: close, Exit, New and Open. The three
    // that save have no reason to ask.
    const bool asks =
        !command.contains(QStringLiteral("Save")) && command != "csv" && command != "pdb";
    if (asks) {
      // The question came, and Cancel kept the window and the text.
      QCOMPARE(f.prompts.questions.size(), size_t(1));
      QVERIFY(w.isVisible());
    }
    // The cell opened as model (1, 1), read in grid coordinates. The text must have reached it
    // whether the command went through or was cancelled.
    QCOMPARE(f.grid()->cellText(2, 2), QStringLiteral("typed"));
    if (command == "pdb")
      QCOMPARE(w.infoLabel()->text(), QStringLiteral("Complete"));
    else if (!asks)
      QVERIFY2(readAll(path).endsWith("w2,typed\r\n"), readAll(path).constData());
  }

  // In the first row the queued choice is not used, since without a change nothing is asked. The
  // last three rows share the same choice and differ in what becomes of the save, which the test
  // reads from the row's name.
  void closingWithChangesAsks_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("choice");  // SaveChoice
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("questions");
    QTest::addRow("no change, no question") << false << int(SaveChoice::Cancel) << true << 0;
    QTest::addRow("Cancel keeps it open") << true << int(SaveChoice::Cancel) << false << 1;
    QTest::addRow("Discard closes") << true << int(SaveChoice::Discard) << true << 1;
    QTest::addRow("Save writes and closes") << true << int(SaveChoice::Save) << true << 1;
    // The save chosen at closing did not happen: the window stays.
    QTest::addRow("Save, the dialog cancelled") << true << int(SaveChoice::Save) << false << 1;
    QTest::addRow("Save, the write failed") << true << int(SaveChoice::Save) << false << 1;
  }

  void closingWithChangesAsks() {
    QFETCH(bool, change);
    QFETCH(int, choice);
    QFETCH(bool, closed);
    QFETCH(int, questions);
    QTemporaryDir folder;
    Fixture f(1);
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (change) QVERIFY(f.grid()->setCellText(1, 2, QStringLiteral("changed")));
    f.prompts.saveChoices.push_back(static_cast<SaveChoice>(choice));
    // The row's name steers the test: "failed" gives a path in a folder that does not exist,
    // "cancelled" an empty path as a cancelled file dialog returns it. Renaming those rows without
    // changing this turns them into ordinary saves.
    const QByteArray tag = QTest::currentDataTag();
    const QString path = folder.filePath(tag.contains("failed") ? QStringLiteral("no/such/list.csv")
                                                                : QStringLiteral("list.csv"));
    f.prompts.files.push_back(tag.contains("cancelled") ? QString() : path);
    QCOMPARE(w.close(), closed);
    QCOMPARE(w.isVisible(), !closed);
    QCOMPARE(static_cast<int>(f.prompts.questions.size()), questions);
    // The file may exist in one case only: there was a change, Save was chosen and the window
    // closed. Discard, Cancel and both failed saves must leave nothing behind.
    QCOMPARE(QFile::exists(path), closed && choice == int(SaveChoice::Save) && change);
    // A close that did not go through must keep the mark, or the next attempt would close without
    // asking and lose the change.
    if (!closed) QVERIFY(w.isModified());
    if (QFile::exists(path)) QVERIFY(readAll(path).endsWith("w1,changed\r\n"));
  }

  void anOptionFieldOrRowsCountAsChanges_data() {
    QTest::addColumn<int>("what");
    QTest::addRow("ID typed") << 0;
    QTest::addRow("description typed") << 1;
    QTest::addRow("check box clicked") << 2;
  }

  // The changes are made with real key presses and a mouse click, because values that the program
  // itself puts into the fields do not count as changes. The ID "none" is 4 of its 6 characters
  // long, so the typed a fits.
  void anOptionFieldOrRowsCountAsChanges() {
    QFETCH(int, what);
    Fixture f;
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (what == 0) QTest::keyClicks(w.idEdit(), QStringLiteral("a"));
    if (what == 1) QTest::keyClicks(w.descriptionEdit(), QStringLiteral("a"));
    if (what == 2) QTest::mouseClick(w.largeFontBox(), Qt::LeftButton);
    QVERIFY(w.isModified());
    QVERIFY(!w.close());
    QCOMPARE(f.prompts.questions.size(), size_t(1));
  }

  void enterAndEscapeNeverCloseTheWindow() {
    Fixture f(1);
    CGlossworkDlg& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The keys go to the window itself, to a single-line field and to the grid, since each has its
    // own key handling and may pass on what it does not use.
    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.idEdit()),
                            static_cast<QWidget*>(f.grid())}) {
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
      QTest::keyClick(target, Qt::Key_Escape);
      QTest::keyClick(target, Qt::Key_Enter);
    }
    QVERIFY(w.isVisible());
    // Nothing was asked either, so none of the keys even began to close the window.
    QVERIFY(f.prompts.questions.empty());
  }

  void exitClosesTheWindow() {
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTest::mouseClick(f.window->exitButton(), Qt::LeftButton);
    QVERIFY(!f.window->isVisible());
    // Closing only hid the window, and the object still belongs to the fixture. It can be shown
    // again to try the menu item.
    f.window->show();
    f.window->action(QStringLiteral("E&xit"))->trigger();
    QVERIFY(!f.window->isVisible());
  }

  void writeWordListQuotesOnlyWhereNeeded() {
    QTemporaryDir folder;
    Fixture f(5);
    CGlossworkDlg& w = *f.window;
    // The five rows cover the cases of the format. A quote or comma puts the field in quotes, and
    // a quote inside is doubled, so a"b becomes "a""b". A leading space needs no quotes, an empty
    // definition leaves out the comma too, and a row with both cells empty gives no line.
    f.grid()->setCellBytes(1, 1, "a\"b");
    f.grid()->setCellBytes(1, 2, "a,b");
    f.grid()->setCellBytes(2, 2, " lead");
    f.grid()->setCellBytes(3, 2, "");
    f.grid()->setCellBytes(4, 1, "");
    f.grid()->setCellBytes(4, 2, "");
    w.idEdit()->setText(QStringLiteral("Quote"));
    // The settings take one line of the file, so the line break must be written as a backslash and
    // an n.
    w.descriptionEdit()->setPlainText(QStringLiteral("one\ntwo"));
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("English")));
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    // The ID, description and language were set in the fields and not committed here, yet they
    // appear in the header line: writing takes the fields first.
    QVERIFY(w.writeWordList(path));
    QCOMPARE(readAll(path),
             QByteArray("#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Quote]-TITLE=[Dictionary]-UNICODE=[0]"
                        "-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[one\\ntwo]-ABBREVIATION=[]"
                        "-LANGUAGE=[English]\r\n"
                        "\"a\"\"b\",\"a,b\"\r\n"
                        "w2, lead\r\n"
                        "w3\r\n"
                        "w5,d5\r\n"));
    // The empty row left the grid; the rest are renumbered.
    QCOMPARE(f.words(), QStringList({"a\"b", "w2", "w3", "w5"}));
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 4));
  }

  void aDefinitionWithoutWordIsDroppedOnlyAfterYes() {
    QTemporaryDir folder;
    Fixture f(2);
    // Row 1 now has the definition d1 and no headword. It is not empty, so it may not be dropped
    // silently as an empty row is.
    f.grid()->setCellBytes(1, 1, "");
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    // No stops the command before the file is created. The next call asks again, and after Yes the
    // file holds the header line and w2 only.
    f.prompts.yesNo.push_back(false);
    QVERIFY(!f.window->writeWordList(path));
    QVERIFY(!QFile::exists(path));
    f.prompts.yesNo.push_back(true);
    QVERIFY(f.window->writeWordList(path));
    QVERIFY(readAll(path).endsWith("]\r\nw2,d2\r\n"));
    QCOMPARE(f.grid()->cellText(1, 2), QStringLiteral("d1"));  // kept in the grid
    QCOMPARE(f.prompts.questions.size(), size_t(2));
  }

  void aWordListThatCannotBeWrittenIsReportedAndTheOldOneStays() {
    QTemporaryDir folder;
    Fixture f(1);
    // The folder does not exist, so the file cannot be opened for writing. The one message must
    // name the whole path.
    const QString missing = folder.filePath(QStringLiteral("no/such/folder/out.csv"));
    QVERIFY(!f.window->writeWordList(missing));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY(f.prompts.shown[0].text.startsWith(QStringLiteral("Could not write ")));
    QVERIFY(f.prompts.shown[0].text.contains(missing));
    // A failed Save as CSV keeps the changes marked.
    QVERIFY(f.grid()->setCellText(1, 1, QStringLiteral("x")));
    f.prompts.files.push_back(missing);
    // The same failure by way of the file dialog: false is returned and the document stays
    // modified, so closing will still ask. The request also shows what the dialog offers, the name
    // "none" and the suffix csv.
    QVERIFY(!f.window->saveAsCsv());
    QVERIFY(f.window->isModified());
    QCOMPARE(f.prompts.fileRequests.at(0).defaultSuffix, QStringLiteral("csv"));
    QCOMPARE(f.prompts.fileRequests.at(0).name, QStringLiteral("none"));
  }

  void helpOpensTheFirstManualFound() {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("installed"));
    // An empty file is enough, because the search looks for the file and not at what is in it.
    QFile manual(folder.filePath(QStringLiteral("installed/manual.htm")));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    Fixture f;
    // The first folder was never created, so the search must pass over it and go on to the second.
    f.window->setManualFolders(
        {folder.filePath(QStringLiteral("program")), folder.filePath(QStringLiteral("installed"))});
    f.window->action(QStringLiteral("&Contents"))->trigger();
    QCOMPARE(f.opener.opened.size(), size_t(1));
    QCOMPARE(f.opener.opened[0], QUrl::fromLocalFile(QFileInfo(manual).absoluteFilePath()));
    QVERIFY(f.prompts.dialogs.isEmpty());
    // A manual that cannot be opened is reported.
    f.opener.result = false;
    f.window->showHelpContents();
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    // With where the manual is, to open it by hand.
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Unable to open hyperlink:\n\nNo browser could be started for the "
                            "manual. It is at:\n%1")
                 .arg(QFileInfo(manual).absoluteFilePath()));
  }

  void defaultManualFoldersEndWithTheCurrentFolder() {
    Fixture f;
    // The first folder that holds the manual wins, so the order matters: one beside the program
    // goes before the documentation folder, and the current folder is the last resort.
    const QStringList folders = f.window->manualFolders();
    QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
    QVERIFY(folders.at(1).endsWith(QString::fromUtf8(glosswork::config::kDocFolder)));
    QCOMPARE(folders.last(), QDir::currentPath());
  }

  void helpWithoutManualShowsWhereToGetIt() {
    QTemporaryDir folder;
    Fixture f;
    f.window->setManualFolders({folder.path()});
    bool shown = false;
    // Called with the dialog that was about to be shown. qobject_cast gives null for any other
    // type, so the flag turns true only for the box expected here.
    f.prompts.onDialog = [&](QDialog& dialog) {
      // The box of the build's configuration; its contents are checked below.
      shown = qobject_cast<glosswork::ManualMissingBox*>(&dialog) != nullptr;
    };
    f.window->showHelpContents();
    QCOMPARE(f.prompts.dialogs, QStringList{QStringLiteral("Error")});
    QVERIFY(shown);
    QVERIFY(f.opener.opened.empty());
  }

  // The link to the manual's page only when the build was given one.
  void theManualBoxLinksOnlyAConfiguredPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::addRow("configured") << "www.dict.test/manual.htm"
                                << "Manual is not installed, to browse or download manual \nvisit "
                                   "our web site at"
                                << "http://www.dict.test/manual.htm";
    QTest::addRow("not configured") << ""
                                    << "Manual is not installed."
                                    << "";
  }

  void theManualBoxLinksOnlyAConfiguredPage() {
    QFETCH(QString, page);
    QFETCH(QString, text);
    QFETCH(QString, link);
    ScriptedPrompts prompts;
    FakeOpener opener;
    // The addresses are passed in directly, in the order web site, mail and manual page, so the
    // result does not depend on how the build was configured.
    glosswork::ManualMissingBox box(opener, prompts, nullptr, {QString(), QString(), page});
    QCOMPARE(box.windowTitle(), QStringLiteral("Error"));
    QString texts;
    // A link label is a QLabel as well and would be found here, so it is left out and its address
    // is checked on its own below.
    for (QLabel* label : box.findChildren<QLabel*>())
      if (label != box.manualLink()) texts += label->text();
    QCOMPARE(texts, text);
    QCOMPARE(box.manualLink() ? box.manualLink()->link() : QString(), link);
    QCOMPARE(static_cast<int>(box.findChildren<glosswork::CLinkLabel*>().size()),
             link.isEmpty() ? 0 : 1);
  }

  void aboutShowsTheVersionAndTheAddressesTheBuildWasGiven() {
    Fixture f;
    QString version;
    QStringList links;
    QString texts;
    // The dialog may be gone once the command returns, so everything to be compared is copied out
    // of it while it is at hand.
    f.prompts.onDialog = [&](QDialog& dialog) {
      auto* box = qobject_cast<glosswork::AboutBox*>(&dialog);
      QVERIFY(box);
      for (const QLabel* label : box->findChildren<QLabel*>()) texts += label->text() + u'\n';
      version = box->versionText();
      for (const glosswork::CLinkLabel* label : box->findChildren<glosswork::CLinkLabel*>())
        links << label->link();
    };
    f.window->action(QStringLiteral("&About"))->trigger();
    QCOMPARE(f.prompts.dialogs,
             QStringList{QStringLiteral("About QV Glossaview Dictionary Maker")});
    QCOMPARE(version, QStringLiteral("1.3.5"));
    QVERIFY2(texts.contains(QStringLiteral("Copyright (C) 2026 The Glosswork authors\n"
                                           "Released under the MIT licence\n")),
             qPrintable(texts));
    // No stand-in address: only what the build was configured with.
    QVERIFY2(!texts.contains(QStringLiteral("example.")), qPrintable(texts));
    const glosswork::MakerAddresses configured = glosswork::configuredAddresses();
    QStringList expected;
    if (!configured.webSite.isEmpty())
      expected << glosswork::CLinkLabel(configured.webSite, f.opener, f.prompts).link();
    if (!configured.mail.isEmpty()) expected << QStringLiteral("mailto:") + configured.mail;
    QCOMPARE(links, expected);
  }

  // Each address line stands only when the build was given that address.
  void theAboutBoxLeavesOutAnAddressNotConfigured_data() {
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("mailLine");
    QTest::addRow("both") << "www.dict.test"
                          << "words@dict.test"
                          << QStringList{"http://www.dict.test", "mailto:words@dict.test"} << true;
    QTest::addRow("web only") << "www.dict.test"
                              << "" << QStringList{"http://www.dict.test"} << false;
    QTest::addRow("mail only") << ""
                               << "words@dict.test" << QStringList{"mailto:words@dict.test"}
                               << true;
    QTest::addRow("neither") << ""
                             << "" << QStringList{} << false;
  }

  // The box is built directly with the row's addresses. A missing address must leave a null
  // pointer and no link, and the label "Email to" must go with the mail link, or it would stand
  // there with nothing after it.
  void theAboutBoxLeavesOutAnAddressNotConfigured() {
    QFETCH(QString, web);
    QFETCH(QString, mail);
    QFETCH(QStringList, links);
    QFETCH(bool, mailLine);
    ScriptedPrompts prompts;
    FakeOpener opener;
    glosswork::AboutBox box(opener, prompts, nullptr, {web, mail, QString()});
    QStringList shown;
    for (const glosswork::CLinkLabel* label : box.findChildren<glosswork::CLinkLabel*>())
      shown << label->link();
    QCOMPARE(shown, links);
    QCOMPARE(box.webLink() != nullptr, !web.isEmpty());
    QCOMPARE(box.mailLink() != nullptr, !mail.isEmpty());
    if (box.mailLink()) QCOMPARE(box.mailLink()->toolTip(), QStringLiteral("E-mail ") + mail);
    bool emailTo = false;
    for (const QLabel* label : box.findChildren<QLabel*>())
      if (label->text() == QStringLiteral("Email to")) emailTo = true;
    QCOMPARE(emailTo, mailLine);
    QCOMPARE(box.versionText(), QStringLiteral("1.3.5"));
  }
};

// Widgets need a QApplication, which QTEST_MAIN creates before it runs the slots. The moc output
// is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(GlossworkDlgTest)
#include "glosswork_dlg_test.moc"
