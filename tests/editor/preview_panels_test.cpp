// The problems panel against qvmakerc --check of the saved list, the grid's
// marks, a click on a line, and the handheld preview's lookups against
// qvdump lookup --list on the same database.
#include "preview_panels.h"

#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/text_encoding.h"
#include "document.h"
#include "engine/diagnostics.h"
#include "glosswork_dlg.h"
#include "input/header_line.h"
#include "input/list_rows.h"
#include "preview_panel.h"
#include "problems_panel.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::CGlossworkDlg;
using glosswork::PreviewPanels;
using glosswork::ProblemList;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

struct Window {
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window = std::make_unique<CGlossworkDlg>(prompts, opener);
  PreviewPanels& panels() { return *window->previewPanels(); }

  // Opens the list and shows both panels; false when the list does not open.
  bool open(const QString& path) {
    if (!window->openWordListFile(path)) return false;
    window->show();
    panels().problemsDock()->show();
    panels().previewDock()->show();
    return QTest::qWaitForWindowExposed(window.get());
  }
  // Waits for the check and the build of the document as it stands.
  bool settled() {
    return QTest::qWaitFor([&] { return panels().current(); }, 60000);
  }
};

std::string headerLine(const char* language) {
  qv::EditorOptions options;
  options.language = language;
  return qv::formatSettingsHeader(options);
}

QString writeList(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(60000);
  if (exitCode) *exitCode = p.exitCode();
  return p.readAll();
}

// The rows a check report names, by its sections: each warning's name, and
// "equal" for the groups of equal headwords; lines mapped to rows through
// the saved list.
std::map<std::string, std::set<int>> reportRows(const QString& report,
                                                const qv::ListComposer& composer) {
  std::map<std::string, std::set<int>> rows;
  QString section;
  const QRegularExpression warning(QStringLiteral("^  (.*) \\(\\d+\\): lines? (.*)$"));
  const QRegularExpression equal(QStringLiteral("^  lines ([0-9, ]+):"));
  for (const QString& line : report.split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1Char(' '))) {
      section = line;
      continue;
    }
    QString name, numbers;
    if (section == QStringLiteral("Warnings:")) {
      const auto m = warning.match(line);
      if (!m.hasMatch()) continue;
      name = m.captured(1);
      // "line 3 (2 parts)": the parts are not lines.
      numbers = m.captured(2).remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
    } else if (section == QStringLiteral("Equal headwords:")) {
      const auto m = equal.match(line);
      if (!m.hasMatch()) continue;
      name = QStringLiteral("equal");
      numbers = m.captured(1);
    } else {
      continue;
    }
    for (const QString& n : numbers.split(QLatin1Char(','), Qt::SkipEmptyParts))
      rows[name.toStdString()].insert(
          static_cast<int>(composer.rowOfLine(static_cast<uint32_t>(n.trimmed().toUInt()))));
  }
  return rows;
}

// The same sections from the panel's lines.
std::map<std::string, std::set<int>> panelRows(const ProblemList& lines) {
  std::map<std::string, std::set<int>> rows;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.row(i) < 0) continue;
    const int k = static_cast<int>(lines.kind(i));
    if (lines.kind(i) == qv::Finding::EqualHeadwords)
      rows["equal"].insert(lines.row(i));
    else if (k < qv::kChangeKinds)
      rows[qv::changeName(static_cast<qv::Change>(k))].insert(lines.row(i));
  }
  return rows;
}

QString describe(const std::map<std::string, std::set<int>>& rows) {
  QString s;
  for (const auto& [name, set] : rows) {
    s += QString::fromStdString(name) + QStringLiteral(":");
    for (int r : set) s += QStringLiteral(" %1").arg(r);
    s += QStringLiteral("; ");
  }
  return s;
}

}  // namespace

class PreviewPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  // For a table of lists: the rows of each kind of change and of each group
  // of equal headwords are those qvmakerc --check names for the saved list;
  // the figures are its figures.
  void panelLinesAreTheCompilersCheck() {
    QTemporaryDir dir;
    const std::string longWord = "abcdefghijklmnopqrstuvwxyz12345";  // 31 bytes
    const std::string longDefinition(9000, 'x');
    const struct {
      const char* name;
      std::string list;
    } lists[] = {
        {"long.csv", longWord + ",too long\r\nshort,fine\r\n,orphan\r\ncat,one\r\nCat,two\r\n"},
        {"cut.csv", "a,b\r\nbig," + longDefinition + "\r\nzebra,z\r\n"},
        {"clean.csv", "one,1\r\ntwo,2\r\n"},
        {"fr.csv", headerLine("French") + "\xC3\xA9t\xC3\xA9,summer\r\nete,x\r\n" + longWord +
                       longWord + ",y\r\n"},
    };
    for (const auto& l : lists) {
      Window w;
      const QString path = writeList(dir, QString::fromLatin1(l.name), l.list);
      QVERIFY2(w.open(path), l.name);
      QVERIFY2(w.settled(), l.name);
      std::shared_ptr<const qv::RowSource> rows;
      qv::MemoryList list;
      QVERIFY(w.panels().snapshot(rows, list));
      const QString saved =
          writeList(dir, QStringLiteral("saved.csv"), qv::ListComposer::compose(list));
      const QByteArray report = run(QStringLiteral(QVMAKERC),
                                    {QStringLiteral("--check"), QStringLiteral("--infile=") + saved,
                                     QStringLiteral("--outfile=") + dir.filePath("x.pdb")});
      qv::ListComposer composer(list);
      std::string drain;
      while (composer.next(drain, 1 << 16)) drain.clear();
      const ProblemList& lines = w.panels().problems()->lines();
      const auto panel = panelRows(lines);
      const auto checked = reportRows(QString::fromUtf8(report), composer);
      QVERIFY2(panel == checked,
               qPrintable(describe(panel) + QStringLiteral(" against ") + describe(checked) +
                          QLatin1Char('\n') + QString::fromUtf8(report)));
      // Rows with a definition and no headword: left out of the saved list.
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines.kind(i) == qv::Finding::NoHeadword)
          QVERIFY(w.window->document().words().bytes(lines.row(i), 0).empty());
      // The figures, as the report gives them.
      const QRegularExpression entries(QStringLiteral("entries\\s+(\\d+) of 999999"));
      const auto m = entries.match(QString::fromUtf8(report));
      QVERIFY(m.hasMatch());
      bool figure = false;
      for (size_t i = 0; i < lines.size(); ++i)
        figure |= lines.text(i) == QStringLiteral("Entries: %1 of 999999").arg(m.captured(1));
      QVERIFY2(figure, l.name);
    }
  }

  // A cell's mark and the preview's facts from the lines kept compactly:
  // for a table of cells, the tooltip (the lines of the cell in order, a cut
  // definition's parts by their labels) and the colour (red once a line of
  // the cell is a fault, amber for a change the build makes).
  void aCellsLinesMakeItsMark() {
    QTemporaryDir dir;
    const std::string longWord = "abcdefghijklmnopqrstuvwxyz12345";  // 31 bytes
    Window w;
    QVERIFY(w.open(
        writeList(dir, QStringLiteral("cells.csv"),
                  "a,b\r\n" + longWord + "," + std::string(9000, 'x') +
                      "\r\nabcdefghijklmnopqrstuvwxyz9,z\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ9,q\r\n")));
    QVERIFY(w.settled());
    const glosswork::WordListModel& words = w.window->document().words();
    const ProblemList& lines = w.panels().problems()->lines();
    const QColor red = ProblemList::faultColour();
    const QColor amber = ProblemList::changeColour();
    const struct {
      int row, column;
      const char* tooltip;  // null: not marked
      QColor colour;
    } cells[] = {
        {0, 0, nullptr, {}},
        {1, 0, "31 bytes: the viewer keeps 25", amber},
        {1, 1,
         "9000 bytes: the viewer keeps 8000 of one entry; cut into 2 parts: "
         "abcdefghijklmnopqrstu (1), abcdefghijklmnopqrstu (2)",
         amber},
        {2, 0,
         "27 bytes: the viewer keeps 25\nheadwords equal under the language: "
         "\"abcdefghijklmnopqrstuvwxy\", \"ABCDEFGHIJKLMNOPQRSTUVWXY\"",
         red},
        {2, 1, nullptr, {}},
        {3, 0,
         "27 bytes: the viewer keeps 25\nheadwords equal under the language: "
         "\"abcdefghijklmnopqrstuvwxy\", \"ABCDEFGHIJKLMNOPQRSTUVWXY\"",
         red},
    };
    for (const auto& c : cells) {
      const QModelIndex cell = words.index(c.row, c.column);
      const QString where = QStringLiteral("row %1 column %2").arg(c.row).arg(c.column);
      if (c.tooltip == nullptr) {
        QVERIFY2(words.data(cell, Qt::ToolTipRole).isNull(), qPrintable(where));
        QVERIFY2(words.data(cell, Qt::BackgroundRole).isNull(), qPrintable(where));
        continue;
      }
      QCOMPARE(words.data(cell, Qt::ToolTipRole).toString(), QString::fromUtf8(c.tooltip));
      QCOMPARE(words.data(cell, Qt::BackgroundRole).value<QColor>(), c.colour);
    }
    // The preview's current row: a cut row's first part's headword, its
    // parts; a row the build keeps as it stands has none.
    QCOMPARE(QString::fromStdString(lines.storedHeadword(1)),
             QStringLiteral("abcdefghijklmnopqrstu (1)"));
    QCOMPARE(lines.parts(1), QStringList({QStringLiteral("abcdefghijklmnopqrstu (1)"),
                                          QStringLiteral("abcdefghijklmnopqrstu (2)")}));
    QCOMPARE(QString::fromStdString(lines.storedHeadword(2)),
             QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    QCOMPARE(lines.storedHeadword(0), std::string());
    QVERIFY(lines.parts(0).isEmpty());
  }

  // An over-long headword's cell is marked with its length and what the
  // viewer keeps; a click on its line makes it the current cell; the mark
  // goes once the headword is short enough.
  void marksAndAClickNameTheCell() {
    QTemporaryDir dir;
    Window w;
    QVERIFY(w.open(writList(dir)));
    QVERIFY(w.settled());
    glosswork::WordListModel& words = w.window->document().words();
    const QModelIndex longCell = words.index(2, 0);
    QCOMPARE(words.data(longCell, Qt::ToolTipRole).toString(),
             QStringLiteral("31 bytes: the viewer keeps 25"));
    QVERIFY(words.data(longCell, Qt::BackgroundRole).value<QColor>().isValid());
    QVERIFY(words.data(words.index(0, 0), Qt::ToolTipRole).isNull());
    QVERIFY(words.data(words.index(2, 1), Qt::BackgroundRole).isNull());
    QCOMPARE(w.window->previewPanels()->countLabel()->text(), QStringLiteral("1 problem"));

    QListView* list = w.panels().problems()->list();
    QVERIFY(list->model()->rowCount() > 0);
    QCOMPARE(w.panels().problems()->lines().row(0), 2);
    w.window->grid()->setCurrentIndex(words.index(0, 1));
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(w.window->grid()->currentIndex(), longCell);
    // The preview shows the row as stored.
    QCOMPARE(w.panels().preview()->entryHeadword()->text(),
             QStringLiteral("abcdefghijklmnopqrstuvwxy"));

    QVERIFY(w.window->grid()->setCellText(3, 1, QStringLiteral("abc")));
    QVERIFY(w.settled());
    QVERIFY(words.data(longCell, Qt::ToolTipRole).isNull());
    QCOMPARE(w.window->previewPanels()->countLabel()->text(), QStringLiteral("0 problems"));
  }

  // Marks move with their rows when rows come or go before them, at once,
  // before the check of the new rows; a removed row's marks go with it.
  void marksMoveWithTheirRows() {
    QTemporaryDir dir;
    Window w;
    QVERIFY(w.open(writList(dir)));
    QVERIFY(w.settled());
    glosswork::Document& document = w.window->document();
    glosswork::WordListModel& words = document.words();
    const QString tooltip = QStringLiteral("31 bytes: the viewer keeps 25");
    const auto markedRows = [&] {
      QList<int> rows;
      for (int row = 0; row < words.rowCount(); ++row)
        if (words.data(words.index(row, 0), Qt::ToolTipRole).toString() == tooltip) rows << row;
      return rows;
    };
    QCOMPARE(markedRows(), QList<int>{2});
    document.insertRows(1, 2, QStringLiteral("Insert rows"));
    QCOMPARE(markedRows(), QList<int>{4});
    document.removeRows({0}, QStringLiteral("Delete rows"));
    QCOMPARE(markedRows(), QList<int>{3});
    document.removeRows({3}, QStringLiteral("Delete rows"));
    QCOMPARE(markedRows(), QList<int>{});
    QVERIFY(w.settled());
    QCOMPARE(w.window->previewPanels()->countLabel()->text(), QStringLiteral("0 problems"));
  }

  // After each edit the panel first shows the check of the changed rows
  // (lines of the rows and the entries figure), then the full check's: the
  // same lines, and the same as a window that opens the list as it stands.
  void editsShowTheChangedRowsFirstAndTheFullCheckAgrees() {
    QTemporaryDir dir;
    const std::string longWord = "abcdefghijklmnopqrstuvwxyz12345";
    const std::string longDefinition(9000, 'x');
    Window w;
    QVERIFY(w.open(writeList(dir, QStringLiteral("edits.csv"),
                             "alpha,1\r\nbeta,2\r\ngamma,3\r\ndelta,4\r\nepsilon,5\r\n")));
    QVERIFY(w.settled());
    glosswork::Document& document = w.window->document();
    glosswork::WordGrid& grid = *w.window->grid();
    // A cell by the model's row and column (the grid's row 0 is its header,
    // its column 0 the row numbers).
    const auto set = [&](int row, int column, const QString& text) {
      QVERIFY(grid.setCellText(row + 1, column + 1, text));
    };
    const std::function<void()> edits[] = {
        [&] { set(2, 0, QStringLiteral("Beta")); },
        [&] { set(3, 1, QString::fromStdString(longDefinition)); },
        [&] { set(2, 0, QStringLiteral("gamma")); },
        [&] { document.insertRows(2, 1, QStringLiteral("Insert rows")); },
        [&] { set(2, 0, QString::fromStdString(longWord)); },
        [&] { document.removeRows({1}, QStringLiteral("Delete rows")); },
        [&] { set(3, 0, QString()); },
    };
    // The lines that do not need the whole build, with their cells' marks.
    const auto rowLines = [](const glosswork::ProblemList& lines) {
      QStringList out;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines.row(i) < 0 && !lines.text(i).startsWith(QStringLiteral("Entries:"))) continue;
        QString tooltip;
        if (lines.row(i) >= 0) lines.mark(lines.row(i), lines.column(i), nullptr, &tooltip);
        out << lines.text(i) + QStringLiteral(" | ") + tooltip;
      }
      return out;
    };
    for (size_t n = 0; n < std::size(edits); ++n) {
      QSignalSpy fast(&w.panels(), &PreviewPanels::rowsChecked);
      edits[n]();
      QVERIFY(fast.wait(10000));
      const QStringList first = rowLines(w.panels().problems()->lines());
      QVERIFY(w.settled());
      const QStringList full = rowLines(w.panels().problems()->lines());
      QVERIFY2(first == full,
               qPrintable(QStringLiteral("edit %1: ").arg(n + 1) + first.join(QLatin1Char('\n')) +
                          QStringLiteral(" against ") + full.join(QLatin1Char('\n'))));
      // The lines of a full check of the rows as they stand.
      std::shared_ptr<const qv::RowSource> rows;
      qv::MemoryList list;
      QVERIFY(w.panels().snapshot(rows, list));
      QStringList expected, shown;
      const auto fullLines =
          glosswork::ProblemList::fromCheck(qv::checkRows(list), document.words());
      for (size_t i = 0; i < fullLines.size(); ++i) expected << fullLines.text(i);
      const glosswork::ProblemList& lines = w.panels().problems()->lines();
      for (size_t i = 0; i < lines.size(); ++i)
        if (!lines.text(i).contains(QStringLiteral("repeated prefix node"))) shown << lines.text(i);
      QCOMPARE(shown, expected);
    }
  }

  // The preview's list for a table of prefixes, accented and Cyrillic ones
  // and one behind a repeated prefix node, is qvdump lookup --list's on the
  // database the preview built.
  void previewLookupsAreQvdumps() {
    QTemporaryDir dir;
    const struct {
      const char* language;
      std::string rows;
      std::vector<const char*> prefixes;
    } lists[] = {
        {"French",
         "eat,manger\r\n\xC3\xA9"
         "clair,flash\r\nedge,bord\r\n\xC3\xA9"
         "cole,school\r\nabc,a\r\n"
         "\xC3\xA2"
         "ge,age\r\nazur,blue\r\n",
         {"a", "\xC3\xA2", "e", "ed",
          "\xC3\x89"
          "co",
          "b", "z"}},
        {"Russian",
         "\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xB0,water\r\n\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7,"
         "melon\r\n"
         "\xD0\xB1\xD0\xBE\xD1\x80\xD1\x89,soup\r\n\xD0\x91\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3,"
         "shore\r\n",
         {"\xD0\xB1", "\xD0\x91\xD0\xBE", "\xD0\xB0\xD1\x80", "\xD1\x8F"}},
    };
    for (const auto& l : lists) {
      Window w;
      const QString path = writeList(dir, QStringLiteral("%1.csv").arg(l.language),
                                     "\xEF\xBB\xBF" + headerLine(l.language) + l.rows);
      QVERIFY(w.open(path));
      QVERIFY(w.settled());
      glosswork::PreviewPanel& preview = *w.panels().preview();
      QVERIFY(preview.database() != nullptr);
      QVERIFY(!preview.outOfDate());
      const auto& bytes = *preview.database()->bytes;
      const QString db = writeList(dir, QStringLiteral("%1.pdb").arg(l.language),
                                   std::string(bytes.begin(), bytes.end()));
      for (const char* prefix : l.prefixes) {
        const QString typed = QString::fromUtf8(prefix);
        int exitCode = -1;
        const QByteArray out =
            run(QStringLiteral(QVDUMP),
                {QStringLiteral("lookup"),
                 QStringLiteral("--list=%1").arg(glosswork::PreviewPanel::kListed), db, typed,
                 QStringLiteral("--source_language=%1").arg(QString::fromLatin1(l.language))},
                &exitCode);
        QStringList expected = QString::fromUtf8(out).split(QLatin1Char('\n'));
        expected.removeLast();  // after the last line break
        expected.removeLast();  // the summary
        const QStringList listed = preview.listFor(typed);
        QVERIFY2(listed == expected,
                 qPrintable(typed + QStringLiteral(": ") + listed.join(QLatin1Char('|')) +
                            QStringLiteral(" against ") + QString::fromUtf8(out)));
        QCOMPARE(exitCode, listed.isEmpty() ? 1 : 0);
        // The lookup box lists the same.
        preview.lookupBox()->setText(typed);
        QCOMPARE(preview.headwordList()->count(), listed.size());
      }
    }
  }

  // An author's command takes the engine from a check in progress (the
  // window's Open and build do so through EngineRun); the check stops, and
  // starts again once the command has ended: the panel ends with the lines
  // of the whole list.
  void aCommandOfTheAuthorsStopsTheCheckWhichStartsAgain() {
    QTemporaryDir dir;
    std::string rows;
    for (int i = 0; i < 150000; ++i)
      rows += "word" + std::to_string(100000 + i) + (i % 1000 == 0 ? std::string(30, 'x') : "") +
              ",a definition of some length for the check to read\r\n";
    Window w;
    QVERIFY(w.open(writeList(dir, QStringLiteral("many.csv"), rows)));
    // Taken as soon as the check is asked for (a fast machine ends a check
    // of this list within a few hundred milliseconds), and held past the
    // quiet time: the check finds the engine taken, or is stopped if it was
    // already under way, and must start again either way.
    QTRY_VERIFY_WITH_TIMEOUT(w.panels().busy(), 5000);
    QElapsedTimer wait;
    wait.start();
    {
      qv::ForegroundUse command;
      std::printf("the check gave way in %lld ms\n", static_cast<long long>(wait.elapsed()));
      QTest::qWait(400);
      QVERIFY(!w.panels().current());
    }
    QVERIFY(w.settled());
    QCOMPARE(w.panels().problems()->lines().rowLines(), 150);
  }

 private:
  static QString writList(const QTemporaryDir& dir) {
    return writeList(dir, QStringLiteral("marks.csv"),
                     "plain,x\r\nother,y\r\nabcdefghijklmnopqrstuvwxyz12345,too long\r\n");
  }
};

QTEST_MAIN(PreviewPanelsTest)
#include "preview_panels_test.moc"
