// The undo steps of replace-all and sort on a model, without a window.
#include "tool_commands.h"

#include <QUndoStack>
#include <QtTest>

#include "find_replace.h"
#include "undo_commands.h"
#include "word_list_model.h"

using glosswork::WordListModel;

using Rows = std::vector<std::pair<std::string, std::string>>;

namespace {

void fill(WordListModel& model, const Rows& rows) {
  model.resize(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    model.setBytes(i, 0, rows[i].first);
    model.setBytes(i, 1, rows[i].second);
  }
}

Rows rowsOf(const WordListModel& model) {
  Rows out;
  for (int i = 0; i < model.rowCount(); ++i) out.emplace_back(model.bytes(i, 0), model.bytes(i, 1));
  return out;
}

}  // namespace

class ToolCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Redone and undone again and again, the cells go back and forth, and
  // the step holds one copy of them: a replace-all as the window makes it,
  // without the bytes before in the list.
  void aReplaceAllStepSwapsTheCells() {
    WordListModel model;
    const Rows start = {{"cat", "a cat"}, {"dog", "no"}, {"cat", "cat"}};
    fill(model, start);
    const glosswork::Finder finder(
        model, {QStringLiteral("cat"), glosswork::FindScope::Both, false, true});
    glosswork::ReplaceResult result = glosswork::replaceAll(finder, QString(), false);
    QCOMPARE(result.count, 4);
    QUndoStack stack;
    int told = -1;
    auto* step = new glosswork::CellChangesCommand(model, QStringLiteral("Replace All"),
                                                   std::move(result.changes),
                                                   [&told](int row, int) { told = row; });
    // Cells emptied are changes too, though their before was not copied.
    QVERIFY(!step->empty());
    stack.push(step);
    const Rows replaced = {{"", "a "}, {"dog", "no"}, {"", ""}};
    QCOMPARE(rowsOf(model), replaced);
    QCOMPARE(told, 0);
    for (int round = 0; round < 2; ++round) {
      stack.undo();
      QCOMPARE(rowsOf(model), start);
      stack.redo();
      QCOMPARE(rowsOf(model), replaced);
    }
  }

  void changesThatLeaveACellAsItIsAreNoStep() {
    WordListModel model;
    fill(model, {{"a", "b"}});
    glosswork::CellChangesCommand same(model, QString(), {{0, 0, "", "a"}, {5, 0, "", "x"}});
    QVERIFY(same.empty());
    // A cell named twice is compared with the bytes the earlier change left:
    // back to its own bytes is a change from the earlier one's, and the same
    // bytes again are none.
    QUndoStack stack;
    auto* twice = new glosswork::CellChangesCommand(
        model, QString(), {{0, 1, "", "c"}, {0, 0, "", "x"}, {0, 1, "", "b"}, {0, 0, "", "x"}});
    QCOMPARE(twice->size(), size_t(3));
    stack.push(twice);
    QCOMPARE(rowsOf(model), (Rows{{"x", "b"}}));
    stack.undo();
    QCOMPARE(rowsOf(model), (Rows{{"a", "b"}}));
  }

  void aSortStepMovesTheRowsAndBack() {
    WordListModel model;
    const Rows start = {{"c", "3"}, {"a", "1"}, {"b", "2"}};
    fill(model, start);
    QUndoStack stack;
    stack.push(new glosswork::ReorderRowsCommand(model, QStringLiteral("Sort"), {1, 2, 0}));
    QCOMPARE(rowsOf(model), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    stack.undo();
    QCOMPARE(rowsOf(model), start);
    stack.redo();
    QCOMPARE(rowsOf(model), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  }
};

QTEST_MAIN(ToolCommandsTest)
#include "tool_commands_test.moc"
