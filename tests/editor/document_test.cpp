// Open, save and build through the window, with scripted prompts; the
// databases are read back with the reader.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "engine/report.h"
#include "engine/settings.h"
#include "glosswork_dlg.h"
#include "input/list_rows.h"
#include "limited_text_edit.h"
#include "pipeline/memory_build.h"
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

using Rows = std::vector<std::pair<std::string, std::string>>;

QByteArray header(const QByteArray& id, int unicode, const QByteArray& about = "",
                  const QByteArray& abbreviations = "", const QByteArray& language = "") {
  return kMarker + "-VERSION=[1.3.5]-ID=[" + id + "]-TITLE=[Dictionary]-UNICODE=[" +
         QByteArray::number(unicode) + "]-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[" + about +
         "]-ABBREVIATION=[" + abbreviations + "]" +
         (language.isEmpty() ? QByteArray() : "-LANGUAGE=[" + language + "]") + "\r\n";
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

// UTF-8 text as UTF-16 LE, with or without its byte-order mark.
QByteArray utf16le(const QByteArray& utf8, bool mark) {
  const QString text = QString::fromUtf8(utf8);
  QByteArray bytes = mark ? QByteArray("\xFF\xFE") : QByteArray();
  for (const QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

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
  void fill(const Rows& entries) {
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
    // Nothing changed: no report; an empty list says so.
    if (words.isEmpty()) {
      QCOMPARE(f.prompts.shown.size(), size_t(1));
      QCOMPARE(f.prompts.shown[0].text,
               QStringLiteral("words.csv holds no entries: the grid has no rows."));
    } else {
      QCOMPARE(f.prompts.shown.size(), size_t(0));
    }
    if (QTest::currentDataTag() == QByteArray("line breaks stay escaped"))
      QCOMPARE(f.grid()->cellBytes(1, 2), std::string("first\\nsecond"));
    // The working file is gone.
    QVERIFY(filesIn(f.work.path()).filter(QStringLiteral("csv_out")).isEmpty());
  }

  // One entry per language; the default is the user's language, else
  // English, not the first name of the alphabet.
  void theLanguageListHasOneEntryPerLanguage() {
    Fixture f;
    QComboBox* box = f.window->languageBox();
    QSet<QString> names;
    for (int i = 0; i < box->count(); ++i) names.insert(box->itemData(i).toString());
    QCOMPARE(names.size(), box->count());
    QVERIFY(box->findData(QStringLiteral("English")) >= 0);
    QCOMPARE(box->itemData(f.window->defaultLanguageIndex(QLocale(QLocale::Russian))).toString(),
             QStringLiteral("Russian"));
    QCOMPARE(box->itemData(f.window->defaultLanguageIndex(QLocale::c())).toString(),
             QStringLiteral("English"));
    QCOMPARE(box->currentIndex(), f.window->defaultLanguageIndex(QLocale::system()));
    QCOMPARE(f.window->options().sourceLanguageIndex, box->currentIndex());
  }

  // Open converts and decodes with the language the box shows, committed or
  // not, and leaves the box there.
  void openUsesTheLanguageShown() {
    Fixture f;
    QComboBox* box = f.window->languageBox();
    box->setCurrentIndex(box->findData(QStringLiteral("Russian")));  // not committed
    const QString path = f.file(QStringLiteral("ru.csv"));
    writeFile(path, "\xEF\xBB\xBF\xD0\xBA\xD0\xBE\xD1\x82,cat\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(f.engineErrors(), 0);
    QCOMPARE(box->currentData().toString(), QStringLiteral("Russian"));
    QCOMPARE(f.grid()->cellBytes(1, WordGrid::kWordColumn), std::string("\xEA\xEE\xF2"));
    QCOMPARE(f.grid()->cellText(1, WordGrid::kWordColumn), QStringLiteral("\u043A\u043E\u0442"));
  }

  // The language travels with the list: saved as LANGUAGE, restored at Open
  // whatever the box showed.
  void theLanguageIsKeptInTheHeaderLine() {
    Fixture f;
    f.selectLanguage(QStringLiteral("Russian"));
    f.fill({{"\xEA\xEE\xF2", "cat"}});
    const QString path = f.file(QStringLiteral("ru.csv"));
    f.prompts.files.push_back(path);
    QVERIFY(f.window->saveAsCsv());
    QVERIFY(readAll(path).startsWith(kMarker + "-VERSION=[1.3.5]-ID=[none]-TITLE=[Dictionary]"
                                               "-UNICODE=[0]-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[]"
                                               "-ABBREVIATION=[]-LANGUAGE=[Russian]\r\n"));
    Fixture g;
    g.selectLanguage(QStringLiteral("French"));
    QVERIFY(g.window->openWordListFile(path));
    QCOMPARE(g.window->languageBox()->currentData().toString(), QStringLiteral("Russian"));
    QCOMPARE(g.grid()->cellText(1, WordGrid::kWordColumn), QStringLiteral("\u043A\u043E\u0442"));
    QCOMPARE(g.window->englishLanguageName(), std::string("Russian"));
    // A language that is not installed leaves the box as it was, and says so.
    const QString other = g.file(QStringLiteral("other.csv"));
    writeFile(other, header("K", 0, "", "", "Klingon") + "a,b\r\n");
    QVERIFY(g.window->openWordListFile(other));
    QCOMPARE(g.window->languageBox()->currentData().toString(), QStringLiteral("Russian"));
    QCOMPARE(g.prompts.shown.back().text,
             QStringLiteral("other.csv names the source language Klingon, which is not installed "
                            "here; it was opened under Russian."));
  }

  void aFailedOpenKeepsEverything() {
    Fixture f;
    f.fill({{"kept", "k"}});
    f.window->idEdit()->setText(QStringLiteral("Mine"));
    f.window->descriptionEdit()->setPlainText(QStringLiteral("my text"));
    f.window->largeFontBox()->setChecked(true);
    QVERIFY(f.window->commitOptions());
    f.prompts.saveChoices.push_back(glosswork::SaveChoice::Discard);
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
    QCOMPARE(f.prompts.shown[1].text,
             QStringLiteral("Error parsing at line: 2\n\nAt line 2 of broken.csv."));
    QCOMPARE(f.words(), QStringList{"kept"});
    QCOMPARE(f.window->documentName(), QStringLiteral("none"));
    // A list whose header line was read before the fault keeps the options.
    const QString headed = f.file(QStringLiteral("headed.csv"));
    writeFile(headed, header("Other", 1, "their text") + "a,b\r\nc\"d,e\r\n");
    QVERIFY(!f.window->openWordListFile(headed));
    QCOMPARE(f.window->options().id, QStringLiteral("Mine"));
    QCOMPARE(f.window->options().description, QStringLiteral("my text"));
    QCOMPARE(f.window->options().largeFont, 1);
    QCOMPARE(f.window->options().unicode, 0);
    QCOMPARE(f.window->idEdit()->text(), QStringLiteral("Mine"));
    QCOMPARE(f.window->descriptionEdit()->toPlainText(), QStringLiteral("my text"));
    QVERIFY(!f.window->unicodeBox()->isChecked());
  }

  // New and Open with unsaved changes ask first; Cancel changes nothing, the
  // document name included; New leaves no change marked.
  void newAndOpenAskAboutUnsavedChanges_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("choice");  // SaveChoice
    QTest::addRow("Open, Cancel") << true << int(glosswork::SaveChoice::Cancel);
    QTest::addRow("Open, Discard") << true << int(glosswork::SaveChoice::Discard);
    QTest::addRow("New, Cancel") << false << int(glosswork::SaveChoice::Cancel);
    QTest::addRow("New, Discard") << false << int(glosswork::SaveChoice::Discard);
  }

  void newAndOpenAskAboutUnsavedChanges() {
    QFETCH(bool, open);
    QFETCH(int, choice);
    const bool cancelled = choice == int(glosswork::SaveChoice::Cancel);
    Fixture f;
    const QString first = f.file(QStringLiteral("first.csv"));
    writeFile(first, header("One", 0) + "one,1\r\n");
    QVERIFY(f.window->openWordListFile(first));
    QVERIFY(f.grid()->setCellText(1, 2, QStringLiteral("changed")));
    QVERIFY(f.window->isModified());
    const QString second = f.file(QStringLiteral("second.csv"));
    writeFile(second, header("Two", 0) + "two,2\r\n");
    f.prompts.saveChoices.push_back(static_cast<glosswork::SaveChoice>(choice));
    f.prompts.files.push_back(second);
    f.prompts.numbers.push_back(4);
    if (open)
      f.window->action(QStringLiteral("&Open..."))->trigger();
    else
      f.window->action(QStringLiteral("&New"))->trigger();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QCOMPARE(f.prompts.questions[0].text,
             QStringLiteral("The word list has changes that are not saved.\n"
                            "Do you want to save them?"));
    if (cancelled) {
      QVERIFY(f.prompts.fileRequests.empty());
      QVERIFY(f.prompts.numberQuestions.empty());
      QCOMPARE(f.words(), QStringList{"one"});
      QCOMPARE(f.window->documentName(), QStringLiteral("first"));
      QVERIFY(f.window->isModified());
      return;
    }
    QVERIFY(!f.window->isModified());
    QCOMPARE(f.window->documentName(), open ? QStringLiteral("second") : QStringLiteral("none"));
    QCOMPARE(f.words(), (open ? QStringList{"two"} : QStringList{"", "", "", ""}));
  }

  void aCancelledNewKeepsTheDocument() {
    Fixture f;
    const QString path = f.file(QStringLiteral("words.csv"));
    writeFile(path, header("Dic", 0) + "one,1\r\n");
    QVERIFY(f.window->openWordListFile(path));
    f.prompts.numbers.push_back(std::nullopt);
    f.window->newDocument();
    QCOMPARE(f.prompts.numberQuestions.size(), size_t(1));
    QCOMPARE(f.window->documentName(), QStringLiteral("words"));
    QCOMPARE(f.words(), QStringList{"one"});
    QCOMPARE(f.window->idEdit()->text(), QStringLiteral("Dic"));
  }

  // After Open the author types at once: the first cell has the focus.
  void afterOpenTheFirstCellHasTheFocus() {
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->idEdit()->setFocus();
    const QString path = f.file(QStringLiteral("words.csv"));
    writeFile(path, "one,1\r\ntwo,2\r\n");
    f.grid()->setCurrentIndex(f.grid()->words().index(0, 1));
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->words().index(0, 0));
  }

  // The validation message ends the save: nothing is written.
  void aSaveStopsAtTheValidationMessage() {
    Fixture f;
    f.fill({{"one", "1"}});
    CGlossworkDlg::Options brought = f.window->options();
    brought.title = QString(40, u't');
    f.window->setOptions(brought);
    f.window->showOptions();
    const QString path = f.file(QStringLiteral("out.csv"));
    f.prompts.files.push_back(path);
    QVERIFY(!f.window->saveAsCsv());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("Please enter no more than 32 characters."));
  }

  // A save replaces the file whole (a new file renamed over it), never
  // rewrites it in place: a failed write cannot leave half a list.
  void aSaveReplacesTheFileWhole() {
    Fixture f;
    f.fill({{"one", "1"}});
    const QString path = f.file(QStringLiteral("out.csv"));
    writeFile(path, "old list\r\n");
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(f.window->writeWordList(path));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QVERIFY(before.st_ino != after.st_ino);
    QVERIFY(readAll(path).endsWith("one,1\r\n"));
    QCOMPARE(filesIn(f.files.path()), QStringList{QStringLiteral("out.csv")});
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
        << "English"
        << header("Eng", 0, "caf\xE9", "", "English") + "caf\xE9,\"a, b\"\r\n\"q\"\"uote\",x\r\n";
    QTest::addRow("Windows-1251 under Russian")
        << "Russian"
        << header("Rus", 0, "", "", "Russian") + "\xE0\xF0\xE1\xF3\xE7,\xE1\r\n\xFF,\xFF \xFF\r\n";
    QTest::addRow("UTF-8 with the Unicode box")
        << "English"
        << header("Utf", 1, "\xD0\xB6", "", "English") +
               "\xD0\xB0\xD1\x80,\xE2\x82\xAC\r\n\xE6\x97\xA5,x\r\n";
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

  // Open converts as the compiler's builds do: a byte-order mark or the
  // encoding chosen in the dialog, into the dictionary's encoding; a
  // character it lacks, or bytes not valid in the list's encoding, refuse
  // the list with the line.
  void aListInAnotherEncodingIsConvertedAtOpen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("encoding");  // chosen in the dialog; empty: the dictionary's
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("saved");  // after the header line; empty: refused
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("error");  // the start of the refusal
    QTest::addRow("UTF-8 with a mark under French")
        << "French" << QString()
        << QByteArray(
               "\xEF\xBB\xBF"
               "caf\xC3\xA9,th\xC3\xA9\r\n")
        << QByteArray("caf\xE9,th\xE9\r\n") << true << QString();
    QTest::addRow("UTF-8 chosen under Russian") << "Russian"
                                                << "UTF-8" << QByteArray("\xD0\xB0,\xD0\xB1\r\n")
                                                << QByteArray("\xE0,\xE1\r\n") << true << QString();
    QTest::addRow("UTF-16 LE with a mark under Russian")
        << "Russian" << QString() << utf16le("\xD0\xB0,\xD0\xB1\r\n", true)
        << QByteArray("\xE0,\xE1\r\n") << true << QString();
    // The header line inside the UTF-16 list asks for a Unicode dictionary.
    QTest::addRow("UTF-16 LE with a mark and UNICODE=1")
        << "French" << QString() << utf16le(header("Utf", 1) + "\xD0\xB0,\xE2\x82\xAC\r\n", true)
        << QByteArray("\xD0\xB0,\xE2\x82\xAC\r\n") << true << QString();
    QTest::addRow("Windows-1252 chosen under French: the bytes as they are")
        << "French"
        << "windows-1252" << QByteArray("caf\xE9,x\r\n") << QByteArray("caf\xE9,x\r\n") << false
        << QString();
    QTest::addRow("Cyrillic with a mark under French")
        << "French" << QString()
        << QByteArray(
               "\xEF\xBB\xBF"
               "ok,x\r\n\xD0\xB0,y\r\n")
        << QByteArray() << false << "line 2 of %1 holds U+0430, which windows-1252 cannot hold";
    QTest::addRow("invalid UTF-8 chosen")
        << "French"
        << "UTF-8" << QByteArray("ok,x\r\n\r\nbad,\xC3\x28\r\n") << QByteArray() << false
        << "line 3 of %1 is not valid UTF-8: bytes 0xC3 0x28";
    QTest::addRow("UTF-16 without a mark")
        << "French" << QString() << utf16le("one,1\r\ntwo,2\r\n", false) << QByteArray() << false
        << "%1 looks like UTF-16 without a byte-order mark";
  }

  void aListInAnotherEncodingIsConvertedAtOpen() {
    QFETCH(QString, language);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, saved);
    QFETCH(bool, modified);
    QFETCH(QString, error);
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
      QVERIFY2(f.prompts.shown[0].text.startsWith(error.arg(path)),
               qPrintable(f.prompts.shown[0].text));
      QCOMPARE(f.words(), QStringList{"kept"});
      QCOMPARE(f.window->documentName(), QStringLiteral("none"));
      QVERIFY(filesIn(f.work.path()).filter(QStringLiteral("enc")).isEmpty());
      return;
    }
    QCOMPARE(f.engineErrors(), 0);
    QCOMPARE(f.window->isModified(), modified);
    const QString out = f.file(QStringLiteral("out.csv"));
    QVERIFY(f.window->writeWordList(out));
    const QByteArray written = readAll(out);
    QCOMPARE(written.mid(written.indexOf("\r\n") + 2), saved);
    // No working file is left.
    QCOMPARE(filesIn(f.work.path()).filter(QRegularExpression(QStringLiteral("^(enc|csv_out)"))),
             QStringList());
  }

  // The header line's texts are converted with the list.
  void aConvertedListKeepsItsHeaderTexts() {
    Fixture f;
    f.selectLanguage(QStringLiteral("French"));
    const QString path = f.file(QStringLiteral("in.csv"));
    writeFile(path, "\xEF\xBB\xBF" + header("Fr", 0, "caf\xC3\xA9") + "th\xC3\xA9,x\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(f.window->descriptionEdit()->toPlainText(), QStringLiteral("caf\u00E9"));
    const QString out = f.file(QStringLiteral("out.csv"));
    QVERIFY(f.window->writeWordList(out));
    QCOMPARE(readAll(out), header("Fr", 0, "caf\xE9", "", "French") + "th\xE9,x\r\n");
  }

  // The refused characters are listed behind the error box's button.
  void aRefusalListsItsLinesInTheDetails() {
    Fixture f;
    f.selectLanguage(QStringLiteral("French"));
    const QString path = f.file(QStringLiteral("in.csv"));
    writeFile(path,
              "\xEF\xBB\xBF"
              "ok,x\r\n\xD0\xB0,y\r\nz,\xD0\xB1\r\n");
    QVERIFY(!f.window->openWordListFile(path));
    QCOMPARE(f.engineErrors(), 1);
    QCOMPARE(f.prompts.shown[0].details,
             QStringLiteral("line 2: U+0430 not in windows-1252\nline 3: U+0431 not in "
                            "windows-1252\n2 lines of %1 cannot be converted into windows-1252")
                 .arg(path));
  }

  // A UTF-8 list opened under a code page without naming its encoding is
  // taken as it stands, and the box says how to convert it.
  void aUtf8ListTakenAsItStandsIsNamed() {
    Fixture f;
    f.selectLanguage(QStringLiteral("French"));
    const QString path = f.file(QStringLiteral("utf8.csv"));
    const QByteArray list = "plain,x\r\ncaf\xC3\xA9,y\r\n";
    writeFile(path, list);
    QVERIFY(f.window->openWordListFile(path));
    QVERIFY(!f.window->isModified());
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY2(f.prompts.shown[0].text.contains(
                 QStringLiteral("lines in UTF-8 beyond ASCII, kept as they stand for a dictionary "
                                "in a code page (1): row 2. Open the list again with the encoding "
                                "UTF-8 to convert it (or tick \"Unicode characters\").\n")),
             qPrintable(f.prompts.shown[0].text));
    const QString out = f.file(QStringLiteral("out.csv"));
    QVERIFY(f.window->writeWordList(out));
    QVERIFY(readAll(out).endsWith(list));
  }

  // A tab-separated list is recognised by its form, whatever its name, and
  // read by the compiler's TAB rules; saving keeps its form.
  void aTabListIsReadAsTab_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("named .txt") << "list.txt";
    QTest::addRow("named .csv") << "list.csv";
  }

  void aTabListIsReadAsTab() {
    QFETCH(QString, name);
    Fixture f;
    const QByteArray list = "chat\t<n, masc> cat\r\n\"quoted\"\tx\ty, z\r\nmot\t\r\n";
    const QString path = f.file(name);
    writeFile(path, list);
    f.prompts.files.push_back(path);
    f.window->openWordList();
    QVERIFY(f.prompts.fileRequests.at(0).filters.contains(
        QStringLiteral("Tab-separated value (*.tab *.txt)")));
    QCOMPARE(f.window->documentForm(), CGlossworkDlg::ListForm::Tab);
    QCOMPARE(f.words(), (QStringList{"chat", "\"quoted\"", "mot"}));
    QCOMPARE(f.grid()->cellBytes(1, 2), std::string("<n, masc> cat"));
    QCOMPARE(f.grid()->cellBytes(2, 2), std::string("x\ty, z"));
    QCOMPARE(f.prompts.shown.size(), size_t(0));
    // Save writes the form it came in, byte for byte.
    const QString out = f.file(QStringLiteral("out.tab"));
    f.prompts.files.push_back(out);
    QVERIFY(f.window->saveDocument());
    QCOMPARE(readAll(out), list);
    // Save As follows the typed extension: .csv converts.
    const QString csv = f.file(QStringLiteral("out.csv"));
    f.prompts.files.push_back(csv);
    f.window->saveAs();
    QVERIFY(readAll(csv).endsWith(
        "chat,\"<n, masc> cat\"\r\n\"\"\"quoted\"\"\",\"x\ty, z\"\r\nmot\r\n"));
    QCOMPARE(f.window->documentForm(), CGlossworkDlg::ListForm::Csv);
    QCOMPARE(f.window->documentName(), QStringLiteral("out"));
    // And reopened, the CSV list holds the same rows.
    Fixture g;
    QVERIFY(g.window->openWordListFile(csv));
    QCOMPARE(g.window->documentForm(), CGlossworkDlg::ListForm::Csv);
    QCOMPARE(g.grid()->cellBytes(1, 2), std::string("<n, masc> cat"));
    QCOMPARE(g.grid()->cellBytes(2, 2), std::string("x\ty, z"));
  }

  // Lines without a TAB, which a build skips, are named.
  void aTabListNamesTheLinesABuildSkips() {
    Fixture f;
    const QString path = f.file(QStringLiteral("list.tab"));
    writeFile(path, "a\t1\r\nno tab here\r\n\r\nb\t2\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(f.words(), (QStringList{"a", "b"}));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("list.tab was opened as a tab-separated list. Lines without a TAB, "
                            "which a build skips, are not in the grid (1): 2."));
  }

  // A large list is read in parts: its rows, its skipped lines' numbers and
  // its line ends (CR LF, LF, a lone CR, the one at a part's end) are those
  // of one pass.
  void aLargeTabListReadInPartsKeepsItsLines() {
    Fixture f;
    const QString path = f.file(QStringLiteral("large.tab"));
    QByteArray list;
    QStringList words;
    const char* ends[] = {"\r\n", "\n", "\r"};
    int line = 0;
    QStringList skipped;
    for (int i = 0; list.size() < (20 << 20); ++i) {
      ++line;
      if (i % 50000 == 49999) {
        list += "no tab " + QByteArray::number(i) + "\r\n";
        skipped << QString::number(line);
        continue;
      }
      const QByteArray word = "w" + QByteArray::number(i);
      words << QString::fromLatin1(word);
      list += word + "\t" + QByteArray(60, 'd') + ends[i % 3];
    }
    writeFile(path, list);
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(f.words(), words);
    QCOMPARE(f.grid()->cellBytes(2, 2), std::string(60, 'd'));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY2(f.prompts.shown[0].text.contains(
                 QStringLiteral("(%1): %2.").arg(skipped.size()).arg(skipped.join(", "))),
             qPrintable(f.prompts.shown[0].text));
  }

  // A TAB list keeps no settings: writing one asks first when there are any.
  void savingAsTabAsksWhenSettingsWouldBeLost() {
    Fixture f;
    f.fill({{"a", "1"}});
    f.window->idEdit()->setText(QStringLiteral("MyId"));
    const QString path = f.file(QStringLiteral("list.tab"));
    f.prompts.files.push_back(path);
    f.prompts.yesNo.push_back(false);
    f.window->saveAs();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QVERIFY(f.prompts.questions[0].text.startsWith(
        QStringLiteral("A tab-separated word list keeps no settings: the ID and the source")));
    f.prompts.files.push_back(path);
    f.prompts.yesNo.push_back(true);
    f.window->saveAs();
    QCOMPARE(readAll(path), QByteArray("a\t1\r\n"));
  }

  // Pasted line breaks never split an entry or the header line: in a
  // definition they become the line-break escape, in a headword, the ID and
  // the title a space, and the author is told.
  void pastedLineBreaksKeepTheListWhole() {
    Fixture f;
    f.fill({{"one", "1"}, {"two", "2"}});
    QVERIFY(f.grid()->setCellText(1, WordGrid::kDefinitionColumn,
                                  QStringLiteral("first\r\nsecond\nthird")));
    QVERIFY(f.grid()->setCellText(2, WordGrid::kWordColumn, QStringLiteral("my\nword")));
    QCOMPARE(f.grid()->cellBytes(1, 2), std::string("first\\nsecond\\nthird"));
    QCOMPARE(f.grid()->cellBytes(2, 1), std::string("my word"));
    QCoreApplication::processEvents();
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(
        f.prompts.shown[0].text,
        QStringLiteral("A line break cannot stand in a headword: it was replaced by a space."));
    f.window->titleEdit()->setText(QStringLiteral("My\ndict"));
    f.window->idEdit()->setText(QStringLiteral("a\r\nb"));
    const QString path = f.file(QStringLiteral("list.csv"));
    QVERIFY(f.window->writeWordList(path));
    QCOMPARE(f.prompts.shown.size(), size_t(3));
    QCOMPARE(f.prompts.shown[1].text,
             QStringLiteral("A line break cannot stand in the ID: it was replaced by a space."));
    QCOMPARE(f.prompts.shown[2].text,
             QStringLiteral("A line break cannot stand in the title: it was replaced by a space."));
    const QByteArray written = readAll(path);
    QCOMPARE(written.count("\r\n"), 3);
    QVERIFY(written.contains("-ID=[a b]-TITLE=[My dict]-"));
    Fixture g;
    QVERIFY(g.window->openWordListFile(path));
    QCOMPARE(g.words(), (QStringList{"one", "my word"}));
    QCOMPARE(g.grid()->cellBytes(1, 2), std::string("first\\nsecond\\nthird"));
    QCOMPARE(g.window->titleEdit()->text(), QStringLiteral("My dict"));
  }

  // Changing the Unicode box or the language of a grid with text asks:
  // convert the entries (refused, with the rows, when the new code page
  // lacks a character) or keep their bytes. The file is in one encoding.
  void aCodePageChangeConvertsOrKeepsTheEntries_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<QByteArray>("entries");  // saved after the header line; empty: refused
    QTest::addRow("converted into Windows-1251")
        << "Russian" << true << QByteArray("\xEA\xEE\xF2,x\r\nplain,y\r\n");
    QTest::addRow("bytes kept") << "Russian" << false
                                << QByteArray("\xD0\xBA\xD0\xBE\xD1\x82,x\r\nplain,y\r\n");
    QTest::addRow("refused by Windows-1252") << "French" << true << QByteArray();
  }

  void aCodePageChangeConvertsOrKeepsTheEntries() {
    QFETCH(QString, language);
    QFETCH(bool, convert);
    QFETCH(QByteArray, entries);
    Fixture f;
    f.selectLanguage(language);
    const QString path = f.file(QStringLiteral("utf8.csv"));
    writeFile(path, header("U", 1, "\xD0\xB6") + "\xD0\xBA\xD0\xBE\xD1\x82,x\r\nplain,y\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QVERIFY(f.window->unicodeBox()->isChecked());
    f.prompts.yesNo.push_back(convert);
    f.window->unicodeBox()->click();
    QCoreApplication::processEvents();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QVERIFY(f.prompts.questions[0].text.startsWith(
        QStringLiteral("The entries are written in UTF-8. Convert them into ")));
    const QString out = f.file(QStringLiteral("out.csv"));
    if (entries.isEmpty()) {
      QCOMPARE(f.prompts.shown.size(), size_t(1));
      QCOMPARE(f.prompts.shown[0].text,
               QStringLiteral("The entries cannot be converted into windows-1252: rows 1 hold "
                              "characters that windows-1252 lacks. Nothing was changed."));
      QVERIFY(f.window->unicodeBox()->isChecked());
      QVERIFY(f.window->writeWordList(out));
      QVERIFY(readAll(out).endsWith("\xD0\xBA\xD0\xBE\xD1\x82,x\r\nplain,y\r\n"));
      return;
    }
    QVERIFY(!f.window->unicodeBox()->isChecked());
    QVERIFY(f.window->writeWordList(out));
    const QByteArray written = readAll(out);
    QVERIFY2(written.startsWith(kMarker + "-VERSION=[1.3.5]-ID=[U]-TITLE=[Dictionary]-UNICODE=[0]-"
                                          "LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[\xE6]"),
             written.constData());
    QCOMPARE(written.mid(written.indexOf("\r\n") + 2), entries);
  }

  void aCodePageChangeOfAsciiEntriesAsksNothing() {
    Fixture f;
    f.fill({{"plain", "ascii"}});
    f.window->unicodeBox()->click();
    f.selectLanguage(QStringLiteral("Russian"));
    QCoreApplication::processEvents();
    QVERIFY(f.prompts.questions.empty());
    QCOMPARE(f.grid()->words().codePage(), std::string("UTF-8"));
  }

  // Save as CSV writes as the database build does: never over a FIFO or a
  // device, through a link, and with the system's reason when it fails.
  void saveAsCsvRefusesWhatIsNoRegularFile() {
    Fixture f;
    f.fill({{"one", "1"}});
    const QString fifo = f.file(QStringLiteral("fifo.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.prompts.files.push_back(fifo);
    QVERIFY(!f.window->saveAsCsv());
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Could not write %1:\nIt is not a regular file (a FIFO, a device or a "
                            "folder stands there).")
                 .arg(fifo));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    const QString real = f.file(QStringLiteral("real.csv"));
    writeFile(real, "old");
    const QString link = f.file(QStringLiteral("link.csv"));
    QVERIFY(QFile::link(real, link));
    f.prompts.files.push_back(link);
    QVERIFY(f.window->saveAsCsv());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(readAll(real).endsWith("one,1\r\n"));

    const QString missing = f.file(QStringLiteral("no/such/list.csv"));
    f.prompts.files.push_back(missing);
    QVERIFY(!f.window->saveAsCsv());
    QCOMPARE(f.prompts.shown.back().text,
             QStringLiteral("Could not write %1:\nNo such file or directory").arg(missing));
  }

  // A cell whose bytes the code page cannot show is not turned into
  // U+FFFD bytes by an edit: the edit is refused with a message; emptying
  // it is allowed.
  void anEditNeverReplacesBytesThatDoNotDecode() {
    Fixture f;
    f.window->unicodeBox()->setChecked(true);
    QCoreApplication::processEvents();
    f.fill({{"ok\xC3(", "x"}});
    QVERIFY(!f.grid()->setCellText(1, 1, f.grid()->cellText(1, 1) + QStringLiteral("y")));
    QCOMPARE(f.grid()->cellBytes(1, 1), std::string("ok\xC3("));
    QCoreApplication::processEvents();
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QVERIFY(f.prompts.shown[0].text.startsWith(
        QStringLiteral("Row 1 holds bytes that UTF-8 cannot show")));
    QVERIFY(f.grid()->setCellText(1, 2, QStringLiteral("fine")));
    QVERIFY(f.grid()->setCellText(1, 1, QString()));
    QCOMPARE(f.grid()->cellBytes(1, 1), std::string());
  }

  // The error box gives one line number: the file's.
  void aParseErrorNamesTheFilesLineOnce() {
    Fixture f;
    const QString broken = f.file(QStringLiteral("broken.csv"));
    writeFile(broken, header("B", 0) + "a,b\r\nc\"d,e\r\n");
    QVERIFY(!f.window->openWordListFile(broken));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Error parsing at line: 3\n\nAt line 3 of broken.csv."));
  }

  // Saving drops the empty rows in one pass: one change of the model, not
  // one removal (each moving every later row) per run of empty rows.
  void savingDropsScatteredEmptyRowsInOnePass() {
    Fixture f;
    Rows rows;
    for (int i = 0; i < 2000; ++i)
      rows.push_back(i % 2 ? std::pair<std::string, std::string>()
                           : Rows::value_type{"w" + std::to_string(i), "d"});
    f.fill(rows);
    QSignalSpy removals(&f.grid()->words(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&f.grid()->words(), &QAbstractItemModel::modelReset);
    QVERIFY(f.window->writeWordList(f.file(QStringLiteral("list.csv"))));
    QCOMPARE(f.grid()->gridRowCount(), 1001);
    QCOMPARE(removals.size() + resets.size(), 1);
    QCOMPARE(f.grid()->cellBytes(1000, 1), std::string("w1998"));
  }

  // A TAB document builds as qvmakerc --source_format=tab builds the TAB
  // list it saves.
  void aTabDocumentBuildsAsTheCompilersTabBuild_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("list");
    QTest::addRow("plain") << ""
                           << QByteArray(
                                  "desk\t<n, masc> a table\r\nkey\t\r\napple\ta "
                                  "fruit\\nround\r\n");
    QTest::addRow("Cyrillic code page")
        << "Russian"
        << QByteArray("\xEA\xEE\xF2\t\xEA\xEE\xF8\xEA\xE0\r\n\xC0\xE1\tb\r\nzz\tc\r\n");
    QTest::addRow("over-long headwords and definitions")
        << "English"
        << (QByteArray(40, 'h') + "\tlong\r\ncut\t" + QByteArray(9000, 'w') + "\r\n" +
            QByteArray(30, 'h') + "z\tclash\r\n");
  }

  void aTabDocumentBuildsAsTheCompilersTabBuild() {
    QFETCH(QString, language);
    QFETCH(QByteArray, list);
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    Fixture f;
    const QString path = f.file(QStringLiteral("list.tab"));
    writeFile(path, list);
    QVERIFY(f.window->openWordListFile(path));
    if (!language.isEmpty()) f.selectLanguage(language);
    const QString saved = f.file(QStringLiteral("saved.tab"));
    QVERIFY(f.window->writeWordList(saved, CGlossworkDlg::ListForm::Tab));
    QCOMPARE(readAll(saved), readAll(path));
    const QString edited = f.file(QStringLiteral("editor.pdb"));
    QVERIFY(f.window->buildFromEditor(edited));
    QProcess compiler;
    compiler.setWorkingDirectory(f.files.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEMP"), f.work.path());
    compiler.setProcessEnvironment(environment);
    compiler.start(QStringLiteral(QVMAKERC),
                   {QStringLiteral("--infile=saved.tab"), QStringLiteral("--outfile=qvmakerc.pdb"),
                    QStringLiteral("--source_format=tab"),
                    QStringLiteral("--source_language=%1")
                        .arg(QString::fromStdString(f.window->englishLanguageName()))});
    QVERIFY(compiler.waitForFinished(60000));
    QCOMPARE(compiler.exitCode(), 0);
    if (epoch.isNull())
      qunsetenv("SOURCE_DATE_EPOCH");
    else
      qputenv("SOURCE_DATE_EPOCH", epoch);
    QVERIFY(readAll(edited).size() > 78);
    QVERIFY2(readAll(edited) == readAll(f.file(QStringLiteral("qvmakerc.pdb"))),
             compiler.readAllStandardError().constData());
  }

  // A build whose database cannot be written names the system's reason.
  void aFailedDatabaseWriteGivesTheReason() {
    Fixture f;
    f.fill({{"one", "1"}});
    const QString path = f.file(QStringLiteral("no/such/none.pdb"));
    QVERIFY(!f.window->buildFromEditor(path));
    QCOMPARE(f.engineErrors(), 1);
    QVERIFY2(f.prompts.shown[0].text.startsWith(
                 QStringLiteral("could not create %1 file: No such file or directory").arg(path)),
             qPrintable(f.prompts.shown[0].text));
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
    QCOMPARE(f.prompts.fileRequests.at(0).filters.size(), 3);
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
    // Back keeps the folder chosen and the name typed.
    QCOMPARE(f.prompts.fileRequests[1].name, wrong);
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
    // More than 99 parts of 8000 bytes cannot be cut. The row before it is
    // left out of the list and stays in the grid.
    f.fill({{"", "orphan"}, {"long", std::string(100 * 8000, 'x')}});
    f.prompts.yesNo.push_back(true);
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(1).at(0).toInt(), 23);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    // A failure is an empty bar, never the full bar of a success.
    QCOMPARE(f.window->progressBar()->value(), 0);
    QCOMPARE(f.engineErrors(), 1);
    QVERIFY2(f.prompts.shown[0].text.endsWith(QStringLiteral("\n\nAt row 2 of the grid.")),
             qPrintable(f.prompts.shown[0].text));
  }

  // What the build did to the word list, by the grid's rows as they are
  // once the empty rows have left; file line n + 1 is the n-th row written.
  void aBuildTellsItsChangesByGridRow_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("written");        // rows in the list
    QTest::addColumn<QStringList>("lines");  // the report's lines; none: no report
    QTest::addColumn<QString>("counts");     // in the summary
    const std::string longWord = "abcdefghijklmnopqrstuvwxyz";  // 26 bytes
    QTest::addRow("no changes: no box")
        << Rows{{"one", "1"}, {"two", "2"}} << 2 << QStringList() << "no changes";
    QTest::addRow("rows after an empty row and an orphan")
        << Rows{{"one", "1"}, {"", ""}, {"", "orphan"}, {longWord, "x"}, {"two", std::string(8001, 'd')}}
        << 3
        << QStringList{"headwords shortened to 25 bytes, each in full at the start of its "
                       "definition (1): row 3",
                       "definitions longer than 8000 bytes cut into parts (1): row 4 (2 parts)"}
        << "headwords shortened: 1, definitions cut into parts: 1";
    QTest::addRow("a column header and a clash")
        << Rows{{"Word", "Definition"}, {longWord + "1", "a"}, {longWord + "2", "b"}} << 3
        << QStringList{"headwords shortened to 25 bytes, each in full at the start of its "
                       "definition (2): rows 2, 3",
                       "shortened headwords now equal to another headword (2): rows 2, 3",
                       "a first line that looks like a column header, kept as an entry (1): row 1"}
        << "headwords shortened: 2, shortened headwords now equal to another headword: 2, column "
           "header lines kept as entries: 1";
  }

  void aBuildTellsItsChangesByGridRow() {
    QFETCH(Rows, rows);
    QFETCH(int, written);
    QFETCH(QStringList, lines);
    QFETCH(QString, counts);
    Fixture f;
    f.fill(rows);
    f.prompts.yesNo.push_back(true);  // the orphan stays out of the list
    const QString path = f.file(QStringLiteral("none.pdb"));
    QVERIFY(f.window->buildFromEditor(path));
    QCOMPARE(f.engineErrors(), 0);
    qv::DatabaseReader reader;
    QVERIFY(reader.open(path.toStdString()));
    const QString summary = QStringLiteral("%1 entries written from %2 rows; %3; database %4")
                                .arg(reader.entries().size())
                                .arg(written)
                                .arg(counts, path);
    QCOMPARE(f.window->infoLabel()->toolTip(), summary);
    if (lines.isEmpty()) {
      QCOMPARE(f.prompts.shown.size(), size_t(0));
      return;
    }
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    const glossworktest::Shown& box = f.prompts.shown[0];
    QCOMPARE(box.caption, QStringLiteral("QVmaker"));
    QCOMPARE(box.icon, BoxIcon::Warning);
    QCOMPARE(box.text, QStringLiteral("The database was built with these changes to the word "
                                      "list:\n\n%1\n\n%2.")
                           .arg(QStringLiteral("\u2022 ") + lines.join(QStringLiteral("\n\u2022 ")),
                                summary));
    QCOMPARE(box.details, QString());
  }

  void aLongListOfChangesKeepsEveryRowBehindTheButton() {
    Fixture f;
    std::vector<std::pair<std::string, std::string>> rows;
    for (char c = 'a'; c < 'a' + 12; ++c) rows.push_back({std::string(30, c), "x"});
    f.fill(rows);
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    const QString name = QStringLiteral(
        "headwords shortened to 25 bytes, each in full at the start of its definition (12): rows ");
    // The box lists ten rows, the details every row.
    QVERIFY2(f.prompts.shown[0].text.contains(name + "1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more\n"),
             qPrintable(f.prompts.shown[0].text));
    QCOMPARE(f.prompts.shown[0].details, name + "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
  }

  // Open tells what the conversion changed, by the rows the lines became.
  void openTellsItsChangesByGridRow() {
    Fixture f;
    const QString path = f.file(QStringLiteral("folded.csv"));
    // Line 2 holds a field over two lines, line 4 is empty; line 5 has a
    // third field, line 6 a fourth.
    // line 7 has no headword.
    writeFile(path, header("Dic", 0) + "x,\"two\r\nlines\"\r\n\r\na,b,c\r\nd,e,f,g\r\n,orphan\r\n");
    QVERIFY(f.window->openWordListFile(path));
    QCOMPARE(f.words(), (QStringList{"x", "a", "d", ""}));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("QVmaker"));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("folded.csv was opened with these changes:\n\n"
                            "\u2022 entries with an empty headword (1): row 4\n"
                            "\u2022 lines whose third and later fields were folded into the "
                            "definition (2): rows 2, 3\n\n"
                            "4 rows from 7 lines."));
  }

  // The database is written after the last step: its error box stands over
  // "Error", never over "Complete".
  void aBuildIntoAnUnwritableFolderEndsWithError() {
    Fixture f;
    f.fill({{"one", "1"}});
    QStringList behindTheBox;
    f.prompts.onShown = [&](const glossworktest::Shown&) {
      behindTheBox << f.window->infoLabel()->text();
    };
    // The last step comes before the database is written.
    QString atTheLastStep;
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
      if (step == 22) atTheLastStep = f.window->infoLabel()->text();
    });
    QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("no/such/none.pdb"))));
    QCOMPARE(f.engineErrors(), 1);
    QCOMPARE(atTheLastStep, QStringLiteral("Writing file..."));
    QCOMPARE(behindTheBox, QStringList{QStringLiteral("Error")});
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QCOMPARE(f.window->progressBar()->value(), 0);
  }

  // An error that the engine reports and goes on from still ends the build
  // with "Error".
  void anyEngineErrorEndsTheBuildWithError() {
    Fixture f;
    f.fill({{"one", "1"}, {"two", "2"}});
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [](int step) {
      if (step == 4) qv::reportFatal("a step failed\n");
    });
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(steps.last().at(0).toInt(), 22);
    QCOMPARE(f.engineErrors(), 1);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QCOMPARE(f.window->progressBar()->value(), 0);
  }

  // The build holds the window's thread: the bar and the info line are
  // painted inside each step, not after the build.
  void theBarIsPaintedInsideEachStep() {
    Fixture f;
    f.fill({{"one", "1"}});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    PaintCounter bar(f.window->progressBar());
    PaintCounter info(f.window->infoLabel());
    QList<int> unpainted;
    int barBefore = 0;
    int infoBefore = 0;
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
      if (step < 22 && (bar.paints == barBefore || info.paints == infoBefore)) unpainted << step;
      barBefore = bar.paints;
      infoBefore = info.paints;
    });
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(unpainted, QList<int>());
    QVERIFY(bar.paints >= 21);
  }

  // A build that stops before it starts (the validation message, No to the
  // question about rows without a word) leaves nothing of the last build
  // on the bar.
  void aBuildThatStopsBeforeItStartsClearsTheBar_data() {
    QTest::addColumn<bool>("validation");
    QTest::addColumn<bool>("button");  // Save as PDB, else the build itself
    QTest::addRow("Save as PDB, ID over its limit") << true << true;
    QTest::addRow("build, ID over its limit") << true << false;
    QTest::addRow("build, No to the rows without a word") << false << false;
  }

  void aBuildThatStopsBeforeItStartsClearsTheBar() {
    QFETCH(bool, validation);
    QFETCH(bool, button);
    Fixture f;
    f.fill({{"one", "1"}});
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Complete"));
    QCOMPARE(f.window->progressBar()->value(), 22);
    if (validation) {
      CGlossworkDlg::Options brought = f.window->options();
      brought.id = QStringLiteral("toolong");
      f.window->setOptions(brought);
      f.window->showOptions();
    } else {
      f.fill({{"", "orphan"}});
      f.prompts.yesNo.push_back(false);
    }
    QSignalSpy steps(f.window.get(), &CGlossworkDlg::buildProgressed);
    if (button) {
      f.window->saveAsPdb();
      // It stops at the message, before its dialog.
      QVERIFY(f.prompts.fileRequests.empty());
    } else {
      QVERIFY(!f.window->buildFromEditor(f.file(QStringLiteral("again.pdb"))));
    }
    QCOMPARE(steps.size(), 0);
    QCOMPARE(f.prompts.shown.size(), size_t(validation ? 1 : 0));
    QCOMPARE(f.window->infoLabel()->text(), QString());
    QCOMPARE(f.window->progressBar()->value(), 0);
  }

  // A second build started while one runs (a click while the first waits)
  // is refused with a word; the first goes on.
  void aSecondBuildWhileOneRunsIsRefused() {
    Fixture f;
    f.fill({{"one", "1"}});
    const QString second = f.file(QStringLiteral("second.pdb"));
    bool refused = false;
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
      if (step == 3) refused = !f.window->buildFromEditor(second);
    });
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QVERIFY(refused);
    QVERIFY(!QFile::exists(second));
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("A build is running. Start the next one when it has finished."));
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Complete"));
  }

  // Another build holding the working folder: the window says it waits and
  // stays alive (the prompts are asked every 100 ms), and Cancel gives the
  // build up.
  void aBuildWaitsVisiblyForABusyWorkingFolder_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addRow("the other build ends") << false;
    QTest::addRow("Cancel") << true;
  }

  void aBuildWaitsVisiblyForABusyWorkingFolder() {
    QFETCH(bool, cancel);
    Fixture f;
    f.fill({{"one", "1"}});
    const QByteArray lockPath = QFile::encodeName(f.work.filePath(QStringLiteral("qvmakerc.lock")));
    int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    QStringList lines;
    f.prompts.onWait = [&](const QString&) {
      lines << f.window->infoLabel()->text();
      if (lines.size() < 3) return true;
      if (cancel) return false;
      ::close(held);  // the other build has finished
      held = -1;
      return true;
    };
    const QString path = f.file(QStringLiteral("none.pdb"));
    QCOMPARE(f.window->buildFromEditor(path), !cancel);
    if (held >= 0) ::close(held);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Waiting for another build..."));
    QCOMPARE(f.prompts.waits[0],
             QStringLiteral("Another build is using the working folder %1.\nThis build starts "
                            "when it has finished.")
                 .arg(f.work.path()));
    QCOMPARE(f.prompts.waitsEnded, 1);
    QCOMPARE(QFile::exists(path), !cancel);
    QCOMPARE(f.window->infoLabel()->text(),
             cancel ? QStringLiteral("Error") : QStringLiteral("Complete"));
  }

  // Out of memory during a build ends the build, not the program: inside
  // the engine's steps the engine reports it, after them (the report of
  // changes) the window does. The grid and the options stay, no temporary
  // is left, and the next build runs.
  void outOfMemoryInABuildKeepsTheGrid_data() {
    QTest::addColumn<bool>("inTheEngine");
    QTest::addColumn<QString>("message");  // the start of the box's text
    QTest::addRow("in a step of the engine")
        << true << "not enough memory to build the database of ";
    QTest::addRow("in the report after the build")
        << false << "There is not enough memory to build the database ";
  }

  void outOfMemoryInABuildKeepsTheGrid() {
    QFETCH(bool, inTheEngine);
    QFETCH(QString, message);
    Fixture f;
    // A headword over 25 bytes: the build reports its change.
    f.fill({{"one", "1"}, {std::string(30, 'w'), "2"}});
    f.window->descriptionEdit()->setPlainText(QStringLiteral("about"));
    bool thrown = false;
    if (inTheEngine) {
      connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
        if (step == 4 && !thrown) {
          thrown = true;
          throw std::bad_alloc();
        }
      });
    } else {
      f.prompts.onShown = [&](const glossworktest::Shown& box) {
        if (!thrown && box.text.startsWith(QStringLiteral("The database was built"))) {
          thrown = true;
          throw std::bad_alloc();
        }
      };
    }
    const QString path = f.file(QStringLiteral("none.pdb"));
    QVERIFY(!f.window->buildFromEditor(path));
    QVERIFY(thrown);
    const glossworktest::Shown& box = f.prompts.shown.back();
    QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
    QCOMPARE(f.words(), (QStringList{"one", QString(30, u'w')}));
    QCOMPARE(f.window->descriptionEdit()->toPlainText(), QStringLiteral("about"));
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Error"));
    QCOMPARE(f.window->progressBar()->value(), 0);
    for (const QString& name : filesIn(f.work.path()))
      QVERIFY2(!name.startsWith(QStringLiteral("pdb")) && !name.startsWith(QStringLiteral("about")),
               qPrintable(name));
    f.prompts.onShown = nullptr;
    QVERIFY(f.window->buildFromEditor(path));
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
      QCOMPARE(prompts.shown.size(), size_t(1));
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

  // A stray file of the engine's default name never becomes the text: an
  // empty description is the record of its zero byte alone, as qvmakerc
  // builds it from the saved list.
  void aStrayFileNeverBecomesARecord() {
    Fixture f;
    f.fill({{"one", "1"}});
    writeFile(QDir(f.work.path()).filePath(QStringLiteral("_about.txt")), "stray");
    writeFile(QDir(f.work.path()).filePath(QStringLiteral("_abbr.txt")), "stray");
    const QString path = f.file(QStringLiteral("none.pdb"));
    QVERIFY(f.window->buildFromEditor(path));
    qv::DatabaseReader reader;
    QVERIFY(reader.open(path.toStdString()));
    QCOMPARE(std::string(reader.aboutRecord()), std::string(1, '\0'));
    QCOMPARE(std::string(reader.abbreviationsRecord()), std::string(1, '\0'));
  }

  // The editor's build is qvmakerc's build of the list the editor saves,
  // byte for byte.
  void theBuildEqualsTheCompilersBuildOfTheSavedList_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("abbreviations");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<bool>("smallest");  // the "Smallest database" box
    const Rows rows{{"one", "1"}, {"two", "a, b"}, {"three", "x\\ny"}};
    QString longAbbreviations;
    for (int i = 0; i < 300; ++i) longAbbreviations += QStringLiteral("[a%1] abbr\n").arg(i);
    QTest::addRow("empty texts") << "English" << false << "none"
                                 << "Dictionary"
                                 << ""
                                 << "" << rows << false;
    QTest::addRow("full texts with brackets and line breaks")
        << "English" << false << "My]Id"
        << "[T] title"
        << "About [me]\nline two"
        << "[n] noun\n[v] verb" << rows << false;
    QTest::addRow("long abbreviations")
        << "French" << false << "Fr"
        << "Titre"
        << "caf\u00E9" << longAbbreviations << Rows{{"caf\xE9", "coffee"}} << false;
    QTest::addRow("Russian") << "Russian" << false << "Ru"
                             << "T"
                             << ""
                             << "" << Rows{{"\xEA\xEE\xF2", "cat"}, {"\xE0\xF0\xE1\xF3\xE7", "m"}}
                             << false;
    QTest::addRow("Unicode") << "Russian" << true << "\u0416\u0416"
                             << "T"
                             << "\u0416"
                             << "" << Rows{{"\xD0\xBA\xD0\xBE\xD1\x82", "cat"}} << false;
    QTest::addRow("escapes and quotes") << "English" << false << "Esc"
                                        << "T"
                                        << ""
                                        << ""
                                        << Rows{{"say \"hi\"", "a \"quoted\", word"},
                                                {"comma,word", "line\\none\\ntwo"},
                                                {"semi;colon", ""},
                                                {"back\\slash", "x"}}
                                        << false;
    QTest::addRow("over-long headwords and definitions")
        << "English" << false << "Long"
        << "T"
        << ""
        << ""
        << Rows{{std::string(40, 'h'), "long"},
                {"cut", std::string(9000, 'w')},
                {std::string(30, 'h') + "z", "clash once shortened"}}
        << false;
    // Text whose greedy parse the optimal one beats.
    Rows repeated;
    for (int i = 0; i < 200; ++i)
      repeated.emplace_back("w" + std::to_string(i),
                            "abcab abcabcab " + std::to_string(i * 7) + " ababcabcab abcab");
    QTest::addRow("smallest database") << "English" << false << "Small"
                                       << "T"
                                       << ""
                                       << "" << repeated << true;
  }

  // Each window's engine reports reach that window alone, and a window
  // that goes takes nothing of the other's with it, whichever goes first.
  void twoWindowsKeepTheirOwnEngineReports_data() {
    QTest::addColumn<bool>("firstGoes");
    QTest::addRow("the first window goes") << true;
    QTest::addRow("the second window goes") << false;
  }

  void twoWindowsKeepTheirOwnEngineReports() {
    QFETCH(bool, firstGoes);
    auto first = std::make_unique<Fixture>();
    auto second = std::make_unique<Fixture>();
    first->fill({{"one", "1"}});
    second->fill({{"two", "2"}});
    QVERIFY(first->window->buildFromEditor(first->file(QStringLiteral("first.pdb"))));
    QVERIFY(!second->window->openWordListFile(second->file(QStringLiteral("missing.csv"))));
    QCOMPARE(first->engineErrors(), 0);
    QCOMPARE(second->engineErrors(), 1);
    (firstGoes ? first : second).reset();
    Fixture& staying = firstGoes ? *second : *first;
    qputenv("TEMP", staying.work.path().toUtf8());
    const int before = staying.engineErrors();
    QVERIFY(!staying.window->openWordListFile(staying.file(QStringLiteral("gone.csv"))));
    QCOMPARE(staying.engineErrors(), before + 1);
    QVERIFY(staying.window->buildFromEditor(staying.file(QStringLiteral("staying.pdb"))));
    QCOMPARE(staying.window->infoLabel()->text(), QStringLiteral("Complete"));
    QCOMPARE(staying.engineErrors(), before + 1);
  }

  // A window's Open or build while another window's build runs (inside
  // its sink) is refused with a box of its own; the running build goes on.
  void anotherWindowsBuildRefusesOpenAndBuildMeanwhile() {
    auto other = std::make_unique<Fixture>();
    Fixture f;
    const QString list = f.file(QStringLiteral("list.csv"));
    writeFile(list, "a,b\r\n");
    f.fill({{"one", "1"}});
    bool opened = true;
    bool built = true;
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
      if (step != 4) return;
      opened = other->window->openWordListFile(list);
      built = other->window->buildFromEditor(other->file(QStringLiteral("other.pdb")));
    });
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("f.pdb"))));
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Complete"));
    QVERIFY(!opened);
    QVERIFY(!built);
    int refusals = 0;
    for (const auto& shown : other->prompts.shown)
      refusals += shown.text.startsWith(QStringLiteral("A build is running."));
    QCOMPARE(refusals, 2);
    QVERIFY(other->window->openWordListFile(list));
  }

  // The build takes the grid's rows in memory: no copy of the list is
  // written to the working folder (debug mode writes its files, tested
  // above).
  void theBuildWritesNoCopyOfTheList() {
    Fixture f;
    f.fill({{"one", "1"}, {"two", "2"}});
    QStringList during;
    connect(f.window.get(), &CGlossworkDlg::buildProgressed, f.window.get(), [&](int step) {
      if (step == 4) during = filesIn(f.work.path());
    });
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("none.pdb"))));
    QVERIFY(!during.isEmpty());  // the dumps and the lock
    for (const QString& name : during)
      QVERIFY2(!name.startsWith(QStringLiteral("pdb")) && !name.startsWith(QStringLiteral("csv")) &&
                   !name.startsWith(QStringLiteral("enc")),
               qPrintable(during.join(' ')));
  }

  // A background job of the engine (the problems panel's check) on
  // another thread gives way to the author's build, which is not refused.
  void aBackgroundCheckYieldsToTheBuild() {
    Fixture f;
    f.fill({{"one", "1"}});
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 200000; ++i)
      rows.emplace_back("w" + std::to_string(i), "some text of a definition");
    const qv::RowTable table(rows);
    std::atomic<bool> began{false};
    qv::RowCheck background;
    std::thread worker([&] {
      const qv::BackgroundUse use;
      began = use.began();
      background = qv::checkRows({qv::ListForm::Csv, qv::EditorOptions{}, &table},
                                 &qv::BackgroundUse::cancelFlag());
    });
    while (!began) std::this_thread::yield();
    const bool built = f.window->buildFromEditor(f.file(QStringLiteral("none.pdb")));
    worker.join();
    QVERIFY(built);
    QCOMPARE(f.window->infoLabel()->text(), QStringLiteral("Complete"));
    QVERIFY(background.cancelled);
  }

  void theBuildEqualsTheCompilersBuildOfTheSavedList() {
    QFETCH(QString, language);
    QFETCH(bool, unicode);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, abbreviations);
    QFETCH(Rows, rows);
    QFETCH(bool, smallest);
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    Fixture f;
    f.window->unicodeBox()->setChecked(unicode);
    f.selectLanguage(language);
    f.fill(rows);
    f.window->idEdit()->setText(id);
    f.window->titleEdit()->setText(title);
    f.window->descriptionEdit()->setPlainText(description);
    f.window->abbreviationsEdit()->setPlainText(abbreviations);
    f.window->smallestBox()->setChecked(smallest);
    const QString saved = f.file(QStringLiteral("saved.csv"));
    QVERIFY(f.window->writeWordList(saved));
    // The key only when ticked: other lists keep their bytes.
    QCOMPARE(readAll(saved).split('\n').first().contains("-COMPRESSION=[best]"), smallest);
    const QString edited = f.file(QStringLiteral("editor.pdb"));
    QVERIFY(f.window->buildFromEditor(edited));
    if (smallest) {
      // The box is what makes it smaller.
      f.window->smallestBox()->setChecked(false);
      const QString standard = f.file(QStringLiteral("standard.pdb"));
      QVERIFY(f.window->buildFromEditor(standard));
      QVERIFY(readAll(edited).size() < readAll(standard).size());
    }

    QProcess compiler;
    compiler.setWorkingDirectory(f.files.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEMP"), f.work.path());
    compiler.setProcessEnvironment(environment);
    compiler.start(QStringLiteral(QVMAKERC),
                   {QStringLiteral("--infile=saved.csv"), QStringLiteral("--outfile=qvmakerc.pdb"),
                    QStringLiteral("--unicode=%1").arg(unicode ? 1 : 0)});
    QVERIFY(compiler.waitForFinished(60000));
    QCOMPARE(compiler.exitCode(), 0);
    if (epoch.isNull())
      qunsetenv("SOURCE_DATE_EPOCH");
    else
      qputenv("SOURCE_DATE_EPOCH", epoch);
    const QByteArray built = readAll(edited);
    QVERIFY(built.size() > 78);
    QVERIFY2(built == readAll(f.file(QStringLiteral("qvmakerc.pdb"))),
             compiler.readAllStandardError().constData());
    // Reopened, every option text is as it was typed.
    Fixture g;
    QVERIFY(g.window->openWordListFile(saved));
    QCOMPARE(g.window->idEdit()->text(), id);
    QCOMPARE(g.window->titleEdit()->text(), title);
    QCOMPARE(g.window->descriptionEdit()->toPlainText(), description);
    QCOMPARE(g.window->abbreviationsEdit()->toPlainText(), abbreviations);
    QCOMPARE(g.window->languageBox()->currentData().toString(), language);
    QCOMPARE(g.window->smallestBox()->isChecked(), smallest);
  }
};

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
