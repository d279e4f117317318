// Blocks of cells on the clipboard: copy, cut, paste and clear, on the
// model alone.
#include "cell_block.h"

#include <QtTest>

#include "word_list_model.h"

using glosswork::CellBlock;
using glosswork::CellChange;
using glosswork::CellChanges;
using glosswork::WordListModel;

using Rows = std::vector<std::pair<std::string, std::string>>;
// The alias is needed as well as the declaration: the macro takes one argument, and the comma
// inside the pair type would split it.
Q_DECLARE_METATYPE(Rows)

namespace glosswork {

// Stands in the namespace of CellChange so that argument-dependent lookup finds it when QCOMPARE
// compares whole lists of changes.
bool operator==(const CellChange& a, const CellChange& b) {
  return a.row == b.row && a.column == b.column && a.before == b.before && a.after == b.after;
}

}  // namespace glosswork

namespace {

// The rows must exist before their cells are set. The cells are given as raw bytes, so a test can
// also store bytes that do not decode, such as FF FE.
void fill(WordListModel& model, const Rows& rows) {
  model.resize(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    model.setBytes(i, WordListModel::kWordColumn, rows[i].first);
    model.setBytes(i, WordListModel::kDefinitionColumn, rows[i].second);
  }
}

// The rows after the plan's changes, as the document would apply them.
Rows applied(const WordListModel& model, const glosswork::PastePlan& plan) {
  Rows rows;
  for (int i = 0; i < model.rowCount(); ++i)
    rows.emplace_back(model.bytes(i, 0), model.bytes(i, 1));
  // The added rows are appended empty before the changes run, because changes may point into them;
  // their before is then the empty string.
  rows.resize(rows.size() + static_cast<size_t>(plan.rowsAdded));
  for (const CellChange& change : plan.changes) {
    // at() throws for a row that the plan neither found nor added.
    std::string& cell = change.column == 0 ? rows.at(change.row).first : rows.at(change.row).second;
    if (cell != change.before) qWarning("a change's before is not the cell's bytes");
    cell = change.after;
  }
  return rows;
}

}  // namespace

using Block = QList<QStringList>;
// One list of cells for each row; rows may differ in length, since an empty line gives a single
// empty cell.
Q_DECLARE_METATYPE(Block)

class CellBlockTest : public QObject {
  Q_OBJECT

 private slots:
  void copiesABlockAsTabSeparatedRows() {
    WordListModel model;
    fill(model, {{"apple", "a fruit\\nround"}, {"desk", "has\ta tab"}, {"\"quoted\"", "q"}});
    // The braces give first row, first column, last row and last column, counted from 0 and
    // inclusive. A cell holding a TAB or opening with a quote is quoted and its quotes doubled;
    // the backslash and n in the first definition are two plain characters and need no quotes. No
    // line break follows the last row.
    QCOMPARE(glosswork::copyBlock(model, {0, 0, 2, 1}),
             QStringLiteral("apple\ta fruit\\nround\ndesk\t\"has\ta tab\"\n\"\"\"quoted\"\"\"\tq"));
    // One column, and a block reaching past the rows takes the rows there are.
    QCOMPARE(glosswork::copyBlock(model, {1, 0, 5, 0}), QStringLiteral("desk\n\"\"\"quoted\"\"\""));
    QCOMPARE(glosswork::copyBlock(model, {0, 1, 0, 1}), QStringLiteral("a fruit\\nround"));
  }

  void copiesTheTextTheCodePageShows() {
    WordListModel model;
    model.setCodePage("windows-1251");
    // In windows-1251 the byte E0 is U+0430, which the expected text spells as D0 B0 in UTF-8. The
    // clipboard gets decoded text, not the stored bytes.
    fill(model, {{"\xE0\xF0\xE1\xF3\xE7", "\xEF"}});
    QCOMPARE(glosswork::copyBlock(model, {0, 0, 0, 1}),
             QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7\t\xD0\xBF"));
  }

  // Qt Test calls this function first, by its _data suffix, then runs the test once for each row.
  // The column names must match those in QFETCH.
  void parsesTheClipboardsOfSpreadsheetsAndEditors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Block>("rows");
    QTest::addRow("a spreadsheet's CR LF rows, last one ended") << "a\tb\r\nc\td\r\n"
                                                                << Block{{"a", "b"}, {"c", "d"}};
    QTest::addRow("LF rows, last one not ended") << "a\tb\nc\td" << Block{{"a", "b"}, {"c", "d"}};
    QTest::addRow("a lone CR ends a row") << "a\rb" << Block{{"a"}, {"b"}};
    QTest::addRow("quoted cells with a line break, a TAB and a quote")
        << "\"two\nlines\"\t\"a\tb\"\r\n\"say \"\"hi\"\"\"\tx\r\n"
        << Block{{"two\nlines", "a\tb"}, {"say \"hi\"", "x"}};
    QTest::addRow("a quoted cell with a CR LF inside") << "w\t\"one\r\ntwo\"\r\n"
                                                       << Block{{"w", "one\r\ntwo"}};
    // The second quote is followed by a space, not by a TAB or a row end, so both quotes stay as
    // part of the cell.
    QTest::addRow("a quote that does not end the cell is text") << "\"a\" b\tc\n"
                                                                << Block{{"\"a\" b", "c"}};
    // As no closing quote comes, the TAB and the LF after it still separate cells and rows.
    QTest::addRow("an unclosed quote is text to the line's end")
        << "\"open\tx\ny" << Block{{"\"open", "x"}, {"y"}};
    QTest::addRow("a text editor's line with one TAB")
        << "word\tits definition, with, commas" << Block{{"word", "its definition, with, commas"}};
    // The empty line in the middle is a row of one empty cell, the TAB after "a" gives it an empty
    // second cell, and the last LF opens no further row.
    QTest::addRow("empty cells and an empty row") << "\tb\n\na\t\n"
                                                  << Block{{"", "b"}, {""}, {"a", ""}};
    QTest::addRow("nothing") << "" << Block{};
    QTest::addRow("one cell") << "one" << Block{{"one"}};
  }

  void parsesTheClipboardsOfSpreadsheetsAndEditors() {
    QFETCH(QString, text);
    QFETCH(Block, rows);
    QCOMPARE(glosswork::parseBlock(text), rows);
  }

  // What is copied comes back as it was when pasted, whatever it holds.
  void aCopiedBlockPastesBackUnchanged() {
    WordListModel model;
    // Covers what quoting must carry: outer quotes, a TAB, a cell of two quotes and an empty last
    // cell. The backslash and n are not a line break, so none is counted as replaced.
    const Rows rows = {{"\"quoted\"", "a\tb"}, {"x", "line\\nbreak"}, {"", "\"\""}, {"y", ""}};
    fill(model, rows);
    const QString text = glosswork::copyBlock(model, {0, 0, 3, 1});
    WordListModel other;
    // One row stands ready, so pasting four has to add three.
    other.resize(1);
    const glosswork::PastePlan plan = glosswork::planPaste(other, 0, 0, text);
    QVERIFY(!plan.refused());
    QCOMPARE(plan.rowsAdded, 3);
    QCOMPARE(plan.lineBreaksReplaced, 0);
    QCOMPARE(applied(other, plan), rows);
  }

  void pastesAtTheCurrentCell_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("after");
    QTest::addColumn<int>("rowsAdded");
    QTest::addColumn<int>("replaced");
    const Rows start = {{"a", "1"}, {"b", "2"}};
    QTest::addRow("two rows over the second, one added")
        << 1 << 0 << "x\ty\r\nz\tw\r\n"
        << Rows{{"a", "1"}, {"x", "y"}, {"z", "w"}} << 1 << 0;
    QTest::addRow("one column into the definitions")
        << 0 << 1 << "p\nq" << Rows{{"a", "p"}, {"b", "q"}} << 0 << 0;
    // No column lies to the right of the definition, so the surplus cell is kept in it after a TAB
    // instead of being dropped.
    QTest::addRow("two cells at the definition: the rest joins it with a TAB")
        << 0 << 1 << "p\tq" << Rows{{"a", "p\tq"}, {"b", "2"}} << 0 << 0;
    QTest::addRow("three cells at the headword: the definition keeps its TAB")
        << 0 << 0 << "w\td\te" << Rows{{"w", "d\te"}, {"b", "2"}} << 0 << 0;
    // The CR LF in the headword becomes one space and counts once; with the LF in the definition
    // that makes 2.
    QTest::addRow("a line break in a definition is the escape, in a headword a space")
        << 0 << 0 << "\"two\r\nwords\"\t\"one\ntwo\""
        << Rows{{"two words", "one\\ntwo"}, {"b", "2"}} << 0 << 2;
    // The TAB is counted with the replaced line breaks. Only one cell is pasted, so the definition
    // "2" stays.
    QTest::addRow("a TAB in a headword is a space")
        << 1 << 0 << "\"t\tab\"" << Rows{{"a", "1"}, {"t ab", "2"}} << 0 << 1;
    // Row 2 is one past the last row, and pasting there adds it.
    QTest::addRow("past the end, from an empty grid's next row")
        << 2 << 0 << "n\tm" << Rows{{"a", "1"}, {"b", "2"}, {"n", "m"}} << 1 << 0;
    // A single TAB is two empty cells, so both cells of the row are emptied.
    QTest::addRow("empty cells empty the cells")
        << 0 << 0 << "\t" << Rows{{"", ""}, {"b", "2"}} << 0 << 0;
  }

  void pastesAtTheCurrentCell() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(Rows, after);
    QFETCH(int, rowsAdded);
    QFETCH(int, replaced);
    WordListModel model;
    fill(model, {{"a", "1"}, {"b", "2"}});
    const glosswork::PastePlan plan = glosswork::planPaste(model, row, column, text);
    QVERIFY(!plan.refused());
    QCOMPARE(plan.rowsAdded, rowsAdded);
    QCOMPARE(plan.lineBreaksReplaced, replaced);
    QCOMPARE(applied(model, plan), after);
    // The model itself is never changed by a plan.
    QCOMPARE(model.bytes(0, 0), std::string("a"));
  }

  // Only the cells that change are changes, and the bytes of a cell given
  // the text it shows stay, even where they do not decode.
  void aCellGivenItsOwnTextKeepsItsBytes() {
    WordListModel model;
    fill(model, {{"same", "\xFF\xFE"}, {"b", "2"}});
    // The text shown for bytes that do not decode need not encode back to them, so the paste must
    // be compared with the shown text for the cell to keep FF FE.
    const QString shown = model.decode("\xFF\xFE");
    const glosswork::PastePlan plan =
        glosswork::planPaste(model, 0, 0, QStringLiteral("same\t") + shown + "\nnew\t2");
    QCOMPARE(plan.changes, (CellChanges{{1, 0, "b", "new"}}));
  }

  void aCharacterTheCodePageLacksRefusesThePaste() {
    WordListModel model;
    model.setCodePage("windows-1252");
    fill(model, {{"a", "1"}});
    const glosswork::PastePlan plan =
        glosswork::planPaste(model, 0, 0, QString::fromUtf8("caf\xC3\xA9\tok\nzhuk\t\xD0\x96uk"));
    // Row 1 alone would fit, as windows-1252 has é, but the character in row 2 refuses the whole
    // paste: no changes and no added row. The message counts rows from 1.
    QVERIFY(plan.refused());
    QVERIFY(plan.changes.empty());
    QCOMPARE(plan.rowsAdded, 0);
    QCOMPARE(plan.refusal,
             QString::fromUtf8("The character \"\xD0\x96\" (U+0416) cannot be written in "
                               "windows-1252.\nNothing was pasted (the character was for row 2)."));
    // What the code page holds is stored in its bytes, never in UTF-8.
    const glosswork::PastePlan fits =
        glosswork::planPaste(model, 0, 0, QString::fromUtf8("caf\xC3\xA9"));
    QCOMPARE(fits.changes, (CellChanges{{0, 0, "a", "caf\xE9"}}));
  }

  void clearsTheSelectedCells() {
    WordListModel model;
    // The cells below are given out of order, yet the changes come back by row and column. The
    // cell named twice gives one change, the empty headword in row 1 and the missing row 7 none.
    fill(model, {{"a", "1"}, {"", "2"}, {"c", ""}});
    // Cells picked one by one, twice, and past the rows; empty cells are no change.
    QCOMPARE(glosswork::clearCells(model, {{2, 0}, {0, 1}, {1, 0}, {0, 1}, {7, 0}}),
             (CellChanges{{0, 1, "1", ""}, {2, 0, "c", ""}}));
    QCOMPARE(glosswork::clearBlock(model, {0, 0, 1, 1}),
             (CellChanges{{0, 0, "a", ""}, {0, 1, "1", ""}, {1, 1, "2", ""}}));
  }
};

// Runs with a core application only, so the test needs no display. The moc file is included last
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(CellBlockTest)
#include "cell_block_test.moc"
