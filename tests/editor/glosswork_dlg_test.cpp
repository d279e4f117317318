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
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "about_box.h"
#include "editor_config.h"
#include "limited_text_edit.h"
#include "link_label.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::BoxIcon;
using glosswork::CGlossworkDlg;
using glosswork::SaveChoice;
using glosswork::WordGrid;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

const std::string kArbuz1251 = "\xE0\xF0\xE1\xF3\xE7";
const QString kArbuz = QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7");

// A window with its prompts and opener; the grid gets rows "w1".."wN" with
// definitions "d1".."dN" when asked.
struct Fixture {
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  explicit Fixture(int entries = 0) {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    if (entries > 0) {
      window->setRowCount(entries + 1);
      window->applyRowCount();
      for (int row = 1; row <= entries; ++row) {
        grid()->setCellBytes(row, WordGrid::kWordColumn, "w" + std::to_string(row));
        grid()->setCellBytes(row, WordGrid::kDefinitionColumn, "d" + std::to_string(row));
      }
    }
  }
  WordGrid* grid() const { return window->grid(); }
  QStringList words() const {
    QStringList out;
    for (int row = 1; row < grid()->gridRowCount(); ++row)
      out << grid()->cellText(row, WordGrid::kWordColumn);
    return out;
  }
  void selectCell(int gridRow, int gridColumn, QItemSelectionModel::SelectionFlags how) {
    const QModelIndex cell = grid()->words().index(gridRow - 1, gridColumn - 1);
    grid()->selectionModel()->setCurrentIndex(cell, how);
  }
};

QStringList numbers(int first, int last) {
  QStringList out;
  for (int i = first; i <= last; ++i) out << QString::number(i);
  return out;
}

QStringList rowNumbers(const WordGrid* grid) {
  QStringList out;
  for (int row = 1; row < grid->gridRowCount(); ++row) out << grid->cellText(row, 0);
  return out;
}

// A key press with text beyond ASCII, which QTest::keyClicks cannot send.
void typeText(QWidget* widget, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

}  // namespace

class GlossworkDlgTest : public QObject {
  Q_OBJECT

 private slots:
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

    // The first language in alphabetical order, each with its English name.
    QComboBox* languages = w.languageBox();
    QVERIFY(languages->count() > 10);
    QCOMPARE(languages->currentIndex(), 0);
    QCOMPARE(w.options().sourceLanguageIndex, 0);
    for (int i = 1; i < languages->count(); ++i)
      QVERIFY2(QString::localeAwareCompare(languages->itemText(i - 1), languages->itemText(i)) <= 0,
               qPrintable(languages->itemText(i)));
    QVERIFY(languages->findData(QStringLiteral("Russian")) >= 0);
    QCOMPARE(QString::fromStdString(w.englishLanguageName()), languages->itemData(0).toString());

    QCOMPARE(w.saveCsvButton()->text(), QStringLiteral("Save as CSV"));
    QCOMPARE(w.savePdbButton()->text(), QStringLiteral("Save as PDB"));
    QCOMPARE(w.exitButton()->text(), QStringLiteral("Exit"));
    QStringList menus;
    for (QAction* menu : w.menuBar()->actions()) {
      menus << menu->text();
      for (QAction* item : menu->menu()->actions())
        menus << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    QCOMPARE(menus, QStringList({"&File", "&New", "&Open...", "Save &As...", "-", "E&xit", "&Edit",
                                 "&Add rows", "&Insert row", "&Delete row", "&Help", "&Contents",
                                 "&About"}));
  }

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
    description->setPlainText(QString(198, u'x'));
    description->moveCursor(QTextCursor::End);
    QTest::keyClicks(description, QStringLiteral("abcd"));
    QCOMPARE(description->toPlainText(), QString(198, u'x') + QStringLiteral("ab"));
    QTest::keyClick(description, Qt::Key_Return);
    QCOMPARE(description->toPlainText().size(), 200);
    // Replacing a selection counts only what stays.
    description->selectAll();
    QTest::keyClicks(description, QStringLiteral("new"));
    QCOMPARE(description->toPlainText(), QStringLiteral("new"));
    // Pasting takes what fits.
    glosswork::LimitedTextEdit* abbreviations = f.window->abbreviationsEdit();
    abbreviations->setPlainText(QString(4090, u'y'));
    abbreviations->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("1234567890"));
    abbreviations->paste();
    QCOMPARE(abbreviations->toPlainText(), QString(4090, u'y') + QStringLiteral("123456"));
  }

  void windowFontHasTheLetterW() {
    Fixture f;
    const QFont font = f.window->font();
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
    const int russian = w.languageBox()->findData(QStringLiteral("Russian"));
    w.languageBox()->setCurrentIndex(russian);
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
    fresh.window->setOptions(shown);
    fresh.window->showOptions();
    QVERIFY(!fresh.window->isModified());
  }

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
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // As an opened word list's settings header line can bring it.
    CGlossworkDlg::Options brought = w.options();
    const QString tooLong(limit + (field == 0 ? 3 : 1), u'x');
    QString* values[] = {&brought.id, &brought.title, &brought.abbreviations, &brought.description};
    *values[field] = tooLong;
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
    QVERIFY(!w.commitOptions());
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Please enter no more than %1 characters.").arg(limit));
    QCOMPARE(QApplication::focusWidget(), fields[field]);
    QCOMPARE(w.options().debugMode, 1);  // taken before the field
    QCOMPARE(w.options().sourceLanguageIndex, 0);
    // Typing cannot lengthen it; shortening gets it through.
    if (field == 0) {
      QTest::keyClicks(w.idEdit(), QStringLiteral("y"));
      QCOMPARE(w.idEdit()->text(), tooLong);
      w.idEdit()->setText(QStringLiteral("abc"));
      QVERIFY(w.commitOptions());
      QCOMPARE(w.options().sourceLanguageIndex, 3);
    }
  }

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
    w.idEdit()->setText(QStringLiteral("Mine"));
    QVERIFY(w.commitOptions());
    w.progressBar()->setValue(7);
    f.prompts.numbers.push_back(answer == 0 ? std::nullopt : std::optional<int>(answer));
    w.newDocument();
    QCOMPARE(f.prompts.numberQuestions.size(), size_t(1));
    const glossworktest::NumberQuestion& q = f.prompts.numberQuestions[0];
    QCOMPARE(q.caption, QStringLiteral("QVmaker"));
    QCOMPARE(q.label, QStringLiteral("Amount of table rows"));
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
    QCOMPARE(f.grid()->cellText(rows - 1, 0), QString::number(rows - 1));
    QVERIFY(!w.isModified());
  }

  void newWithChangesAsksFirst() {
    Fixture f(2);
    QVERIFY(f.grid()->setCellText(1, 1, QStringLiteral("typed")));
    QVERIFY(f.window->isModified());
    f.prompts.saveChoices.push_back(SaveChoice::Cancel);
    f.window->newDocument();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QVERIFY(f.prompts.numberQuestions.empty());
    QCOMPARE(f.grid()->cellText(1, 1), QStringLiteral("typed"));
    f.prompts.saveChoices.push_back(SaveChoice::Discard);
    f.prompts.numbers.push_back(3);
    f.window->newDocument();
    QCOMPARE(f.grid()->gridRowCount(), 4);
    QVERIFY(f.grid()->cellText(1, 1).isEmpty());
  }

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
    QCOMPARE(rowNumbers(f.grid()), numbers(1, rows - 1));
    QCOMPARE(f.window->isModified(), answer > 0);
    // The number column keeps room for the largest number.
    if (rows > 1000)
      QVERIFY(f.grid()->verticalHeader()->width() >
              QFontMetrics(f.grid()->verticalHeader()->font()).horizontalAdvance("1002"));
  }

  void insertRowGoesBeforeTheFocusRow() {
    Fixture f(3);
    f.grid()->setRowHeight(1, 31);
    f.selectCell(1, 2, QItemSelectionModel::ClearAndSelect);
    f.window->insertRow();
    QCOMPARE(f.words(), QStringList({"", "w1", "w2", "w3"}));
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 4));
    QCOMPARE(f.grid()->rowHeight(1), 31);
    QVERIFY(f.window->isModified());
    QCOMPARE(f.window->rowCount(), 5);
  }

  void insertRowWithoutFocusInsertsNothing() {
    Fixture f(3);
    f.grid()->selectionModel()->clearCurrentIndex();
    f.window->insertRow();
    QCOMPARE(f.words(), QStringList({"w1", "w2", "w3"}));
    QVERIFY(!f.window->isModified());
  }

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
    f.grid()->clearSelection();
    for (int row : picked) f.selectCell(row, 1 + row % 2, QItemSelectionModel::Select);
    f.prompts.yesNo.push_back(yes);
    f.window->deleteRows();
    QCOMPARE(f.words(), left);
    QCOMPARE(rowNumbers(f.grid()), numbers(1, static_cast<int>(left.size())));
    QCOMPARE(f.window->rowCount(), static_cast<int>(left.size()) + 1);
    QCOMPARE(static_cast<int>(f.prompts.questions.size()), questions);
    if (questions > 0)
      QCOMPARE(f.prompts.questions[0].text,
               QStringLiteral("Delete the %1 selected rows?").arg(picked.size()));
  }

  void clearRowsWithOneRowLeavesOnlyTheHeader() {
    Fixture f(4);
    f.window->setRowCount(1);
    QVERIFY(f.window->clearRows());
    QCOMPARE(f.grid()->gridRowCount(), 1);
    QVERIFY(rowNumbers(f.grid()).isEmpty());
    QCOMPARE(f.grid()->cellText(0, 1), QStringLiteral("Word"));
    f.window->setRowCount(3);
    QVERIFY(f.window->clearRows());
    QCOMPARE(rowNumbers(f.grid()), numbers(1, 2));
    QVERIFY(f.grid()->cellText(2, 1).isEmpty());
  }

  void cellsAreShownInTheCodePageOfTheOptions() {
    Fixture f(2);
    CGlossworkDlg& w = *f.window;
    f.grid()->setCellBytes(1, 1, kArbuz1251);
    f.grid()->setCellBytes(2, 1, kArbuz.toUtf8().toStdString());
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("Russian")));
    QCOMPARE(f.grid()->cellText(1, 1), kArbuz);
    QVERIFY(f.grid()->cellText(2, 1) != kArbuz);
    w.unicodeBox()->setChecked(true);
    QCOMPARE(f.grid()->cellText(2, 1), kArbuz);
    QVERIFY(f.grid()->cellText(1, 1) != kArbuz);
    QCOMPARE(w.viewCodePage(), std::string("UTF-8"));
    w.unicodeBox()->setChecked(false);
    QCOMPARE(w.viewCodePage(), std::string("windows-1251"));
    // Neither change touched a byte.
    QCOMPARE(f.grid()->cellBytes(1, 1), kArbuz1251);
    QCOMPARE(f.grid()->cellBytes(2, 1), kArbuz.toUtf8().toStdString());
    QVERIFY(!w.isModified());
  }

  void theCellEditorRefusesACharacterTheCodePageLacks() {
    Fixture f(1);
    CGlossworkDlg& w = *f.window;
    w.languageBox()->setCurrentIndex(w.languageBox()->findData(QStringLiteral("English")));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QModelIndex cell = f.grid()->words().index(0, 0);
    f.grid()->setCurrentIndex(cell);
    f.grid()->edit(cell);
    auto* editor = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("w1"));
    editor->end(false);
    typeText(editor, QString(u'\u0436'));
    QCOMPARE(editor->text(), QStringLiteral("w1"));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QString::fromUtf8("The character \"\xD0\xB6\" (U+0436) cannot be written in "
                               "windows-1252."));
    typeText(editor, QString::fromUtf8("\xC3\xA9"));
    QCOMPARE(editor->text(), QString::fromUtf8("w1\xC3\xA9"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on the next turn of the event loop.
    QTRY_COMPARE(f.grid()->cellBytes(1, 1), std::string("w1\xE9"));
    QVERIFY(w.isModified());
    QVERIFY(w.isVisible());
  }

  void closingWithChangesAsks_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("choice");  // SaveChoice
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("questions");
    QTest::addRow("no change, no question") << false << int(SaveChoice::Cancel) << true << 0;
    QTest::addRow("Cancel keeps it open") << true << int(SaveChoice::Cancel) << false << 1;
    QTest::addRow("Discard closes") << true << int(SaveChoice::Discard) << true << 1;
    QTest::addRow("Save writes and closes") << true << int(SaveChoice::Save) << true << 1;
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
    const QString path = folder.filePath(QStringLiteral("list.csv"));
    f.prompts.files.push_back(path);
    QCOMPARE(w.close(), closed);
    QCOMPARE(w.isVisible(), !closed);
    QCOMPARE(static_cast<int>(f.prompts.questions.size()), questions);
    QCOMPARE(QFile::exists(path), choice == int(SaveChoice::Save) && change);
    if (QFile::exists(path)) QVERIFY(readAll(path).endsWith("w1,changed\r\n"));
  }

  void anOptionFieldOrRowsCountAsChanges_data() {
    QTest::addColumn<int>("what");
    QTest::addRow("ID typed") << 0;
    QTest::addRow("description typed") << 1;
    QTest::addRow("check box clicked") << 2;
  }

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
    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.idEdit()),
                            static_cast<QWidget*>(f.grid())}) {
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
      QTest::keyClick(target, Qt::Key_Escape);
      QTest::keyClick(target, Qt::Key_Enter);
    }
    QVERIFY(w.isVisible());
    QVERIFY(f.prompts.questions.empty());
  }

  void exitClosesTheWindow() {
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTest::mouseClick(f.window->exitButton(), Qt::LeftButton);
    QVERIFY(!f.window->isVisible());
    f.window->show();
    f.window->action(QStringLiteral("E&xit"))->trigger();
    QVERIFY(!f.window->isVisible());
  }

  void writeWordListQuotesOnlyWhereNeeded() {
    QTemporaryDir folder;
    Fixture f(5);
    CGlossworkDlg& w = *f.window;
    f.grid()->setCellBytes(1, 1, "a\"b");
    f.grid()->setCellBytes(1, 2, "a,b");
    f.grid()->setCellBytes(2, 2, " lead");
    f.grid()->setCellBytes(3, 2, "");
    f.grid()->setCellBytes(4, 1, "");
    f.grid()->setCellBytes(4, 2, "");
    w.idEdit()->setText(QStringLiteral("Quote"));
    w.descriptionEdit()->setPlainText(QStringLiteral("one\ntwo"));
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    QVERIFY(w.writeWordList(path));
    QCOMPARE(readAll(path),
             QByteArray("#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Quote]-TITLE=[Dictionary]-UNICODE=[0]"
                        "-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[one\\ntwo]-ABBREVIATION=[]\r\n"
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
    f.grid()->setCellBytes(1, 1, "");
    const QString path = folder.filePath(QStringLiteral("out.csv"));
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
    const QString missing = folder.filePath(QStringLiteral("no/such/folder/out.csv"));
    QVERIFY(!f.window->writeWordList(missing));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY(f.prompts.shown[0].text.startsWith(QStringLiteral("Could not write ")));
    QVERIFY(f.prompts.shown[0].text.contains(missing));
    // A failed Save as CSV keeps the changes marked.
    QVERIFY(f.grid()->setCellText(1, 1, QStringLiteral("x")));
    f.prompts.files.push_back(missing);
    QVERIFY(!f.window->saveAsCsv());
    QVERIFY(f.window->isModified());
    QCOMPARE(f.prompts.fileRequests.at(0).defaultSuffix, QStringLiteral("csv"));
    QCOMPARE(f.prompts.fileRequests.at(0).name, QStringLiteral("none"));
  }

  void helpOpensTheFirstManualFound() {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("installed"));
    QFile manual(folder.filePath(QStringLiteral("installed/manual.htm")));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    Fixture f;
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
    QVERIFY(f.prompts.shown[0].text.startsWith(QStringLiteral("Unable to open hyperlink:\n\n")));
  }

  void defaultManualFoldersEndWithTheCurrentFolder() {
    Fixture f;
    const QStringList folders = f.window->manualFolders();
    QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
    QVERIFY(folders.at(1).endsWith(QString::fromUtf8(glosswork::config::kDocFolder)));
    QCOMPARE(folders.last(), QDir::currentPath());
  }

  void helpWithoutManualShowsWhereToGetIt() {
    QTemporaryDir folder;
    Fixture f;
    f.window->setManualFolders({folder.path()});
    QString link;
    QString text;
    f.prompts.onDialog = [&](QDialog& dialog) {
      auto* box = qobject_cast<glosswork::ManualMissingBox*>(&dialog);
      QVERIFY(box);
      link = box->manualLink()->link();
      for (QLabel* label : box->findChildren<QLabel*>())
        if (label != box->manualLink()) text += label->text();
    };
    f.window->showHelpContents();
    QCOMPARE(f.prompts.dialogs, QStringList{QStringLiteral("Error")});
    QCOMPARE(text, QStringLiteral("Manual is not installed, to browse or download manual \nvisit "
                                  "our web site at"));
    QCOMPARE(link, QStringLiteral("http://www.example.org/glosswork/manual.htm"));
    QVERIFY(f.opener.opened.empty());
  }

  void aboutShowsTheVersionAndTheLinks() {
    Fixture f;
    QString version;
    QString web;
    QString mail;
    QString mailTip;
    QString texts;
    f.prompts.onDialog = [&](QDialog& dialog) {
      auto* box = qobject_cast<glosswork::AboutBox*>(&dialog);
      QVERIFY(box);
      for (const QLabel* label : box->findChildren<QLabel*>()) texts += label->text() + u'\n';
      version = box->versionText();
      web = box->webLink()->link();
      mail = box->mailLink()->link();
      mailTip = box->mailLink()->toolTip();
    };
    f.window->action(QStringLiteral("&About"))->trigger();
    QCOMPARE(f.prompts.dialogs,
             QStringList{QStringLiteral("About QV Glossaview Dictionary Maker")});
    QCOMPARE(version, QStringLiteral("1.3.5"));
    QCOMPARE(web, QStringLiteral("http://www.example.org/glosswork"));
    QCOMPARE(mail, QStringLiteral("mailto:dictionaries@example.org"));
    QCOMPARE(mailTip, QStringLiteral("E-mail dictionaries@example.org"));
    QVERIFY2(texts.contains(QStringLiteral("Copyright (C) 2026 The Glosswork authors\n"
                                           "Released under the MIT licence\n")),
             qPrintable(texts));
  }
};

QTEST_MAIN(GlossworkDlgTest)
#include "glosswork_dlg_test.moc"
