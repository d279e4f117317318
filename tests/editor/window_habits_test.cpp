// The window's desktop habits: its shortcuts, the title with the file and
// its changed mark, undo reaching the controls, dropped word lists, Open
// Recent and the status bar.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>

#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "qt_prompts.h"
#include "recent_files.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::CGlossworkDlg;
using glosswork::SaveChoice;
using glosswork::WordGrid;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

namespace {

const QString kCaption = QStringLiteral("QV Glossaview Dictionary Maker");

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

struct Fixture {
  QTemporaryDir files;
  ScriptedPrompts prompts;
  FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  Fixture() {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  WordGrid* grid() const { return window->grid(); }
  QString file(const QString& name) const { return files.filePath(name); }
  // A CSV list at name with the given entry lines, opened.
  QString openList(const QString& name, const QByteArray& lines) {
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    out.write(lines);
    out.close();
    if (!window->openWordListFile(path)) return QString();
    return path;
  }
  std::string word(int row) const { return grid()->cellBytes(row, WordGrid::kWordColumn); }
  void keys(const QKeySequence& keys) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keySequence(target, keys);
  }
};

// A word list dragged and dropped on widget.
void dropFile(QWidget* widget, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(path);
  const QPointF at(widget->width() / 2, widget->height() / 2);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  QVERIFY(drop.isAccepted());
}

}  // namespace

class WindowHabitsTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_settings;

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() { glosswork::RecentFiles(recentFile()).clear(); }
  // The recent files of the windows here: a settings file of the test's own.
  QString recentFile() const { return m_settings.filePath(QStringLiteral("recent.ini")); }

  void theKeysReachTheirCommands() {
    Fixture f;
    const QString path = f.openList(QStringLiteral("keys.csv"), "one,1\r\ntwo,2\r\nthree,3\r\n");
    QVERIFY(!path.isEmpty());
    QVERIFY(f.grid()->setCellText(2, WordGrid::kWordColumn, QStringLiteral("TWO")));
    f.grid()->setFocus();
    f.keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(f.word(2), std::string("two"));
    f.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(f.word(2), std::string("TWO"));
    // Ctrl+S: to the file, in its form, without a question.
    f.keys(QKeySequence(Qt::CTRL | Qt::Key_S));
    QVERIFY(readAll(path).endsWith("one,1\r\nTWO,2\r\nthree,3\r\n"));
    QVERIFY(f.prompts.fileRequests.empty());
    QVERIFY(!f.window->isModified());
    // Ctrl+G: the row asked for becomes current.
    f.prompts.numbers.push_back(3);
    f.keys(QKeySequence(Qt::CTRL | Qt::Key_G));
    QCOMPARE(f.prompts.numberQuestions.back().caption, QStringLiteral("Go to row"));
    QCOMPARE(f.grid()->focusRow(), 3);
    // The dialogs of Save As, Open and New.
    f.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QCOMPARE(f.prompts.fileRequests.back().caption, QStringLiteral("Save As"));
    f.keys(QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(f.prompts.fileRequests.back().caption, QStringLiteral("Open"));
    f.keys(QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(f.prompts.numberQuestions.back().label, QStringLiteral("Amount of table rows"));
  }

  void theTitleCarriesTheFileAndItsChangedMark() {
    Fixture f;
    QCOMPARE(f.window->windowTitle(), kCaption);
    // A new list without a file: the mark after the caption.
    QVERIFY(f.grid()->setCellText(1, WordGrid::kWordColumn, QStringLiteral("new")));
    QCOMPARE(f.window->windowTitle(), kCaption + QStringLiteral("[*]"));
    QVERIFY(f.window->isWindowModified());
    f.window->action(QStringLiteral("&Undo"))->trigger();
    QCOMPARE(f.window->windowTitle(), kCaption);
    QVERIFY(!f.window->isWindowModified());
    QVERIFY(!f.openList(QStringLiteral("title.csv"), "one,1\r\n").isEmpty());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("title.csv[*] - ") + kCaption);
    QVERIFY(!f.window->isWindowModified());
    QVERIFY(f.grid()->setCellText(1, WordGrid::kDefinitionColumn, QStringLiteral("uno")));
    QVERIFY(f.window->isWindowModified());
    f.window->action(QStringLiteral("&Undo"))->trigger();
    QVERIFY(!f.window->isWindowModified());
    f.window->action(QStringLiteral("&Redo"))->trigger();
    QVERIFY(f.window->isWindowModified());
    QVERIFY(f.window->save());
    QVERIFY(!f.window->isWindowModified());
  }

  // Undo and redo show the options in their controls.
  void undoReachesTheControls() {
    Fixture f;
    QTest::mouseClick(f.window->largeFontBox(), Qt::LeftButton);
    QVERIFY(f.window->largeFontBox()->isChecked());
    QVERIFY(f.window->isModified());
    f.window->titleEdit()->setFocus();
    f.window->titleEdit()->selectAll();
    QTest::keyClicks(f.window->titleEdit(), QStringLiteral("Mine"));
    QCOMPARE(f.window->document().options().title, QStringLiteral("Mine"));
    QAction* undo = f.window->action(QStringLiteral("&Undo"));
    undo->trigger();
    QCOMPARE(f.window->titleEdit()->text(), QStringLiteral("Dictionary"));
    undo->trigger();
    QVERIFY(!f.window->largeFontBox()->isChecked());
    QVERIFY(!f.window->isModified());
    QVERIFY(!undo->isEnabled());
    f.window->action(QStringLiteral("&Redo"))->trigger();
    QVERIFY(f.window->largeFontBox()->isChecked());
    // The grid's row commands are steps too.
    f.grid()->setCurrentIndex(f.grid()->words().index(0, 0));
    f.window->insertRow();
    QCOMPARE(f.window->rowCount(), 4);
    undo->trigger();
    QCOMPARE(f.window->rowCount(), 3);
  }

  // Ctrl+Z and Ctrl+Shift+Z in a text field are the field's own undo and
  // redo; the document's option follows the field's text at every key, and
  // the document's own undo afterwards walks back to the start.
  void aFieldsOwnUndoKeepsTheDocumentInStep_data() {
    QTest::addColumn<int>("field");
    QTest::addRow("ID") << int(glosswork::OptionField::Id);
    QTest::addRow("title") << int(glosswork::OptionField::Title);
    QTest::addRow("abbreviations") << int(glosswork::OptionField::Abbreviations);
    QTest::addRow("description") << int(glosswork::OptionField::Description);
  }
  void aFieldsOwnUndoKeepsTheDocumentInStep() {
    QFETCH(int, field);
    const auto option = static_cast<glosswork::OptionField>(field);
    Fixture f;
    QWidget* edit = nullptr;
    switch (option) {
      case glosswork::OptionField::Id: edit = f.window->idEdit(); break;
      case glosswork::OptionField::Title: edit = f.window->titleEdit(); break;
      case glosswork::OptionField::Abbreviations: edit = f.window->abbreviationsEdit(); break;
      default: edit = f.window->descriptionEdit(); break;
    }
    const auto shown = [edit] {
      if (auto* line = qobject_cast<QLineEdit*>(edit)) return line->text();
      return static_cast<QPlainTextEdit*>(edit)->toPlainText();
    };
    const QString start = shown();
    const auto type = [&](const QString& text) {
      edit->setFocus();
      QTRY_VERIFY(edit->hasFocus());
      QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClicks(edit, text);
    };
    // Typing, another step, typing again; then the keys in the field.
    type(QStringLiteral("a"));
    QTest::mouseClick(f.window->largeFontBox(), Qt::LeftButton);
    type(QStringLiteral("b"));
    struct Step {
      QKeySequence keys;
      QString text;
      bool largeFont;
    };
    const QKeySequence undoKeys(Qt::CTRL | Qt::Key_Z);
    const QKeySequence redoKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    const Step steps[] = {{undoKeys, start + "a", true},  {undoKeys, start + "a", false},
                          {undoKeys, start, false},       {undoKeys, start, false},
                          {redoKeys, start + "a", false}, {redoKeys, start + "a", true},
                          {undoKeys, start + "a", false}};
    for (const Step& step : steps) {
      QCOMPARE(QApplication::focusWidget(), edit);
      f.keys(step.keys);
      QCOMPARE(shown(), step.text);
      QCOMPARE(f.window->document().option(option).toString(), step.text);
      QCOMPARE(f.window->largeFontBox()->isChecked(), step.largeFont);
    }
    // The document's undo, as the menu gives it, back to the start.
    QAction* undo = f.window->action(QStringLiteral("&Undo"));
    undo->trigger();
    QCOMPARE(shown(), start);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!f.window->isModified());
  }

  // The file dialogs open in the folder of the list worked on, not in the
  // folder the program was started from, with the name each offers.
  void theFileDialogsOpenBesideTheList() {
    Fixture f;
    QVERIFY(QDir(f.files.path()).mkpath(QStringLiteral("lists")));
    const QString path = f.openList(QStringLiteral("lists/words.csv"), "one,1\r\n");
    QVERIFY(!path.isEmpty());
    const QDir folder = QFileInfo(path).absoluteDir();
    const std::pair<std::function<void()>, QString> dialogs[] = {
        {[&] { f.window->saveAsCsv(); }, folder.filePath(QStringLiteral("words"))},
        {[&] { f.window->saveAs(); }, folder.filePath(QStringLiteral("words"))},
        {[&] { f.window->saveAsPdb(); }, folder.filePath(QStringLiteral("none"))},
        {[&] { f.window->exportDictionary(); }, folder.filePath(QStringLiteral("words"))},
        {[&] { f.window->openWordList(); }, folder.path()},
    };
    for (const auto& [open, name] : dialogs) {
      f.prompts.fileRequests.clear();
      open();  // cancelled: no file given
      QCOMPARE(f.prompts.fileRequests.size(), size_t(1));
      QCOMPARE(f.prompts.fileRequests[0].name, name);
    }
  }

  // An edit committed as the author clicks another cell leaves the current
  // cell where the author clicked; an undo shows the cell it changes.
  void theCurrentCellStaysWhereTheAuthorWent() {
    Fixture f;
    QVERIFY(!f.openList(QStringLiteral("cells.csv"), "a,1\r\nb,2\r\nc,3\r\n").isEmpty());
    const QModelIndex first = f.grid()->words().index(0, 0);
    f.grid()->setCurrentIndex(first);
    f.grid()->edit(first);
    auto* editor = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("A"));
    const QModelIndex elsewhere = f.grid()->words().index(2, 1);
    f.grid()->setCurrentIndex(elsewhere);
    QCOMPARE(f.word(1), std::string("A"));
    QCOMPARE(f.grid()->currentIndex(), elsewhere);
    f.window->action(QStringLiteral("&Undo"))->trigger();
    QCOMPARE(f.word(1), std::string("a"));
    QCOMPARE(f.grid()->currentIndex(), first);
  }

  // The Unicode box and the conversion it asks for are one step.
  void aConversionAndItsBoxAreOneStep() {
    Fixture f;
    QComboBox* languages = f.window->languageBox();
    languages->setCurrentIndex(languages->findData(QStringLiteral("Russian")));
    QVERIFY(f.window->commitOptions());
    f.window->document().resetHistory(false);
    const std::string arbuz1251 = "\xE0\xF0\xE1\xF3\xE7";
    f.grid()->setCellBytes(1, WordGrid::kWordColumn, arbuz1251);
    f.prompts.yesNo.push_back(true);  // convert
    QTest::mouseClick(f.window->unicodeBox(), Qt::LeftButton);
    QTRY_COMPARE(f.grid()->words().codePage(), std::string("UTF-8"));
    QCOMPARE(f.word(1), std::string("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7"));
    QCOMPARE(f.window->document().undoStack().count(), 1);
    f.window->action(QStringLiteral("&Undo"))->trigger();
    QCOMPARE(f.word(1), arbuz1251);
    QVERIFY(!f.window->unicodeBox()->isChecked());
    QCOMPARE(f.grid()->words().codePage(), std::string("windows-1251"));
    QVERIFY(!f.window->isModified());
  }

  // A list dropped on a field, a cell's editor or the grid opens (after the
  // unsaved-changes question); its path never becomes text.
  void aDroppedListOpens_data() {
    QTest::addColumn<int>("target");
    QTest::addRow("title field") << 0;
    QTest::addRow("description") << 1;
    QTest::addRow("cell editor") << 2;
    QTest::addRow("grid") << 3;
    QTest::addRow("title field of the floating panel") << 4;
  }
  void aDroppedListOpens() {
    QFETCH(int, target);
    Fixture f;
    const QString path = f.file(QStringLiteral("dropped.csv"));
    {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("drop,it\r\n");
    }
    QVERIFY(f.grid()->setCellText(1, WordGrid::kWordColumn, QStringLiteral("typed")));
    QPointer<QWidget> widget;
    switch (target) {
      case 0: widget = f.window->titleEdit(); break;
      case 1: widget = f.window->descriptionEdit()->viewport(); break;
      case 2: {
        const QModelIndex cell = f.grid()->words().index(1, 0);
        f.grid()->setCurrentIndex(cell);
        f.grid()->edit(cell);
        widget = f.grid()->viewport()->findChild<QLineEdit*>();
        break;
      }
      case 3: widget = f.grid()->viewport(); break;
      case 4:
        f.window->optionsPanel()->setFloating(true);
        widget = f.window->titleEdit();
        break;
    }
    QVERIFY(widget);
    // Cancel: nothing opens, nothing is pasted.
    f.prompts.saveChoices.push_back(SaveChoice::Cancel);
    dropFile(widget, path);
    QTRY_COMPARE(f.prompts.questions.size(), size_t(1));
    QCOMPARE(f.word(1), std::string("typed"));
    QCOMPARE(f.window->titleEdit()->text(), QStringLiteral("Dictionary"));
    QVERIFY(f.window->descriptionEdit()->toPlainText().isEmpty());
    if (auto* editor = qobject_cast<QLineEdit*>(widget.data()))
      QVERIFY(!editor->text().contains(path));
    // Discard: the list opens.
    f.prompts.saveChoices.push_back(SaveChoice::Discard);
    dropFile(widget ? widget.data() : f.grid()->viewport(), path);
    QTRY_COMPARE(f.window->documentName(), QStringLiteral("dropped"));
    QCOMPARE(f.word(1), std::string("drop"));
    QCOMPARE(f.window->titleEdit()->text(), QStringLiteral("Dictionary"));
  }

  void openRecentListsAndOpens() {
    Fixture f;
    f.window->setRecentFilesSettings(recentFile());
    const QString first = f.openList(QStringLiteral("first.csv"), "a,1\r\n");
    const QString second = f.openList(QStringLiteral("second.csv"), "b,2\r\n");
    QCOMPARE(glosswork::RecentFiles(recentFile()).files(), (QStringList{second, first}));
    // Another window lists them too.
    Fixture other;
    other.window->setRecentFilesSettings(recentFile());
    QCOMPARE(other.window->recentFiles().files(), (QStringList{second, first}));
    QMenu* recent = nullptr;
    for (QAction* item : f.window->menuBar()->actions().at(0)->menu()->actions())
      if (item->text() == QStringLiteral("Open &Recent")) recent = item->menu();
    QVERIFY(recent);
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().at(0)->text(), QStringLiteral("&1 second.csv"));
    QCOMPARE(recent->actions().at(1)->text(), QStringLiteral("&2 first.csv"));
    recent->actions().at(1)->trigger();
    QTRY_COMPARE(f.window->documentName(), QStringLiteral("first"));
    QCOMPARE(glosswork::RecentFiles(recentFile()).files().first(), first);
    // A file gone since: told, and it leaves the list.
    QVERIFY(QFile::remove(second));
    QVERIFY(!f.window->openFromOutside(second));
    QVERIFY(f.prompts.shown.back().text.endsWith(QStringLiteral(" is no longer there.")));
    QCOMPARE(glosswork::RecentFiles(recentFile()).files(), QStringList{first});
    QCOMPARE(f.window->documentName(), QStringLiteral("first"));
  }

  // The rows a build's report names are links; choosing one selects that
  // row once the box and the build have returned.
  void aReportsRowSelectsIt() {
    Fixture f;
    QVERIFY(!f.openList(QStringLiteral("built.csv"),
                        "a,1\r\nb,2\r\nabcdefghijklmnopqrstuvwxyz01234,long\r\n")
                 .isEmpty());
    f.grid()->setCurrentIndex(f.grid()->words().index(0, 0));
    QVERIFY(f.window->buildFromEditor(f.file(QStringLiteral("built.pdb"))));
    QCOMPARE(f.prompts.rowChoosers.size(), size_t(1));
    QVERIFY(f.prompts.shown.back().text.contains(QStringLiteral("row 3")));
    f.prompts.rowChoosers.back()(3);
    QCOMPARE(f.grid()->focusRow(), 1);  // not from inside the box's handler
    QTRY_COMPARE(f.grid()->focusRow(), 3);
  }

  // The real box: a link closes it and hands over its row.
  void theBoxsLinkHandsOverItsRow() {
    glosswork::QtPrompts prompts;
    int chosen = 0;
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      QVERIFY(label);
      QVERIFY(label->text().contains(QStringLiteral("<a href=\"row:7\">7</a>")));
      emit label->linkActivated(QStringLiteral("row:7"));
    });
    prompts.reportRows(glosswork::BoxIcon::Warning, QStringLiteral("QVmaker"),
                       QStringLiteral("shortened (1): row 7"), QString(),
                       [&chosen](int row) { chosen = row; });
    QCOMPARE(chosen, 7);
  }

  void theStatusBarShowsCountsAndTheCellsLength() {
    Fixture f;
    QVERIFY(!f.openList(QStringLiteral("status.csv"),
                        "abcdefghijklmnopqrstuvwxyz01234,long\r\nshort\r\n")
                 .isEmpty());
    f.grid()->setCurrentIndex(f.grid()->words().index(0, 0));
    QStringList shown;
    QTRY_VERIFY((shown =
                     [&] {
                       QStringList texts;
                       for (QLabel* label : f.window->statusBar()->findChildren<QLabel*>())
                         texts << label->text();
                       return texts;
                     }())
                    .contains(QStringLiteral("Row 1, headword 31 of 25 bytes: will be shortened")));
    QVERIFY2(shown.contains(QStringLiteral("2 rows, 2 entries")), qPrintable(shown.join('|')));
    // While a cell is typed in, its length as typed.
    const QModelIndex second = f.grid()->words().index(1, 0);
    f.grid()->setCurrentIndex(second);
    f.grid()->edit(second);
    auto* editor = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("er"));
    QCOMPARE(f.window->statusBar()->findChildren<QLabel*>().at(0)->text(),
             QStringLiteral("Row 2, headword 7 of 25 bytes"));
    // An edit given up (Escape) leaves the cell as it was, and so the length
    // shown; also in the editor that the author's F2 opens next.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!f.grid()->viewport()->findChild<QLineEdit*>());
    f.grid()->setFocus();
    QTest::keyClick(f.grid(), Qt::Key_F2);
    editor = f.grid()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QCOMPARE(f.window->statusBar()->findChildren<QLabel*>().at(0)->text(),
             QStringLiteral("Row 2, headword 8 of 25 bytes"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_COMPARE(f.window->statusBar()->findChildren<QLabel*>().at(0)->text(),
                 QStringLiteral("Row 2, headword 5 of 25 bytes"));
  }
};

QTEST_MAIN(WindowHabitsTest)
#include "window_habits_test.moc"
