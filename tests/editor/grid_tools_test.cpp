// The grid's tools in the window: the keys reach the clipboard, clear,
// find and replace commands, and each change is one undo step.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>

#include "cell_delegate.h"
#include "document.h"
#include "find_bar.h"
#include "glosswork_dlg.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::CGlossworkDlg;
using glosswork::WordGrid;
using glosswork::WordListModel;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

struct Fixture {
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  explicit Fixture(Rows rows) {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    window->document().loadRows(rows);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("the window is not active");
    window->grid()->setFocus();
  }
  WordListModel& words() { return window->document().words(); }
  QUndoStack& undo() { return window->document().undoStack(); }
  Rows rows() {
    Rows out;
    for (int i = 0; i < words().rowCount(); ++i)
      out.emplace_back(words().bytes(i, 0), words().bytes(i, 1));
    return out;
  }
  // Cells (model rows and columns) from top left to bottom right selected,
  // the first current.
  void select(int top, int left, int bottom, int right) {
    WordGrid* grid = window->grid();
    grid->setCurrentIndex(words().index(top, left));
    grid->selectionModel()->select(
        QItemSelection(words().index(top, left), words().index(bottom, right)),
        QItemSelectionModel::ClearAndSelect);
  }
  void key(QWidget* to, QKeyCombination combination) {
    QTest::keyClick(to, combination.key(), combination.keyboardModifiers());
  }
};

}  // namespace

Q_DECLARE_METATYPE(Rows)

class GridToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void theClipboardKeysOnTheGridAreOneStepEach() {
    Fixture f(Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}});
    WordGrid* grid = f.window->grid();
    f.select(0, 0, 1, 1);
    f.key(grid, Qt::CTRL | Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\t1\nb\t2"));
    QCOMPARE(f.undo().count(), 0);

    // Pasted at the last row: one row added, one step, undone whole.
    f.select(2, 0, 2, 0);
    f.key(grid, Qt::CTRL | Qt::Key_V);
    QCOMPARE(f.rows(), (Rows{{"a", "1"}, {"b", "2"}, {"a", "1"}, {"b", "2"}}));
    QCOMPARE(f.undo().count(), 1);
    QVERIFY(f.window->isModified());
    f.key(grid, Qt::CTRL | Qt::Key_Z);
    QCOMPARE(f.rows(), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    QVERIFY(!f.window->isModified());
    f.key(grid, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QCOMPARE(f.rows().size(), size_t(4));
    f.key(grid, Qt::CTRL | Qt::Key_Z);

    // Cut: the text on the clipboard, the cells empty, one step.
    f.select(1, 1, 2, 1);
    f.key(grid, Qt::CTRL | Qt::Key_X);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2\n3"));
    QCOMPARE(f.rows(), (Rows{{"a", "1"}, {"b", ""}, {"c", ""}}));
    QCOMPARE(f.undo().count(), 1);

    // Delete clears the selected cells.
    f.select(0, 0, 0, 1);
    f.key(grid, Qt::Key_Delete);
    QCOMPARE(f.rows(), (Rows{{"", ""}, {"b", ""}, {"c", ""}}));
    QCOMPARE(f.undo().count(), 2);
    f.key(grid, Qt::CTRL | Qt::Key_Z);
    f.key(grid, Qt::CTRL | Qt::Key_Z);
    QCOMPARE(f.rows(), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  }

  // In a text field the keys are the field's: the grid's cells stay.
  void theClipboardKeysInAFieldAreTheFields() {
    Fixture f(Rows{{"a", "1"}});
    QLineEdit* id = f.window->idEdit();
    id->setFocus();
    id->selectAll();
    f.key(id, Qt::CTRL | Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), id->text());
    f.key(id, Qt::Key_Delete);
    QCOMPARE(f.rows(), (Rows{{"a", "1"}}));
    QVERIFY(id->text().isEmpty());
  }

  // A spreadsheet's cell with line breaks: the escape in a description, a
  // space in a word, and a note on the status bar.
  void aPastedLineBreakIsReplacedAndTold() {
    Fixture f(Rows{{"a", "1"}});
    QGuiApplication::clipboard()->setText(QStringLiteral("\"two\r\nwords\"\t\"one\ntwo\"\r\n"));
    f.select(0, 0, 0, 0);
    f.key(f.window->grid(), Qt::CTRL | Qt::Key_V);
    QCOMPARE(f.rows(), (Rows{{"two words", "one\\ntwo"}}));
    QVERIFY2(f.window->statusBar()->currentMessage().startsWith(
                 QStringLiteral("Line breaks in 2 pasted cell(s) were replaced")),
             qPrintable(f.window->statusBar()->currentMessage()));
    // The pasted block is the selection.
    QCOMPARE(f.window->grid()->selectionModel()->selectedIndexes().size(), 2);
  }

  void aPasteTheCodePageCannotHoldIsRefused() {
    Fixture f(Rows{{"a", "1"}});
    f.window->languageBox()->setCurrentIndex(f.window->languageIndex("English"));
    QCOMPARE(f.words().codePage(), std::string("windows-1252"));
    const int steps = f.undo().count();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("\xD0\x96\tx"));
    f.select(0, 0, 0, 0);
    f.key(f.window->grid(), Qt::CTRL | Qt::Key_V);
    QCOMPARE(f.rows(), (Rows{{"a", "1"}}));
    QCOMPARE(f.undo().count(), steps);
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY2(f.prompts.shown[0].text.contains(QStringLiteral("Nothing was pasted")),
             qPrintable(f.prompts.shown[0].text));
  }

  void findKeysReachTheBar() {
    Fixture f(Rows{{"cat", "a pet"}, {"dog", "chases a cat"}, {"Cat", "x"}});
    f.key(f.window->grid(), Qt::CTRL | Qt::Key_F);
    glosswork::FindBar* bar = f.window->findBar();
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->replaceEdit()->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->findEdit());
    QTest::keyClicks(bar->findEdit(), QStringLiteral("cat"));
    // Enter finds from the current cell, the first.
    f.window->grid()->setCurrentIndex(f.words().index(0, 0));
    QTest::keyClick(bar->findEdit(), Qt::Key_Return);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(0, 0));
    f.key(f.window->grid(), Qt::Key_F3);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(1, 1));
    f.key(f.window->grid(), Qt::Key_F3);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(2, 0));
    f.key(f.window->grid(), Qt::SHIFT | Qt::Key_F3);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(1, 1));
    // Round from the last to the first, said on the bar.
    f.key(f.window->grid(), Qt::Key_F3);
    f.key(f.window->grid(), Qt::Key_F3);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(0, 0));
    QVERIFY2(bar->statusLabel()->text().contains(QStringLiteral("first row again")),
             qPrintable(bar->statusLabel()->text()));
    QVERIFY2(bar->statusLabel()->text().startsWith(
                 QStringLiteral("Found in the word of row 1: \"cat\".")),
             qPrintable(bar->statusLabel()->text()));
    // Escape closes the bar; F3 goes on finding, and says so on the status bar.
    QTest::keyClick(bar->findEdit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    f.key(f.window->grid(), Qt::Key_F3);
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(1, 1));
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Found in the description of row 2: \"chases a cat\"."));
  }

  // The bar's buttons stay where they are whatever its message says, so a
  // second click lands on the button the first one hit.
  void theBarsButtonsStayPutAsItsMessageChanges() {
    Fixture f(Rows{{"quagga",
                    "a wild horse of Africa with black and white stripes, as seen on the "
                    "plains; also called the zebra of the hills"},
                   {"x", "y"}});
    f.window->resize(1100, 700);
    f.key(f.window->grid(), Qt::CTRL | Qt::Key_H);
    glosswork::FindBar* bar = f.window->findBar();
    QTest::keyClicks(bar->findEdit(), QStringLiteral("zebra"));
    QTest::keyClicks(bar->replaceEdit(), QStringLiteral("zebre"));
    QApplication::processEvents();
    const QRect start = bar->replaceAllButton()->geometry();
    const QRect field = bar->findEdit()->geometry();
    f.window->grid()->setCurrentIndex(f.words().index(1, 0));
    QTest::keyClick(bar->findEdit(), Qt::Key_Return);
    QVERIFY(bar->statusLabel()->text().startsWith(QStringLiteral("Found in the description")));
    QApplication::processEvents();
    QCOMPARE(bar->replaceAllButton()->geometry(), start);
    QCOMPARE(bar->findEdit()->geometry(), field);
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(bar->statusLabel()->text(), QStringLiteral("1 replaced."));
    QApplication::processEvents();
    QCOMPARE(bar->replaceAllButton()->geometry(), start);
  }

  // A match found is painted inside its cell on the marker's colour, over
  // the matched text only and within the cell even when it lies past the
  // cell's edge; no editor opens, and the mark goes when the author moves on.
  void aFoundMatchIsMarkedInsideItsCell_data() {
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("before");  // the text before the match
    QTest::addRow("in view") << "one two three"
                             << "one ";
    QTest::addRow("past the edge") << QString(300, u'x') + " two" << QString();
  }

  void aFoundMatchIsMarkedInsideItsCell() {
    QFETCH(QString, definition);
    QFETCH(QString, before);
    Fixture f(Rows{{"alpha", definition.toStdString()}, {"two", "b"}});
    WordGrid* grid = f.window->grid();
    grid->setColumnWidth(2, 200);
    grid->setCurrentIndex(f.words().index(0, 0));
    glosswork::FindBar* bar = f.window->findBar();
    bar->findEdit()->setText(QStringLiteral("two"));
    QVERIFY(bar->findNext());
    const QModelIndex cell = f.words().index(0, 1);
    QCOMPARE(grid->currentIndex(), cell);
    QVERIFY(!grid->cellDelegate().openEditor());
    // The marked pixels: where they are, and whether any lies outside the cell.
    const auto marked = [grid](const QRect& inside, bool* outside) {
      const QImage shot = grid->viewport()->grab().toImage();
      const QColor colour = glosswork::CellDelegate::matchColour();
      QRect found;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (shot.pixelColor(x, y) == colour) {
            if (!inside.contains(x, y)) *outside = true;
            found |= QRect(x, y, 1, 1);
          }
      return found;
    };
    bool outside = false;
    const QRect rect = grid->visualRect(cell);
    const QRect mark = marked(rect, &outside);
    QVERIFY(!outside);
    QVERIFY(!mark.isEmpty());
    const QFontMetrics metrics(grid->font());
    QVERIFY2(mark.left() >= rect.left() + metrics.horizontalAdvance(before), qPrintable(before));
    QVERIFY(mark.width() >= metrics.horizontalAdvance(QStringLiteral("two")) - 2);
    QVERIFY(mark.width() < rect.width() / 2);
    // The next match, in another cell, moves the mark; another cell made
    // current, or a change of the cell's text, ends it.
    QVERIFY(bar->findNext());
    QCOMPARE(grid->currentIndex(), f.words().index(1, 0));
    QVERIFY(marked(grid->visualRect(f.words().index(1, 0)), &outside).isValid());
    QVERIFY(!outside);
    grid->setCurrentIndex(f.words().index(1, 1));
    QVERIFY(!marked(QRect(), &outside).isValid());
    grid->setCurrentIndex(f.words().index(0, 0));
    QVERIFY(bar->findNext());
    QVERIFY(marked(grid->visualRect(cell), &outside).isValid());
    f.words().setBytes(0, 1, "changed");
    QVERIFY(!marked(QRect(), &outside).isValid());
  }

  void replaceAllIsOneStepWithItsCount() {
    Fixture f(Rows{{"cat", "a cat, a Cat"}, {"dog", "no"}, {"cat", ""}});
    f.key(f.window->grid(), Qt::CTRL | Qt::Key_H);
    glosswork::FindBar* bar = f.window->findBar();
    QVERIFY(bar->replaceEdit()->isVisible());
    QTest::keyClicks(bar->findEdit(), QStringLiteral("cat"));
    QTest::keyClicks(bar->replaceEdit(), QStringLiteral("cow"));
    f.window->grid()->setCurrentIndex(f.words().index(1, 1));
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(bar->statusLabel()->text(), QStringLiteral("4 replaced."));
    QCOMPARE(f.rows(), (Rows{{"cow", "a cow, a cow"}, {"dog", "no"}, {"cow", ""}}));
    QCOMPARE(f.undo().count(), 1);
    QCOMPARE(f.undo().text(0), QStringLiteral("Replace All"));
    // The step leaves the author where they were; its undo shows where it was.
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(1, 1));
    f.undo().undo();
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(0, 0));
    QCOMPARE(f.rows(), (Rows{{"cat", "a cat, a Cat"}, {"dog", "no"}, {"cat", ""}}));
    QVERIFY(!f.window->isModified());
    f.undo().redo();
    QCOMPARE(f.rows(), (Rows{{"cow", "a cow, a cow"}, {"dog", "no"}, {"cow", ""}}));
  }

  // Replace: the first press finds, each next one replaces what it found
  // and finds on; each replacement its own step.
  void replaceFindsThenReplaces() {
    Fixture f(Rows{{"one", "two one"}});
    f.window->grid()->setCurrentIndex(f.words().index(0, 0));
    glosswork::FindBar* bar = f.window->findBar();
    bar->showReplace();
    bar->findEdit()->setText(QStringLiteral("one"));
    bar->replaceEdit()->setText(QStringLiteral("1"));
    QVERIFY(bar->replace());
    QCOMPARE(f.undo().count(), 0);
    QVERIFY(bar->replace());
    QCOMPARE(f.rows(), (Rows{{"1", "two one"}}));
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(0, 1));
    QVERIFY(bar->replace());
    QCOMPARE(f.rows(), (Rows{{"1", "two 1"}}));
    QCOMPARE(f.undo().count(), 2);
  }

  void sortByHeadwordIsOneStep() {
    Fixture f(Rows{{"pear", "p"}, {"", "none"}, {"Apple", "a"}, {"apple", "b"}});
    f.window->languageBox()->setCurrentIndex(f.window->languageIndex("English"));
    const int steps = f.undo().count();
    // The author's place follows its entry: pear's definition.
    f.window->grid()->setCurrentIndex(f.words().index(0, 1));
    f.window->action(QStringLiteral("&Sort by headword"))->trigger();
    QCOMPARE(f.rows(), (Rows{{"Apple", "a"}, {"apple", "b"}, {"pear", "p"}, {"", "none"}}));
    QCOMPARE(f.window->grid()->currentIndex(), f.words().index(2, 1));
    QCOMPARE(f.undo().count(), steps + 1);
    QCOMPARE(f.window->grid()->cellText(3, 0), QStringLiteral("3"));
    f.undo().undo();
    QCOMPARE(f.rows(), (Rows{{"pear", "p"}, {"", "none"}, {"Apple", "a"}, {"apple", "b"}}));
    // Sorted rows give no step.
    f.undo().redo();
    f.window->action(QStringLiteral("&Sort by headword"))->trigger();
    QCOMPARE(f.undo().count(), steps + 1);
  }

  void theEditMenuHoldsTheTools() {
    Fixture f(Rows{});
    for (const char* text : {"Cu&t", "&Copy", "&Paste", "Cl&ear cells", "&Find...", "Find &Next",
                             "Find Pre&vious", "Rep&lace...", "&Sort by headword"})
      QVERIFY2(f.window->action(QString::fromLatin1(text)), text);
    QCOMPARE(f.window->action(QStringLiteral("&Find..."))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(f.window->action(QStringLiteral("Rep&lace..."))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_H));
  }
};

QTEST_MAIN(GridToolsTest)
#include "grid_tools_test.moc"
