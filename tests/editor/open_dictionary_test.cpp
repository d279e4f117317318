// The open dictionary forms in the editor, answered by scripted prompts:
// File > Export of the grid and the options as a StarDict dictionary or a
// dictd database, and Open of such a dictionary as a new document.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "reader/open_dictionary_export.h"
#include "reader/open_dictionary_files.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::BoxIcon;
using glosswork::CGlossworkDlg;
using glosswork::WordGrid;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

// Drives the editor window through export and import of StarDict and dictd dictionaries, checking
// files by their bytes and the grid by its rows. A Fixture fills a window with entries; prompts
// queued beforehand answer its dialogs and afterwards hold what was asked and shown. Exports are
// compared with literal file contents, while imports start from files made by the export's own
// writers or from a damaged pair written by hand. The round-trip test ties both directions
// together by opening in a second window what the first one exported.
QByteArray readAll(const QString& path) {
  QFile file(path);
  // A marker instead of an empty array, so that a missing file cannot pass for an empty one in a
  // comparison.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

// High byte first, as a StarDict index stores offsets and sizes: be32(18) gives 00 00 00 12 in
// hex.
QByteArray be32(uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  // The length is passed because the bytes may contain zeros, at which a plain C string would end.
  return QByteArray(b, 4);
}

// A Unicode document: a Cyrillic headword, a definition with the line-break
// escape and blanks around it (the blanks at its ends go, as in a build), a row without a headword,
// one headword twice.
struct Fixture {
  ScriptedPrompts prompts;
  FakeOpener opener;
  // Declared after prompts and opener, which the window goes on using: members are destroyed in
  // reverse order, so the window goes first.
  std::unique_ptr<CGlossworkDlg> window;

  Fixture() {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    window->unicodeBox()->setChecked(true);
    window->titleEdit()->setText(QStringLiteral("Trees"));
    window->descriptionEdit()->setPlainText(QStringLiteral("Two\nlines"));
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"\xD0\x95\xD0\xBB\xD1\x8C", " evergreen \\n conifer "},  // Ель
        {"", "no word"},
        {"oak", "a tree"},
        {"oak", "wood"}};
    // Entries sit in rows 1 and up, so the count is one more than their number: four entries need
    // 5. It is applied before the cells are filled.
    window->setRowCount(static_cast<int>(rows.size()) + 1);
    window->applyRowCount();
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      window->grid()->setCellBytes(row, WordGrid::kWordColumn, rows[i].first);
      window->grid()->setCellBytes(row, WordGrid::kDefinitionColumn, rows[i].second);
    }
  }
};

// No dictzip on the PATH for the length of a test: the articles stay plain.
struct WithoutDictzip {
  // The member initialiser runs before the constructor's body, so the old PATH is read before it
  // is replaced.
  QByteArray saved = qgetenv("PATH");
  WithoutDictzip() { qputenv("PATH", "/nonexistent"); }
  ~WithoutDictzip() { qputenv("PATH", saved); }
};

// The rows of the grid as "headword|definition" (the cells' bytes).
QStringList rowsOf(const CGlossworkDlg& w) {
  QStringList rows;
  for (int row = 1; row < w.grid()->gridRowCount(); ++row)
    rows << QString::fromStdString(w.grid()->cellBytes(row, WordGrid::kWordColumn) + "|" +
                                   w.grid()->cellBytes(row, WordGrid::kDefinitionColumn));
  return rows;
}

// A dictionary of the test's own, written by the export's writers.
qv::OpenDictionary treesDictionary(std::string description = "Conifers\nand others") {
  qv::OpenDictionary d;
  d.title = "Trees of the North";
  d.description = std::move(description);
  d.entries = {{"\xD0\x95\xD0\xBB\xD1\x8C", "evergreen\nconifer", 0},
               {"larch", "deciduous", 1},
               {"oak", "a tree\n\nhard wood", 2}};
  return d;
}

// Rows arrive in the order of the index, not of treesDictionary: by bytes, "l" and "o" come before
// 0xD0, so the Cyrillic headword moves to the end. Real line breaks come back as the backslash-n
// escape that cells use.
const QStringList kTreeRows = {"larch|deciduous", "oak|a tree\\n\\nhard wood",
                               "\xD0\x95\xD0\xBB\xD1\x8C|evergreen\\nconifer"};

}  // namespace

class OpenDictionaryTest : public QObject {
  Q_OBJECT

 private slots:
  void exportWritesAStarDictDictionaryFromTheMenu() {
    QTemporaryDir folder;
    WithoutDictzip plain;
    Fixture f;
    QAction* item = f.window->action(QStringLiteral("&Export..."));
    QVERIFY(item);
    const QString ifo = folder.filePath(QStringLiteral("trees.ifo"));
    // Queued before the trigger, because the export asks for its file name while trigger() runs.
    f.prompts.files.push_back(ifo);
    item->trigger();
    QCOMPARE(f.prompts.fileRequests.size(), size_t(1));
    QCOMPARE(f.prompts.fileRequests[0].filters,
             QStringList({"StarDict dictionary (*.ifo)", "dictd database (*.index)"}));
    // Both oak rows share one article and the row without a headword is left out, hence
    // wordcount=2. An index record is the headword, a zero byte and two 4-byte numbers: 3+1+8 for
    // oak and 6+1+8 for the Cyrillic word make 27. The description's line break becomes <br>,
    // since each field of the .ifo file takes one line.
    QCOMPARE(readAll(ifo), QByteArray("StarDict's dict ifo file\nversion=2.4.2\nwordcount=2\n"
                                      "idxfilesize=27\nbookname=Trees\n"
                                      "description=Two<br>lines\nsametypesequence=m\n"));
    const QByteArray oak = "a tree\n\nwood";
    // The articles follow each other with nothing between them: oak takes 12 bytes from 0, the
    // next 18 bytes from 12. The blank before a line break is dropped, the one after it kept.
    QCOMPARE(readAll(folder.filePath(QStringLiteral("trees.dict"))), oak + "evergreen\n conifer");
    QCOMPARE(readAll(folder.filePath(QStringLiteral("trees.idx"))),
             QByteArray("oak\0", 4) + be32(0) + be32(12) +
                 QByteArray("\xD0\x95\xD0\xBB\xD1\x8C\0", 7) + be32(12) + be32(18));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].icon, BoxIcon::Information);
    // The message counts rows with a headword, so both oak rows count although they share an
    // article.
    QVERIFY2(f.prompts.shown[0].text.startsWith(QStringLiteral("3 entries written to ")),
             qPrintable(f.prompts.shown[0].text));
  }

  void exportWritesADictdDatabase() {
    QTemporaryDir folder;
    Fixture f;
    const QString index = folder.filePath(QStringLiteral("trees.index"));
    QVERIFY(f.window->exportDictionaryTo(index));
    // Offset and length are base-64 digits with A=0, a=26: Be is 1*64+30=94 and L is 11, the bytes
    // of "oak", "a tree" and their line ends. The next entry starts at 94+11=105, written Bp. Here
    // each oak row keeps its own entry. The Cyrillic word is indexed in small letters, so a fourth
    // column carries its original spelling.
    QCOMPARE(readAll(index),
             QByteArray("00-database-allchars\tA\tV\n"
                        "00-database-info\tV\tb\n"
                        "00-database-short\tw\td\n"
                        "00-database-utf8\tBN\tR\n"
                        "oak\tBe\tL\n"
                        "oak\tBp\tJ\n"
                        "\xD0\xB5\xD0\xBB\xD1\x8C\tBy\ta\t\xD0\x95\xD0\xBB\xD1\x8C\n"));
    QVERIFY(
        readAll(folder.filePath(QStringLiteral("trees.dict")))
            .endsWith("oak\na tree\noak\nwood\n\xD0\x95\xD0\xBB\xD1\x8C\nevergreen\n conifer\n"));
  }

  void openOffersTheDictionariesAndImportsAStarDictOne();
  void aDictdDatabaseImportsWithItsTextsCutToTheFields();
  void aDamagedDictionaryLeavesTheWindowAsItWas();
  void anExportOpensAgainAsTheSameDocument();

  void aNameOfAnotherFormIsRefused() {
    QTemporaryDir folder;
    Fixture f;
    QVERIFY(!f.window->exportDictionaryTo(folder.filePath(QStringLiteral("trees.csv"))));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].icon, BoxIcon::Warning);
    QVERIFY(f.prompts.shown[0].text.startsWith(
        QStringLiteral("Give the dictionary a name ending in .ifo (StarDict) or .index (dictd)")));
    // The name is refused before anything is written, so no file is left behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
  }
};

void OpenDictionaryTest::openOffersTheDictionariesAndImportsAStarDictOne() {
  QTemporaryDir folder;
  const std::string ifo = folder.filePath(QStringLiteral("trees.ifo")).toStdString();
  // The write is checked on its own, so that a failure here is not taken for a failure of the
  // import.
  QVERIFY(qv::writeStardict(ifo, qv::stardictFiles(treesDictionary(), nullptr), "").error.empty());
  Fixture f;
  // Both answers must be waiting before openWordList runs: Discard for the document the fixture
  // filled, and the path to open.
  f.prompts.saveChoices.push_back(glosswork::SaveChoice::Discard);
  f.prompts.files.push_back(QString::fromStdString(ifo));
  f.window->openWordList();
  QCOMPARE(f.prompts.fileRequests.size(), size_t(1));
  QVERIFY(
      f.prompts.fileRequests[0].filters.contains(QStringLiteral("StarDict dictionary (*.ifo)")));
  QVERIFY(f.prompts.fileRequests[0].filters.contains(QStringLiteral("dictd database (*.index)")));
  CGlossworkDlg& w = *f.window;
  QCOMPARE(rowsOf(w), kTreeRows);
  QCOMPARE(w.options().title, QStringLiteral("Trees of the North"));
  QCOMPARE(w.options().description, QStringLiteral("Conifers\nand others"));
  QVERIFY(w.unicodeBox()->isChecked());
  QCOMPARE(w.documentName(), QStringLiteral("trees"));
  // A new document: the dictionary's files are not its own.
  QVERIFY(w.isModified());
  // The form is CSV, not that of the dictionary it was read from.
  QCOMPARE(w.documentForm(), CGlossworkDlg::ListForm::Csv);
  // Nothing was changed on the way: no box.
  QCOMPARE(f.prompts.shown.size(), size_t(0));
}

void OpenDictionaryTest::aDictdDatabaseImportsWithItsTextsCutToTheFields() {
  QTemporaryDir folder;
  const std::string index = folder.filePath(QStringLiteral("trees.index")).toStdString();
  // 300 characters are more than the description field takes, which forces the cut checked below.
  QVERIFY(qv::writeDictd(index, qv::dictdFiles(treesDictionary(std::string(300, 'd')), nullptr))
              .error.empty());
  // A window in a code page, its grid with a word of that code page.
  ScriptedPrompts prompts;
  FakeOpener opener;
  // Stands in for Fixture under the same name f, but leaves the Unicode box unchecked and the grid
  // without the fixture's rows.
  struct {
    ScriptedPrompts& prompts;
    std::unique_ptr<CGlossworkDlg> window;
  } f{prompts, std::make_unique<CGlossworkDlg>(prompts, opener)};
  // A lone E9 byte is a letter in a code page but not valid UTF-8, so this cell would matter if
  // the old grid were converted.
  f.window->grid()->setCellBytes(1, WordGrid::kWordColumn, "caf\xE9");
  QVERIFY(!f.window->unicodeBox()->isChecked());
  QVERIFY(f.window->openWordListFile(QString::fromStdString(index)));
  QCOMPARE(rowsOf(*f.window), kTreeRows);
  QCOMPARE(f.window->options().description.size(), CGlossworkDlg::kDescriptionLimit);
  // The Unicode box follows the dictionary without asking about the grid.
  QVERIFY(f.window->unicodeBox()->isChecked());
  QCOMPARE(f.prompts.questions.size(), size_t(0));
  QCOMPARE(f.prompts.shown.size(), size_t(1));
  // The only box is the one about the cut, and it names the file and the field.
  QCOMPARE(f.prompts.shown[0].text,
           QStringLiteral("trees.index was opened as a new word list; the description was cut "
                          "to the field's limit."));
}

void OpenDictionaryTest::aDamagedDictionaryLeavesTheWindowAsItWas() {
  QTemporaryDir folder;
  const QString index = folder.filePath(QStringLiteral("bad.index"));
  QFile file(index);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // ZZ is 25*64+25=1625, a length far beyond the single byte in bad.dict.
  file.write("cat\tA\tZZ\n");  // past the end of the data
  file.close();
  QFile data(folder.filePath(QStringLiteral("bad.dict")));
  QVERIFY(data.open(QIODevice::WriteOnly));
  data.write("x");
  data.close();
  Fixture f;
  // Taken before the attempt, so that a half-finished import would show as a difference.
  const QStringList before = rowsOf(*f.window);
  const QString name = f.window->documentName();
  QVERIFY(!f.window->openWordListFile(index));
  QCOMPARE(rowsOf(*f.window), before);
  QCOMPARE(f.window->documentName(), name);
  QCOMPARE(f.prompts.shown.size(), size_t(1));
  QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("Error"));
}

// Exported and opened again: the same rows and texts.
void OpenDictionaryTest::anExportOpensAgainAsTheSameDocument() {
  QTemporaryDir folder;
  WithoutDictzip plain;
  // The base names differ as well as the endings, because both forms write a .dict file beside the
  // named one and would otherwise share it.
  for (const char* name : {"again-s.ifo", "again-d.index"}) {
    Fixture f;
    const QString path = folder.filePath(QString::fromLatin1(name));
    QVERIFY(f.window->exportDictionaryTo(path));
    Fixture g;
    QVERIFY(g.window->openWordListFile(path));
    QCOMPARE(g.window->options().title, QStringLiteral("Trees"));
    QCOMPARE(g.window->options().description, QStringLiteral("Two\nlines"));
    // The row without a headword does not return, and the blanks at the definition's ends are
    // gone. StarDict gives the merged oak article back as one row, its parts set apart by an empty
    // line.
    QStringList expected = {"oak|a tree\\n\\nwood",
                            "\xD0\x95\xD0\xBB\xD1\x8C|evergreen\\n conifer"};
    // dictd keeps an entry for each oak row, so both return, in their old order.
    if (QString::fromLatin1(name).endsWith(QStringLiteral(".index")))
      expected =
          QStringList{"oak|a tree", "oak|wood", "\xD0\x95\xD0\xBB\xD1\x8C|evergreen\\n conifer"};
    QCOMPARE(rowsOf(*g.window), expected);
  }
}

// The tests create widgets, so they need the application object that QTEST_MAIN sets up.
QTEST_MAIN(OpenDictionaryTest)
#include "open_dictionary_test.moc"
