// The document without a window: its undo steps, saving in both forms, the
// recent files and the engine link of each document.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "change_report.h"
#include "document.h"
#include "engine/report.h"
#include "recent_files.h"
#include "scripted_prompts.h"
#include "status_line.h"
#include "undo_commands.h"

using glosswork::CellChange;
using glosswork::Document;
using glosswork::ListForm;
using glosswork::OptionField;
using glosswork::RecentFiles;
using glosswork::WordListModel;
using glossworktest::ScriptedPrompts;

namespace {

constexpr int W = WordListModel::kWordColumn;
constexpr int D = WordListModel::kDefinitionColumn;

// "word=definition" per row, the document's bytes as they stand.
QStringList rowsOf(const Document& document) {
  QStringList rows;
  const WordListModel& words = document.words();
  for (int row = 0; row < words.rowCount(); ++row)
    rows << QString::fromStdString(std::string(words.bytes(row, W)) + "=" +
                                   std::string(words.bytes(row, D)));
  return rows;
}

void fill(Document& document, const QStringList& rows) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const QString& row : rows) {
    const QStringList cells = row.split(u'=');
    entries.emplace_back(cells.value(0).toStdString(), cells.value(1).toStdString());
  }
  document.loadRows(entries);
  document.resetHistory(false);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

struct Fixture {
  ScriptedPrompts prompts;
  Document document{prompts};
  QAbstractItemModelTester tester{&document.words(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest};
  explicit Fixture(const QStringList& rows = {"a=1", "b=2", "c=3", "d=4", "e=5"}) {
    document.setLanguages({QStringLiteral("English"), QStringLiteral("Russian")});
    glosswork::DocumentOptions options;
    options.sourceLanguageIndex = 0;
    document.setOptions(options);
    fill(document, rows);
  }
  QUndoStack& stack() { return document.undoStack(); }
};

}  // namespace

class DocumentModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // Each row step: done, undone to the rows before, redone to the rows after,
  // one step each, and the changed state following the stack.
  void rowStepsUndoAndRedo_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("after");
    QTest::addRow("insert") << 0 << QStringList{"a=1", "=", "=", "b=2", "c=3", "d=4", "e=5"};
    QTest::addRow("append") << 1 << QStringList{"a=1", "b=2", "c=3", "d=4", "e=5", "=", "="};
    QTest::addRow("remove one run") << 2 << QStringList{"a=1", "d=4", "e=5"};
    QTest::addRow("remove scattered") << 3 << QStringList{"b=2", "d=4"};
    QTest::addRow("clear cells") << 4 << QStringList{"=1", "b=2", "c=", "d=4", "e=5"};
    QTest::addRow("edit a cell") << 5 << QStringList{"a=1", "b=2", "c=three", "d=4", "e=5"};
  }
  void rowStepsUndoAndRedo() {
    QFETCH(int, step);
    QFETCH(QStringList, after);
    Fixture f;
    const QStringList before = rowsOf(f.document);
    QSignalSpy modified(&f.document, &Document::modifiedChanged);
    switch (step) {
      case 0: f.document.insertRows(1, 2, QStringLiteral("Insert")); break;
      case 1: f.document.appendRows(2); break;
      case 2: f.document.removeRows({2, 1}, QStringLiteral("Delete")); break;
      case 3: f.document.removeRows({4, 0, 2}, QStringLiteral("Delete")); break;
      case 4: QVERIFY(f.document.clearCells(QStringLiteral("Clear"), {{0, W}, {2, D}})); break;
      case 5:
        QVERIFY(
            f.document.words().setData(f.document.words().index(2, D), QStringLiteral("three")));
        break;
    }
    QCOMPARE(rowsOf(f.document), after);
    QCOMPARE(f.stack().count(), 1);
    QVERIFY(f.document.isModified());
    QCOMPARE(modified.size(), 1);
    f.stack().undo();
    QCOMPARE(rowsOf(f.document), before);
    QVERIFY(!f.document.isModified());
    QCOMPARE(modified.size(), 2);
    f.stack().redo();
    QCOMPARE(rowsOf(f.document), after);
    QVERIFY(f.document.isModified());
  }

  // The step for a set of cells keeps only the cells that change, and a
  // cell named twice goes back to its first bytes.
  void aSetOfCellChangesIsOneCompactStep() {
    Fixture f;
    std::vector<CellChange> changes = {{0, W, "a", "A"},
                                       {1, D, "2", "2"},  // stays: left out
                                       {3, W, "d", "D"},
                                       {3, W, "D", "DD"}};
    auto* command = new glosswork::CellChangesCommand(f.document, QStringLiteral("Replace all"),
                                                      std::move(changes));
    QCOMPARE(command->size(), size_t(3));
    f.document.push(command);
    QCOMPARE(rowsOf(f.document), (QStringList{"A=1", "b=2", "c=3", "DD=4", "e=5"}));
    QCOMPARE(f.stack().undoText(), QStringLiteral("Replace all"));
    f.stack().undo();
    QCOMPARE(rowsOf(f.document), (QStringList{"a=1", "b=2", "c=3", "d=4", "e=5"}));
    // Nothing that changes: no step at all.
    QVERIFY(!f.document.changeCells(QStringLiteral("None"), {{0, W, "a", "a"}}));
    QCOMPARE(f.stack().count(), 1);
  }

  // A step over every cell holds one copy of the bytes it changed, not
  // two: the step's bytes and its own size stay within 1.5 times the
  // changed cells' bytes and far under the list's.
  void aStepOverEveryCellHoldsOneCopy() {
    // Without the model tester, which checks each of the cells' signals.
    ScriptedPrompts prompts;
    Document document(prompts);
    const std::string definition(200, 'd');
    std::vector<std::pair<std::string, std::string>> rows(2000, {"word", definition});
    document.loadRows(rows);
    std::vector<CellChange> changes;
    for (int row = 0; row < 2000; ++row)
      changes.push_back({row, D, definition, std::string(200, 'e')});
    auto* command =
        new glosswork::CellChangesCommand(document, QStringLiteral("Replace all"), changes);
    const size_t changed = 2000 * 200;
    QVERIFY2(command->heldBytes() < changed * 3 / 2,
             qPrintable(QString::number(command->heldBytes())));
    document.push(command);
    QVERIFY(command->heldBytes() < changed * 3 / 2);
    QCOMPARE(document.words().bytes(1999, D), std::string(200, 'e'));
    document.undoStack().undo();
    QCOMPARE(document.words().bytes(1999, D), definition);
  }

  // A step of several pushes (rows added, then cells filled) undoes at once.
  void aStepOfSeveralPushesUndoesAtOnce() {
    Fixture f({"a=1"});
    f.document.beginStep(QStringLiteral("Paste"));
    f.document.appendRows(2);
    f.document.changeCells(QStringLiteral("cells"), {{1, W, "", "x"}, {2, D, "", "y"}});
    f.document.endStep();
    QCOMPARE(rowsOf(f.document), (QStringList{"a=1", "x=", "=y"}));
    QCOMPARE(f.stack().count(), 1);
    f.stack().undo();
    QCOMPARE(rowsOf(f.document), QStringList{"a=1"});
    f.stack().redo();
    QCOMPARE(rowsOf(f.document), (QStringList{"a=1", "x=", "=y"}));
  }

  // Every option field: a step of its own, undone and redone, told to the
  // view each time.
  void optionChangesUndoAndRedo_data() {
    QTest::addColumn<OptionField>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addRow("debug mode") << OptionField::DebugMode << QVariant(true);
    QTest::addRow("smallest") << OptionField::Smallest << QVariant(true);
    QTest::addRow("large font") << OptionField::LargeFont << QVariant(true);
    QTest::addRow("unicode") << OptionField::Unicode << QVariant(true);
    QTest::addRow("id") << OptionField::Id << QVariant(QStringLiteral("abc"));
    QTest::addRow("title") << OptionField::Title << QVariant(QStringLiteral("My words"));
    QTest::addRow("abbreviations") << OptionField::Abbreviations << QVariant(QStringLiteral("n."));
    QTest::addRow("description") << OptionField::Description << QVariant(QStringLiteral("(c)"));
    QTest::addRow("language") << OptionField::SourceLanguage << QVariant(1);
  }
  void optionChangesUndoAndRedo() {
    QFETCH(OptionField, field);
    QFETCH(QVariant, value);
    Fixture f;
    const QVariant before = f.document.option(field);
    QVERIFY(before != value);
    QSignalSpy told(&f.document, &Document::optionChanged);
    f.document.setOption(field, value);
    QCOMPARE(f.document.option(field), value);
    QVERIFY(f.document.isModified());
    f.stack().undo();
    QCOMPARE(f.document.option(field), before);
    QVERIFY(!f.document.isModified());
    f.stack().redo();
    QCOMPARE(f.document.option(field), value);
    QCOMPARE(told.size(), 3);
    QCOMPARE(told.at(2).at(0).value<OptionField>(), field);
  }

  // The code page follows the options: Unicode and the language re-read the
  // bytes, an undo reads them as before.
  void theCodePageFollowsTheOptions() {
    Fixture f;
    QCOMPARE(f.document.words().codePage(), f.document.codePage());
    const std::string english = f.document.codePage();
    f.document.setOption(OptionField::SourceLanguage, 1);
    QCOMPARE(f.document.words().codePage(), std::string("windows-1251"));
    f.document.setOption(OptionField::Unicode, true);
    QCOMPARE(f.document.words().codePage(), std::string("UTF-8"));
    f.stack().undo();
    f.stack().undo();
    QCOMPARE(f.document.words().codePage(), english);
  }

  // Typing in one field is one step; typing it back to where it began
  // leaves no step; another field starts its own.
  void typingInAFieldIsOneStep() {
    Fixture f;
    for (const char* text : {"D", "Di", "Dic"})
      f.document.setOption(OptionField::Title, QString::fromLatin1(text));
    QCOMPARE(f.stack().count(), 1);
    f.document.setOption(OptionField::Id, QStringLiteral("x"));
    QCOMPARE(f.stack().count(), 2);
    f.stack().undo();
    f.stack().undo();
    QCOMPARE(f.document.options().title, QStringLiteral("Dictionary"));
    f.stack().clear();
    f.document.setOption(OptionField::Id, QStringLiteral("nonex"));
    f.document.setOption(OptionField::Id, QStringLiteral("none"));
    QCOMPARE(f.stack().count(), 0);
    QVERIFY(!f.document.isModified());
  }

  // Save writes the form asked for, byte for byte; the empty rows leave as a
  // step that an undo brings back, marked as changed.
  void savesInBothForms_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("CSV") << int(ListForm::Csv)
                         << QByteArray(
                                "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[none]-TITLE=[Dictionary]"
                                "-UNICODE=[0]-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[]"
                                "-ABBREVIATION=[]-LANGUAGE=[English]\r\n"
                                "a,\"x, y\"\r\nb\r\n");
    QTest::addRow("TAB") << int(ListForm::Tab) << QByteArray("a\tx, y\r\nb\t\r\n");
  }
  void savesInBothForms() {
    QFETCH(int, form);
    QFETCH(QByteArray, written);
    Fixture f({"a=x, y", "=", "b="});
    f.document.setOption(OptionField::LargeFont, false);  // no change: no step
    QCOMPARE(f.stack().count(), 0);
    f.document.setCell(1, D, "");
    f.document.setCell(0, W, "a");  // the same bytes: no step
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    f.document.setCell(2, D, "");
    QString error;
    QVERIFY2(f.document.save(path, ListForm(form), &error), qPrintable(error));
    QCOMPARE(readAll(path), written);
    QCOMPARE(f.document.filePath(), path);
    QCOMPARE(f.document.name(), QStringLiteral("list"));
    QCOMPARE(int(f.document.form()), form);
    QVERIFY(!f.document.isModified());
    QCOMPARE(rowsOf(f.document), (QStringList{"a=x, y", "b="}));
    f.stack().undo();
    QCOMPARE(rowsOf(f.document), (QStringList{"a=x, y", "=", "b="}));
    QVERIFY(f.document.isModified());
    f.stack().redo();
    QVERIFY(!f.document.isModified());
  }

  void aFailedSaveKeepsTheDocument() {
    Fixture f;
    f.document.setCell(0, W, "z");
    QTemporaryDir dir;
    QString error;
    // A folder stands at the path.
    QVERIFY(!f.document.save(dir.path(), ListForm::Csv, &error));
    QVERIFY(error.contains(QStringLiteral("not a regular file")));
    QVERIFY(f.document.isModified());
    QVERIFY(f.document.filePath().isEmpty());
    // An option the code page cannot hold is named.
    f.document.setOption(OptionField::Title, QString::fromUtf8("\xE4\xB8\xAD"));
    QVERIFY(!f.document.save(dir.filePath(QStringLiteral("x.csv")), ListForm::Csv, &error));
    QVERIFY2(!error.isEmpty(), "no reason given");
  }

  // A change without a step (a list converted on Open) stays until saved.
  void aChangeWithoutAStepStaysUntilSaved() {
    Fixture f;
    f.document.resetHistory(true);
    QVERIFY(f.document.isModified());
    f.document.setCell(0, W, "q");
    f.stack().undo();
    QVERIFY(f.document.isModified());
    QTemporaryDir dir;
    QVERIFY(f.document.save(dir.filePath(QStringLiteral("l.csv")), ListForm::Csv, nullptr));
    QVERIFY(!f.document.isModified());
  }

  // A build drops the empty rows of an unchanged list: it stays unchanged,
  // and the rows come back, changed, with an undo.
  void droppingEmptyRowsKeepsTheChangedState() {
    Fixture f({"a=1", "=", "b=2", "="});
    QCOMPARE(f.document.dropEmptyRows(), 2);
    QCOMPARE(rowsOf(f.document), (QStringList{"a=1", "b=2"}));
    QVERIFY(!f.document.isModified());
    f.stack().undo();
    QCOMPARE(rowsOf(f.document), (QStringList{"a=1", "=", "b=2", "="}));
    QVERIFY(f.document.isModified());
    QCOMPARE(f.document.dropEmptyRows(), 2);  // no step when none is empty after
    QCOMPARE(f.document.dropEmptyRows(), 0);
  }

  void recentFilesKeepTheLastFirst() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("recent.ini"));
    RecentFiles recent(settings);
    QVERIFY(recent.files().isEmpty());
    for (int i = 0; i < RecentFiles::kMaximum + 2; ++i)
      recent.add(dir.filePath(QStringLiteral("l%1.csv").arg(i)));
    recent.add(dir.filePath(QStringLiteral("l5.csv")));
    QStringList files = RecentFiles(settings).files();  // as the next start reads them
    QCOMPARE(files.size(), RecentFiles::kMaximum);
    QCOMPARE(files.first(), dir.filePath(QStringLiteral("l5.csv")));
    QCOMPARE(files.at(1), dir.filePath(QStringLiteral("l9.csv")));
    QCOMPARE(files.count(dir.filePath(QStringLiteral("l5.csv"))), 1);
    QVERIFY(!files.contains(dir.filePath(QStringLiteral("l1.csv"))));
    recent.remove(dir.filePath(QStringLiteral("l9.csv")));
    QCOMPARE(recent.files().size(), RecentFiles::kMaximum - 1);
    recent.clear();
    QVERIFY(RecentFiles(settings).files().isEmpty());
    // Without a settings file: a list in memory.
    RecentFiles memory;
    memory.add(dir.filePath(QStringLiteral("m.csv")));
    QCOMPARE(memory.files(), QStringList{dir.filePath(QStringLiteral("m.csv"))});
    QVERIFY(RecentFiles::userSettingsFile().endsWith(QStringLiteral("Glosswork/Glosswork.conf")));
  }

  // Each document has its link: one document's reports never reach
  // another, and a document that goes never cuts another's run off.
  void twoDocumentsNeverCutEachOtherOff() {
    Fixture a;
    auto b = std::make_unique<Fixture>();
    {
      const glosswork::EngineRun run(a.document.engine());
      QVERIFY(run.ready());
      b.reset();
      qv::reportFatal("a's error\n");
      QCOMPARE(a.document.engine().takeErrorCount(), 1);
    }
    QCOMPARE(a.prompts.shown.size(), size_t(1));
    QVERIFY(a.prompts.shown.at(0).text.contains(QStringLiteral("a's error")));
    b = std::make_unique<Fixture>();
    {
      const glosswork::EngineRun run(b->document.engine());
      qv::reportFatal("b's error\n");
    }
    QCOMPARE(b->prompts.shown.size(), size_t(1));
    QCOMPARE(a.prompts.shown.size(), size_t(1));
    // A document gone while its own run stands: its reports reach nothing,
    // and the next run of another document is that document's.
    auto run = std::make_unique<glosswork::EngineRun>(b->document.engine());
    b.reset();
    qv::reportFatal("nobody's error\n");
    run.reset();
    {
      const glosswork::EngineRun again(a.document.engine());
      qv::reportFatal("a's second error\n");
    }
    QCOMPARE(a.prompts.shown.size(), size_t(2));
  }

  void reportRowsBecomeLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::addRow("one row") << "cut (1): row 4. <Open> again"
                             << "cut (1): row <a href=\"row:4\">4</a>. &lt;Open&gt; again";
    QTest::addRow("rows with parts and more")
        << "x (3): rows 2, 3 (2 parts), 10 and 5 more\n\u2022 y"
        << "x (3): rows <a href=\"row:2\">2</a>, <a href=\"row:3\">3</a> (2 parts), "
           "<a href=\"row:10\">10</a> and 5 more<br>\u2022 y";
    QTest::addRow("a file line stays text") << "z (2): rows line 7, 9"
                                            << "z (2): rows line 7, 9";
    QTest::addRow("not a row word") << "arrows 5; from 12 rows"
                                    << "arrows 5; from 12 rows";
  }
  void reportRowsBecomeLinks() {
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(glosswork::rowLinksHtml(text), html);
    QCOMPARE(glosswork::linkedRow(QStringLiteral("row:10")), 10);
    QCOMPARE(glosswork::linkedRow(QStringLiteral("http://x")), 0);
  }

  void theLengthTextNamesTheViewersLimit_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addRow("short headword") << W << 5 << "headword 5 of 25 bytes";
    QTest::addRow("headword at the limit") << W << 25 << "headword 25 of 25 bytes";
    QTest::addRow("long headword") << W << 31 << "headword 31 of 25 bytes: will be shortened";
    QTest::addRow("definition") << D << 8000 << "definition 8000 of 8000 bytes";
    QTest::addRow("long definition")
        << D << 8001 << "definition 8001 of 8000 bytes: will be cut into 2 parts";
    QTest::addRow("too long definition")
        << D << 8000 * 99 + 1 << "definition 792001 of 8000 bytes: more than 99 parts, too long";
  }
  void theLengthTextNamesTheViewersLimit() {
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(QString, text);
    QCOMPARE(glosswork::StatusLine::lengthText(column, std::string(size_t(length), 'x')), text);
  }
};

QTEST_MAIN(DocumentModelTest)
#include "document_model_test.moc"
