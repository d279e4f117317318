// Open on the document alone, without a window: the rows, the options, the
// file and its form that a list gives, the boxes of its report, and a failed
// Open that leaves the document as it was.
#include <QTemporaryDir>
#include <QtTest>

#include "document.h"
#include "reader/open_dictionary_export.h"
#include "reader/open_dictionary_files.h"
#include "scripted_prompts.h"

using glosswork::Document;
using glosswork::ListForm;
using glosswork::OpenNote;
using glosswork::OpenReport;
using glosswork::WordListModel;
using glossworktest::ScriptedPrompts;

namespace {

// Each case opens a real file from a temporary folder in a Document driven only by scripted
// prompts. The table-driven test first gives the document a row, a title and a change mark, so a
// successful Open has to replace all three and a refused one has to keep them. Results come back
// by two paths: the notes in the returned report and the error boxes collected by the prompts, and
// both are checked. Rows and notes are flattened into string lists, so one comparison covers
// content, count and order. The second test writes its own dictd files first and opens their
// index.
const QByteArray kHeader =
    "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Dic]-TITLE=[Mine]-UNICODE=[0]-LARGEFONT=[0]-DEBUG_MODE=["
    "0]"
    "-ABOUT=[About it]-ABBREVIATION=[]";
// Stands for "create no file" and is recognised by its value. An empty QByteArray can't serve,
// because the "empty file" case needs a file of zero bytes.
const QByteArray kMissing = "<no file>";

// Joins the stored bytes of both columns with "=", so "mot=" is an empty definition and "=orphan"
// an empty headword. Escapes stay as stored: a line break shows as a backslash and an n.
QStringList rowsOf(const Document& document) {
  QStringList rows;
  const WordListModel& words = document.words();
  for (int row = 0; row < words.rowCount(); ++row)
    rows << QString::fromStdString(std::string(words.bytes(row, WordListModel::kWordColumn)) + "=" +
                                   std::string(words.bytes(row, WordListModel::kDefinitionColumn)));
  return rows;
}

// A box as "message: ", "report: " or "rows: " and its text.
QStringList notesOf(const OpenReport& report) {
  QStringList notes;
  for (const OpenNote& note : report.notes) {
    // Any form besides Message and Report is labelled "rows: ", so a new form needs its own branch
    // here to be told apart.
    const char* form = note.form == OpenNote::Form::Message  ? "message: "
                       : note.form == OpenNote::Form::Report ? "report: "
                                                             : "rows: ";
    notes << QString::fromLatin1(form) + note.text;
  }
  return notes;
}

}  // namespace

class DocumentOpenTest : public QObject {
  Q_OBJECT

 private slots:
  // The values streamed into a row must follow the order of the columns. The form is compared only
  // after a successful Open, so in the refused cases it is just a filler.
  void openReadsTheListAndReportsItsProblems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("notes");
    // The engine's errors, in the prompts as they came (%1: the list's path).
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    const QStringList kept{"kept=k"};
    const int csv = static_cast<int>(ListForm::Csv);
    const int tab = static_cast<int>(ListForm::Tab);
    QTest::addRow("CSV with its settings")
        << "list.csv" << kHeader + "\r\nchat,cat\r\n\"mot, m\",word\r\n"
        << true << QStringList{"chat=cat", "mot, m=word"} << csv << "Mine" << none << none;
    // The name and the comma inside the definition would both suit CSV, yet Tab is expected: the
    // content decides. A line ending in its TAB still gives a row.
    QTest::addRow("TAB, named as CSV")
        << "list.csv" << QByteArray("chat\t<n, masc> cat\r\nmot\t\r\n") << true
        << QStringList{"chat=<n, masc> cat", "mot="} << tab << "Dictionary" << none << none;
    QTest::addRow("TAB with a line without a TAB")
        << "list.tab" << QByteArray("a\t1\r\nno tab here\r\n\r\nb\t2\r\n") << true
        << QStringList{"a=1", "b=2"} << tab << "Dictionary"
        << QStringList{"report: list.tab was opened as a tab-separated list. Lines without a "
                       "TAB, which a build skips, are not in the grid (1): 2."}
        << none;
    QTest::addRow("CSV with folded fields and no headword")
        << "folded.csv" << kHeader + "\r\na,b,c\r\n,orphan\r\n" << true
        << QStringList{"a=b\\nc", "=orphan"} << csv << "Mine"
        << QStringList{"rows: folded.csv was opened with these changes:\n\n"
                       "\u2022 entries with an empty headword (1): row 2\n"
                       "\u2022 lines whose third and later fields were folded into the "
                       "definition (1): row 1\n\n"
                       "2 rows from 3 lines."}
        << none;
    // kHeader ends without a line break, which lets this case add a LANGUAGE key to the header
    // line before closing it.
    QTest::addRow("CSV naming a language not installed")
        << "far.csv" << kHeader + "-LANGUAGE=[Klingon]\r\nqa,b\r\n" << true << QStringList{"qa=b"}
        << csv << "Mine"
        << QStringList{"message: far.csv names the source language Klingon, which is not "
                       "installed here; it was opened under English."}
        << none;
    QTest::addRow("CSV with a bad line") << "broken.csv" << kHeader + "\r\na,b\r\nc\"d,e\r\n"
                                         << false << kept << csv << "Before" << none
                                         << QStringList{
                                                "Error parsing at line: 3\n\nAt line 3 "
                                                "of broken.csv."};
    // An empty list counts as opened: the earlier row goes and the title falls back to its
    // default.
    QTest::addRow("empty file") << "empty.csv" << QByteArray() << true << none << csv
                                << "Dictionary"
                                << QStringList{"message: empty.csv holds no entries: the grid "
                                               "has no rows."}
                                << none;
    QTest::addRow("missing file") << "gone.csv" << kMissing << false << kept << csv << "Before"
                                  << none
                                  << QStringList{
                                         "could not open %1 file: No such file or directory"};
  }

  void openReadsTheListAndReportsItsProblems() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opened);
    QFETCH(QStringList, rows);
    QFETCH(int, form);
    QFETCH(QString, title);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, errors);

    // Declared before the document, so both folders outlive it.
    QTemporaryDir work;
    QTemporaryDir files;
    qputenv("TEMP", work.path().toUtf8());
    ScriptedPrompts prompts;
    Document document(prompts);
    document.setLanguages({QStringLiteral("English"), QStringLiteral("German")});
    // A document with a row and a title of its own, changed, before the Open.
    std::vector<std::pair<std::string, std::string>> before{{"kept", "k"}};
    document.loadRows(before);
    document.editableOptions().title = QStringLiteral("Before");
    document.setModified(true);

    const QString path = files.filePath(name);
    if (bytes != kMissing) {
      // The file closes at the end of this block, which puts the bytes on disk before Open reads
      // them.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(bytes), bytes.size());
    }
    const OpenReport report = document.open(path, QString(), "English");
    QCOMPARE(report.opened, opened);
    QCOMPARE(rowsOf(document), rows);
    QCOMPARE(document.options().title, title);
    QCOMPARE(notesOf(report), notes);
    QStringList shown;
    for (const auto& box : prompts.shown) shown << box.text;
    // The folder's name differs on each run, so the path is filled in only here; texts without %1
    // stay as they are.
    for (QString& error : errors) error.replace(QStringLiteral("%1"), path);
    QCOMPARE(shown, errors);
    if (opened) {
      QCOMPARE(static_cast<int>(document.form()), form);
      QCOMPARE(document.filePath(), path);
      QCOMPARE(document.name(), QFileInfo(path).completeBaseName());
      QVERIFY(report.wordList);
      // The list as its file holds it, with no history.
      QVERIFY(!document.isModified());
      QCOMPARE(document.undoStack().count(), 0);
      // English is entry 0 of the languages set above. The Klingon case must end here too.
      QCOMPARE(document.options().sourceLanguageIndex, 0);
    } else {
      QCOMPARE(document.name(), QStringLiteral("none"));
      QVERIFY(document.isModified());
    }
  }

  // A dictd database opens as a new, unsaved list of its entries, its
  // title and description cut to their fields; no file, no recent file.
  void aDictionaryImportsAsANewList() {
    QTemporaryDir work;
    QTemporaryDir files;
    qputenv("TEMP", work.path().toUtf8());
    qv::OpenDictionary dictionary;
    dictionary.title = "Trees of the North";
    // Has to be longer than kOptionDescriptionLimit, or nothing would be cut and the note expected
    // below would not appear.
    dictionary.description = std::string(300, 'd');
    dictionary.entries = {{"larch", "deciduous", 0}, {"oak", "a tree\nhard wood", 1}};
    const QString path = files.filePath(QStringLiteral("trees.index"));
    QVERIFY(qv::writeDictd(path.toStdString(), qv::dictdFiles(dictionary, nullptr)).error.empty());
    ScriptedPrompts prompts;
    Document document(prompts);
    document.setLanguages({QStringLiteral("English")});
    const OpenReport report = document.open(path, QString(), "English");
    QVERIFY(report.opened);
    QVERIFY(!report.wordList);
    // The real line break in the oak entry must arrive as the two-character escape that the grid
    // stores.
    QCOMPARE(rowsOf(document), (QStringList{"larch=deciduous", "oak=a tree\\nhard wood"}));
    QCOMPARE(document.options().title, QStringLiteral("Trees of the North"));
    QCOMPARE(document.options().description.size(), glosswork::kOptionDescriptionLimit);
    QVERIFY(document.options().unicode);
    QCOMPARE(document.name(), QStringLiteral("trees"));
    QVERIFY(document.filePath().isEmpty());
    QVERIFY(document.isModified());
    // Only the description is named, because the title fits its field whole.
    QCOMPARE(notesOf(report), QStringList{"message: trees.index was opened as a new word list; the "
                                          "description was cut to the field's limit."});
    // The cut is told through the report alone, not by a box from the document.
    QCOMPARE(prompts.shown.size(), size_t(0));
  }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(DocumentOpenTest)
#include "document_open_test.moc"
