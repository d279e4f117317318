// Open, save and build through the window, with scripted prompts; the
// databases are read back with the reader.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/settings.h"
#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "reader/database_reader.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::BoxIcon;
using glosswork::CGlossworkDlg;
using glosswork::WordGrid;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

const QByteArray kMarker = "#@!Glossaview!@#";

QByteArray header(const QByteArray& id, int unicode, const QByteArray& about = "",
                  const QByteArray& abbreviations = "") {
  return kMarker + "-VERSION=[1.3.5]-ID=[" + id + "]-TITLE=[Dictionary]-UNICODE=[" +
         QByteArray::number(unicode) + "]-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[" + about +
         "]-ABBREVIATION=[" + abbreviations + "]\r\n";
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A window over a working folder of its own (TEMP) and a folder for lists.
struct Fixture {
  QTemporaryDir work;
  QTemporaryDir files;
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  Fixture() {
    qputenv("TEMP", work.path().toUtf8());
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
  }
  WordGrid* grid() const { return window->grid(); }
  QString file(const QString& name) const { return files.filePath(name); }
  void selectLanguage(const QString& english) {
    window->languageBox()->setCurrentIndex(window->languageBox()->findData(english));
    QVERIFY(window->commitOptions());
  }
  QStringList words() const {
    QStringList out;
    for (int row = 1; row < grid()->gridRowCount(); ++row)
      out << QString::fromStdString(grid()->cellBytes(row, WordGrid::kWordColumn));
    return out;
  }
  void fill(const std::vector<std::pair<std::string, std::string>>& entries) {
    window->setRowCount(static_cast<int>(entries.size()) + 1);
    window->applyRowCount();
    for (size_t i = 0; i < entries.size(); ++i) {
      grid()->setCellBytes(static_cast<int>(i) + 1, 1, entries[i].first);
      grid()->setCellBytes(static_cast<int>(i) + 1, 2, entries[i].second);
    }
  }
  // Errors shown in the engine's "Error" box.
  int engineErrors() const {
    int n = 0;
    for (const auto& shown : prompts.shown) n += shown.caption == QStringLiteral("Error");
    return n;
  }
};

}  // namespace

class DocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void openFillsTheGridAndTheOptions_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("description");
    QTest::addRow("three entries with a header line")
        << header("Dic", 0, "about\\nit") + "one,1\r\ntwo,2\r\nthree\r\n"
        << QStringList{"one", "two", "three"} << "Dic"
        << "about\nit";
    QTest::addRow("no header line: defaults, texts kept")
        << QByteArray("one,1\r\n\"a,b\",\"x\"\"y\"\r\n") << QStringList{"one", "a,b"} << "none"
        << "typed before";
    QTest::addRow("empty list") << QByteArray() << QStringList{} << "none"
                                << "typed before";
    QTest::addRow("line breaks stay escaped")
        << QByteArray("w,first\\nsecond\r\n") << QStringList{"w"} << "none"
        << "typed before";
  }

  void openFillsTheGridAndTheOptions() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, words);
    QFETCH(QString, id);
    QFETCH(QString, description);
    Fixture f;
    f.window->idEdit()->setText(QStringLiteral("Old"));
    f.window->descriptionEdit()->setPlainText(QStringLiteral("typed before"));
    f.window->unicodeBox()->setChecked(true);
    QVERIFY(f.window->commitOptions());
    const QString path = f.file(QStringLiteral("words.csv"));
    writeFile(path, list);
    f.prompts.saveChoices.push_back(glosswork::SaveChoice::Discard);
    f.prompts.files.push_back(path);
    f.window->action(QStringLiteral("&Open..."))->trigger();
    QCOMPARE(f.words(), words);
    QCOMPARE(f.grid()->gridRowCount(), static_cast<int>(words.size()) + 1);
    QCOMPARE(f.window->idEdit()->text(), id);
    QCOMPARE(f.window->descriptionEdit()->toPlainText(), description);
    QVERIFY(!f.window->unicodeBox()->isChecked());
    QCOMPARE(f.window->documentName(), QStringLiteral("words"));
    QVERIFY(!f.window->isModified());
    QCOMPARE(f.engineErrors(), 0);
    if (QTest::currentDataTag() == QByteArray("line breaks stay escaped"))
      QCOMPARE(f.grid()->cellBytes(1, 2), std::string("first\\nsecond"));
    // The working file is gone.
    QVERIFY(filesIn(f.work.path()).filter(QStringLiteral("csv_out")).isEmpty());
  }

  void aFailedOpenKeepsEverything() {
    Fixture f;
    f.fill({{"kept", "k"}});
    f.prompts.files.push_back(f.file(QStringLiteral("missing.csv")));
    f.window->openWordList();
    QCOMPARE(f.engineErrors(), 1);
    QCOMPARE(f.words(), QStringList{"kept"});
    QCOMPARE(f.window->documentName(), QStringLiteral("none"));
    // A misplaced quote: the engine's box, the grid unchanged.
    const QString broken = f.file(QStringLiteral("broken.csv"));
    writeFile(broken, "a,b\r\nc\"d,e\r\n");
    QVERIFY(!f.window->openWordListFile(broken));
    QCOMPARE(f.engineErrors(), 2);
    QCOMPARE(f.words(), QStringList{"kept"});
    QCOMPARE(f.window->documentName(), QStringLiteral("none"));
  }

  void aReadErrorIsAnErrorBoxAndTheEditorGoesOn() {
    // Reading this process's memory from offset 0 fails with an I/O error.
    if (!QFile::exists(QStringLiteral("/proc/self/mem"))) QSKIP("no /proc/self/mem");
    Fixture f;
    f.fill({{"kept", "k"}});
    QVERIFY(!f.window->openWordListFile(QStringLiteral("/proc/self/mem")));
    QCOMPARE(f.engineErrors(), 1);
    QVERIFY2(f.prompts.shown[0].text.contains(QStringLiteral("could not read")),
             qPrintable(f.prompts.shown[0].text));
    QCOMPARE(f.words(), QStringList{"kept"});
    QCOMPARE(f.window->documentName(), QStringLiteral("none"));
  }

  void openThenSaveGivesBackTheSameBytes_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("list");
    QTest::addRow("Windows-1252 under English")
        << "English" << header("Eng", 0, "caf\xE9") + "caf\xE9,\"a, b\"\r\n\"q\"\"uote\",x\r\n";
    QTest::addRow("Windows-1251 under Russian")
        << "Russian" << header("Rus", 0) + "\xE0\xF0\xE1\xF3\xE7,\xE1\r\n\xFF,\xFF \xFF\r\n";
    QTest::addRow("UTF-8 with the Unicode box")
        << "English"
        << header("Utf", 1, "\xD0\xB6") + "\xD0\xB0\xD1\x80,\xE2\x82\xAC\r\n\xE6\x97\xA5,x\r\n";
  }

  void openThenSaveGivesBackTheSameBytes() {
    QFETCH(QString, language);
    QFETCH(QByteArray, list);
    Fixture f;
    f.selectLanguage(language);
    const QString path = f.file(QStringLiteral("in.csv"));
    writeFile(path, list);
    QVERIFY(f.window->openWordListFile(path));
    const QString out = f.file(QStringLiteral("out.csv"));
    f.prompts.files.push_back(out);
    QVERIFY(f.window->saveAsCsv());
    QCOMPARE(readAll(out), list);
    QCOMPARE(f.engineErrors(), 0);
  }

  void aListInAnotherEncodingIsConvertedAtOpen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("encoding");  // chosen in the dialog; empty: the dictionary's
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("saved");  // after the header line; empty: refused
    QTest::addRow("UTF-8 with a mark under French") << "French" << QString()
                                                    << QByteArray(
                                                           "\xEF\xBB\xBF"
                                                           "caf\xC3\xA9,th\xC3\xA9\r\n")
                                                    << QByteArray("caf\xE9,th\xE9\r\n");
    QTest::addRow("UTF-8 chosen under Russian")
        << "Russian"
        << "UTF-8" << QByteArray("\xD0\xB0,\xD0\xB1\r\n") << QByteArray("\xE0,\xE1\r\n");
    QTest::addRow("Cyrillic with a mark under French is refused") << "French" << QString()
                                                                  << QByteArray(
                                                                         "\xEF\xBB\xBF"
                                                                         "ok,x\r\n\xD0\xB0,y\r\n")
                                                                  << QByteArray();
  }

  void aListInAnotherEncodingIsConvertedAtOpen() {
    QFETCH(QString, language);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, saved);
    Fixture f;
    f.fill({{"kept", "k"}});
    f.selectLanguage(language);
    const QString path = f.file(QStringLiteral("in.csv"));
    writeFile(path, list);
    f.prompts.saveChoices.push_back(glosswork::SaveChoice::Discard);
    f.prompts.files.push_back(path);
    f.prompts.encodings.push_back(encoding);
    f.window->openWordList();
    if (saved.isEmpty()) {
      QCOMPARE(f.engineErrors(), 1);
      QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("entry 2: The character")));
      QCOMPARE(f.words(), QStringList{"kept"});
      QCOMPARE(f.window->documentName(), QStringLiteral("none"));
      return;
    }
    QCOMPARE(f.engineErrors(), 0);
    QVERIFY(f.window->isModified());
    const QString out = f.file(QStringLiteral("out.csv"));
    QVERIFY(f.window->writeWordList(out));
    const QByteArray written = readAll(out);
    QCOMPARE(written.mid(written.indexOf("\r\n") + 2), saved);
  }

  void saveAsByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");
    QTest::addRow("list.csv") << "list.csv" << true;
    QTest::addRow("list.CSV") << "list.CSV" << true;
    QTest::addRow("Dic.pdb") << "Dic.pdb" << false;
    QTest::addRow("Dic.PDB") << "Dic.PDB" << false;
  }

  void saveAsByExtension() {
    QFETCH(QString, name);
    QFETCH(bool, csv);
    Fixture f;
    f.fill({{"one", "1"}, {"two", "2"}});
    f.window->idEdit()->setText(QStringLiteral("Dic"));
    f.prompts.files.push_back(f.file(name));
    f.window->action(QStringLiteral("Save &As..."))->trigger();
    const QByteArray written = readAll(f.file(name));
    QCOMPARE(written.startsWith(kMarker), csv);
    if (!csv) {
      qv::DatabaseReader reader;
      QVERIFY(reader.open(f.file(name).toStdString()));
      QVERIFY(reader.sound());
      QCOMPARE(reader.entries().size(), size_t(2));
    }
    // A word list's name is no database name: no note.
    QVERIFY(f.prompts.questions.empty());
    QCOMPARE(f.prompts.fileRequests.at(0).filters.size(), 2);
    QCOMPARE(f.prompts.fileRequests.at(0).name, QStringLiteral("none"));
  }

  void theOverwriteWarningGuardsAFoldedList() {
    Fixture f;
    const QString path = f.file(QStringLiteral("three.csv"));
    writeFile(path, "a,b,c\r\nd,e\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QVERIFY(f.window->layoutChanged());
    // A build converts its own copy and leaves the flag alone.
    f.window->idEdit()->setText(QStringLiteral("three"));
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("three.pdb"))));
    QVERIFY(f.window->layoutChanged());
    const QString other = QDir(f.work.path()).filePath(QStringLiteral("three.csv"));
    // Save as CSV under the same name (any folder): No writes nothing.
    f.prompts.files.push_back(other);
    f.prompts.yesNo.push_back(false);
    QVERIFY(!f.window->saveAsCsv());
    QVERIFY(!QFile::exists(other));
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QVERIFY(f.prompts.questions[0].text.contains(QStringLiteral("( Glosswork modifies")));
    // Save As, Yes: written, and never asked again.
    f.prompts.files.push_back(path);
    f.prompts.yesNo.push_back(true);
    f.window->saveAs();
    // The third field stays folded into the definition.
    QVERIFY(readAll(path).endsWith("a,b\\nc\r\nd,e\r\n"));
    f.prompts.files.push_back(path);
    f.window->saveAs();
    QCOMPARE(f.prompts.questions.size(), size_t(2));
    // Another name never asks.
    f.prompts.files.push_back(f.file(QStringLiteral("fresh.csv")));
    QVERIFY(f.window->saveAsCsv());
    QCOMPARE(f.prompts.questions.size(), size_t(2));
  }

  void thePocketPcNoteComparesWithTheTypedId() {
    Fixture f;
    f.fill({{"one", "1"}});
    f.window->idEdit()->setText(QStringLiteral("MyDic"));  // typed, not committed
    const QString wrong = f.file(QStringLiteral("other.pdb"));
    const QString right = f.file(QStringLiteral("MyDic.pdb"));
    // Back returns to the dialog, which offers the name again; the right
    // name goes through without the note.
    f.prompts.files = {wrong, right};
    f.prompts.continues = {false};
    f.window->saveAsPdb();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QCOMPARE(f.prompts.questions[0].caption, QStringLiteral("QVmaker"));
    QCOMPARE(f.prompts.questions[0].text,
             QStringLiteral("Note, to run the dictionary on Pocket PC you have to provide\n"
                            "filename based on the dictionary's ID: MyDic.pdb"));
    QCOMPARE(f.prompts.fileRequests.size(), size_t(2));
    QCOMPARE(f.prompts.fileRequests[0].name, QStringLiteral("MyDic"));
    QCOMPARE(f.prompts.fileRequests[0].defaultSuffix, QStringLiteral("pdb"));
    QCOMPARE(f.prompts.fileRequests[1].name, QStringLiteral("other.pdb"));
    QVERIFY(!QFile::exists(wrong));
    QVERIFY(QFile::exists(right));
    // Continue keeps the other name.
    f.prompts.files = {wrong};
    f.prompts.continues = {true};
    f.window->saveAsPdb();
    QVERIFY(QFile::exists(wrong));
  }

  void aBuildShowsEveryStepAndTheDatabaseHoldsTheGrid() {
    Fixture f;
    f.selectLanguage(QStringLiteral("Russian"));
    // "yabloko", "arbuz", "Banan" in Windows-1251; an empty row; a row with
    // a definition only, which the author agrees to leave out.
    f.fill({{"\xFF\xE1\xEB\xEE\xEA\xEE", "apple"},
            {"\xE0\xF0\xE1\xF3\xE7", "watermelon"},
            {"", ""},
            {"", "orphan"},
            {"\xC1\xE0\xED\xE0\xED", "banana"}});
    f.window->idEdit()->setText(QStringLiteral("Fruit"));
    f.window->descriptionEdit()->setPlainText(QStringLiteral("Fruit\nnames"));
    f.window->abbreviationsEdit()->setPlainText(QStringLiteral("n. noun\nv. verb"));
    f.prompts.yesNo.push_back(true);
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    const QString path = f.file(QStringLiteral("Fruit.pdb"));
    QVERIFY(f.window->buildFromEditor(path));
    QList<int> received;
    for (const QList<QVariant>& step : steps) received << step.at(0).toInt();
    QList<int> expected;
    for (int step = 1; step <= 22; ++step) expected << step;
    QCOMPARE(received, expected);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Complete"));
    QCOMPARE(f.window->progressBar()->value(), 22);
    QCOMPARE(f.engineErrors(), 0);

    qv::DatabaseReader reader;
    QVERIFY(reader.open(path.toStdString()));
    QVERIFY(reader.sound());
    std::vector<std::string> headwords;
    for (const qv::DbEntry& entry : reader.entries()) headwords.push_back(entry.headword);
    QCOMPARE(headwords, (std::vector<std::string>{"\xE0\xF0\xE1\xF3\xE7", "\xC1\xE0\xED\xE0\xED",
                                                  "\xFF\xE1\xEB\xEE\xEA\xEE"}));
    QCOMPARE(std::string(reader.aboutRecord()), std::string("Fruit names", 12));
    QCOMPARE(std::string(reader.abbreviationsRecord()), std::string("n. noun\r\nv. verb", 17));
    // The empty row left the grid, the orphan stayed; no temporary is left.
    QCOMPARE(f.grid()->gridRowCount(), 5);
    QCOMPARE(f.grid()->cellBytes(3, 2), std::string("orphan"));
    QStringList left = filesIn(f.work.path());
    // The lock and the two dumps that every build leaves.
    for (const char* kept : {"qvmakerc.lock", "_filter.txt", "_tableDebug.txt"})
      left.removeAll(QString::fromLatin1(kept));
    QCOMPARE(left.join(u' '), QString());
  }

  void aFailedLengthCheckShowsStep23() {
    Fixture f;
    // More than 99 parts of 8000 bytes cannot be cut.
    f.fill({{"long", std::string(100 * 8000, 'x')}});
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(1).at(0).toInt(), 23);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QCOMPARE(f.window->progressBar()->value(), 22);
    QCOMPARE(f.engineErrors(), 1);
  }

  void aBuildIntoAnUnwritableFolderEndsWithError() {
    Fixture f;
    f.fill({{"one", "1"}});
    QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("no/such/none.pdb"))));
    QCOMPARE(f.engineErrors(), 1);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QCOMPARE(f.window->progressBar()->value(), 22);
  }

  void debugModeKeepsTheEngineFilesAndDropsTheTemporaries() {
    Fixture f;
    f.fill({{"one", "1"}});
    f.window->debugBox()->setChecked(true);
    f.window->descriptionEdit()->setPlainText(QStringLiteral("d"));
    f.window->abbreviationsEdit()->setPlainText(QStringLiteral("a"));
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    const QStringList left = filesIn(f.work.path());
    QVERIFY2(left.contains(QStringLiteral("rec_0.bin")), qPrintable(left.join(' ')));
    for (const QString& name : left)
      QVERIFY2(!name.startsWith(QStringLiteral("pdb")) &&
                   !name.startsWith(QStringLiteral("about")) &&
                   !name.startsWith(QStringLiteral("abbr")),
               qPrintable(name));
  }

  void aTemporaryFileThatCannotBeMadeStopsTheBuild() {
    Fixture f;
    f.fill({{"one", "1"}});
    // TEMP names a folder that is not there.
    qputenv("TEMP", QFile::encodeName(f.work.filePath(QStringLiteral("gone"))));
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    const QString path = f.file(QStringLiteral("none.pdb"));
    QVERIFY(!f.window->buildFromEditor(path));
    QCOMPARE(steps.size(), 0);
    QCOMPARE(f.engineErrors(), 1);
    QVERIFY(f.prompts.shown.at(0).text.startsWith(QStringLiteral("could not create a temporary")));
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QVERIFY(!QFile::exists(path));
  }

  // TEMP set but empty is the one working folder the engine refuses; unset,
  // TMPDIR or the user's private folder takes its place, as in the compiler.
  void withAnEmptyTempTheWindowOpensAndNoBuildRuns() {
    QTemporaryDir files;
    const QByteArray temp = qgetenv("TEMP");
    qputenv("TEMP", QByteArray(""));
    ScriptedPrompts prompts;
    FakeOpener opener;
    {
      CGlossworkDlg window(prompts, opener);
      QVERIFY(!prompts.shown.empty());
      QCOMPARE(prompts.shown[0].caption, QStringLiteral("Error"));
      QCOMPARE(prompts.shown[0].text, QStringLiteral("Could not retrieve TEMP folder"));
      QCOMPARE(window.grid()->gridRowCount(), 3);
      QSignalSpy steps(&window, &CGlossworkDlg::buildProgressed);
      QVERIFY(!window.buildFromEditor(files.filePath(QStringLiteral("none.pdb"))));
      QCOMPARE(steps.size(), 0);
      QCOMPARE(window.infoLabel()->text(), QStringLiteral("Error"));
      QVERIFY(!QFile::exists(files.filePath(QStringLiteral("none.pdb"))));
    }
    qputenv("TEMP", temp);
  }

  void withoutTempTheBuildWorksInTmpdir() {
    QTemporaryDir files;
    QTemporaryDir tmpdir;
    const QByteArray temp = qgetenv("TEMP");
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray savedTmpdir = qgetenv("TMPDIR");
    qunsetenv("TEMP");
    qputenv("TMPDIR", QFile::encodeName(tmpdir.path()));
    ScriptedPrompts prompts;
    FakeOpener opener;
    {
      CGlossworkDlg window(prompts, opener);
      QVERIFY(prompts.shown.empty());
      QCOMPARE(QString::fromLocal8Bit(qv::g_settings.workFolder), tmpdir.path());
    }
    qputenv("TEMP", temp);
    if (hadTmpdir)
      qputenv("TMPDIR", savedTmpdir);
    else
      qunsetenv("TMPDIR");
  }

  void anEmptyDescriptionMakesNoAboutRecord() {
    Fixture f;
    f.fill({{"one", "1"}});
    // A stray file of the engine's default name never becomes the text.
    writeFile(QDir(f.work.path()).filePath(QStringLiteral("_about.txt")), "stray");
    writeFile(QDir(f.work.path()).filePath(QStringLiteral("_abbr.txt")), "stray");
    const QString path = f.file(QStringLiteral("none.pdb"));
    QVERIFY(f.window->buildFromEditor(path));
    qv::DatabaseReader reader;
    QVERIFY(reader.open(path.toStdString()));
    QVERIFY(reader.aboutRecord().empty());
    QVERIFY(reader.abbreviationsRecord().empty());
  }
};

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
