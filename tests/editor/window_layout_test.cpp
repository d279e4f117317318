// The main window's layout on a given screen: CTest runs this suite on an
// offscreen screen of 1280x1024 and on one of 1600x1000 at scale 2 (see
// CMakeLists.txt). LAYOUT_SCREEN names the screen's size in logical pixels,
// LAYOUT_MIN_ROWS the grid rows the first window must show there.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "preview_panels.h"
#include "scripted_prompts.h"
#include "word_grid.h"

using glosswork::CGlossworkDlg;
using glosswork::WordGrid;

namespace {

struct Fixture {
  glossworktest::ScriptedPrompts prompts;
  glossworktest::FakeOpener opener;
  std::unique_ptr<CGlossworkDlg> window;

  explicit Fixture(int entries = 0) {
    window = std::make_unique<CGlossworkDlg>(prompts, opener);
    if (entries > 0) {
      window->setRowCount(entries + 1);
      window->applyRowCount();
      for (int row = 1; row <= entries; ++row) {
        grid()->setCellBytes(row, WordGrid::kWordColumn, "w" + std::to_string(row));
        grid()->setCellBytes(row, WordGrid::kDefinitionColumn, "d" + std::to_string(row));
      }
    }
  }
  WordGrid* grid() const { return window->grid(); }
  bool show() {
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
  }
};

QScreen* screen() { return QGuiApplication::primaryScreen(); }

// The widget's rectangle on the screen.
QRect globalRect(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Shown whole: on the screen and not cut by a scroll area or the window.
bool wholeInView(const QWidget* widget) {
  return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect()) &&
         screen()->geometry().contains(globalRect(widget));
}

QString describe(const QWidget* widget) {
  QString name = widget->metaObject()->className();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) name += u' ' + button->text();
  QDebug(&name) << globalRect(widget) << widget->visibleRegion().boundingRect();
  return name;
}

// The data rows that the grid shows whole, from its top.
int wholeRowsShown(const WordGrid* grid) {
  int rows = 0;
  const int height = grid->viewport()->height();
  while (rows < grid->words().rowCount() &&
         grid->visualRect(grid->words().index(rows, 0)).bottom() < height)
    ++rows;
  return rows;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The suite means nothing on another screen than the one it names.
    const QString wanted = qEnvironmentVariable("LAYOUT_SCREEN");
    QVERIFY2(!wanted.isEmpty(), "LAYOUT_SCREEN is not set");
    const QSize size = screen()->geometry().size();
    QCOMPARE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), wanted);
  }

  void theFirstWindowFitsTheScreenAndShowsTheRows() {
    Fixture f(200);
    QVERIFY(f.show());
    const QRect available = screen()->availableGeometry();
    QVERIFY2(f.window->frameGeometry().width() <= available.width() &&
                 f.window->frameGeometry().height() <= available.height(),
             qPrintable(QStringLiteral("window %1x%2 on %3x%4")
                            .arg(f.window->frameGeometry().width())
                            .arg(f.window->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    // Resizable: the author may make it smaller and larger.
    const QSize start = f.window->size();
    QVERIFY(f.window->minimumSize().width() < start.width() &&
            f.window->minimumSize().height() < start.height());
    QVERIFY(f.window->maximumSize().width() > start.width() &&
            f.window->maximumSize().height() > start.height());
    const int minimumRows = qEnvironmentVariableIntValue("LAYOUT_MIN_ROWS");
    QVERIFY(minimumRows > 0);
    QVERIFY2(wholeRowsShown(f.grid()) >= minimumRows,
             qPrintable(QString::number(wholeRowsShown(f.grid()))));
    // Every button, the progress bar and its line in view without scrolling.
    CGlossworkDlg& w = *f.window;
    for (QWidget* widget : std::initializer_list<QWidget*>{w.saveCsvButton(), w.savePdbButton(),
                                                           w.exitButton(), w.progressBar()})
      QVERIFY2(wholeInView(widget), qPrintable(describe(widget)));
    QVERIFY(w.infoLabel()->isVisible());
  }

  // Tab goes through the panel as it is laid out, and each control it
  // reaches is scrolled into view.
  void tabFollowsTheLayoutAndScrollsEachControlIntoView() {
    Fixture f(50);
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QList<QWidget*> order{w.idEdit(),        w.titleEdit(),         w.unicodeBox(),
                                w.largeFontBox(),  w.languageBox(),       w.debugBox(),
                                w.smallestBox(),   w.abbreviationsEdit(), w.descriptionEdit(),
                                w.saveCsvButton(), w.savePdbButton(),     w.exitButton()};
    w.idEdit()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached{QApplication::focusWidget()};
    for (int i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      reached << QApplication::focusWidget();
      QWidget* focus = reached.last();
      // The text fields are tall: their top in view is enough to type.
      const bool tall = qobject_cast<glosswork::LimitedTextEdit*>(focus) != nullptr;
      QVERIFY2(tall ? !focus->visibleRegion().isEmpty() : wholeInView(focus),
               qPrintable(describe(focus)));
    }
    QCOMPARE(reached, order);
    QTest::keyClick(w.exitButton(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
    w.idEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.idEdit(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
    // In the grid Tab goes from cell to cell; Ctrl+Tab leaves it both ways.
    f.grid()->setCurrentIndex(f.grid()->words().index(0, 0));
    QTest::keyClick(f.grid(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->words().index(0, 1));
    QTest::keyClick(f.grid(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.idEdit()));
    f.grid()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(f.grid(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.exitButton()));
    QCOMPARE(f.grid()->currentIndex(), f.grid()->words().index(0, 1));
  }

  void thePanelHidesShowsAndLaysItselfOutWhereItIsDocked() {
    Fixture f;
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    QDockWidget* panel = w.optionsPanel();
    QCOMPARE(w.dockWidgetArea(panel), Qt::RightDockWidgetArea);
    QAction* toggle = nullptr;
    for (QAction* item : w.viewMenu()->actions())
      if (item->text() == QStringLiteral("Options and build")) toggle = item;
    QVERIFY(toggle && toggle->isChecked());
    auto* options = w.idEdit()->parentWidget();
    auto* abbreviations = w.abbreviationsEdit()->parentWidget();
    auto at = [&](QWidget* widget) { return widget->mapTo(panel, QPoint(0, 0)); };
    // Down the side: the groups one under the other.
    QVERIFY(at(abbreviations).y() > at(options).y());
    QCOMPARE(at(abbreviations).x(), at(options).x());

    const int sideWidth = f.grid()->width();
    toggle->trigger();
    QTRY_VERIFY(!panel->isVisible());
    QTRY_VERIFY(f.grid()->width() > sideWidth);
    toggle->trigger();
    QTRY_VERIFY(panel->isVisible());

    // Along the bottom: side by side, and the grid as wide as the window.
    w.addDockWidget(Qt::BottomDockWidgetArea, panel);
    QTRY_VERIFY(at(abbreviations).x() > at(options).x());
    QCOMPARE(at(abbreviations).y(), at(options).y());
    QVERIFY(f.grid()->width() > sideWidth);
    // At most half the window's height: the grid keeps the other half.
    const int separator = w.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    QTRY_VERIFY2(w.centralWidget()->height() + separator >= panel->height(),
                 qPrintable(QStringLiteral("grid %1, panel %2")
                                .arg(w.centralWidget()->height())
                                .arg(panel->height())));
    QVERIFY(wholeInView(w.exitButton()));
  }

  // Showing the problems panel and the handheld preview from the View menu
  // leaves the grid its rows and the window on the screen; the preview
  // comes to the front of the side it shares with the options.
  void theHandheldPanelsLeaveTheGridItsRows() {
    Fixture f(200);
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    QDockWidget* problems = w.previewPanels()->problemsDock();
    QDockWidget* preview = w.previewPanels()->previewDock();
    for (QAction* item : w.viewMenu()->actions())
      if (item->text() == QStringLiteral("Problems") ||
          item->text() == QStringLiteral("Handheld preview"))
        item->trigger();
    QTRY_VERIFY(problems->isVisible() && preview->isVisible());
    QTRY_VERIFY(!preview->visibleRegion().isEmpty());
    QTRY_VERIFY(!problems->widget()->visibleRegion().isEmpty());
    const int minimumRows = qEnvironmentVariableIntValue("LAYOUT_MIN_ROWS");
    QTest::qWait(50);
    QTRY_VERIFY2(wholeRowsShown(f.grid()) >= minimumRows,
                 qPrintable(QStringLiteral("%1 rows; window %2, grid %3, problems %4")
                                .arg(wholeRowsShown(f.grid()))
                                .arg(w.height())
                                .arg(f.grid()->height())
                                .arg(problems->height())));
    const QRect available = screen()->availableGeometry();
    QVERIFY(f.window->frameGeometry().height() <= available.height());
    // The problems' lines run across the window, under the grid; the
    // preview has the side's whole height.
    QVERIFY(problems->width() > f.grid()->width());
    QVERIFY2(
        preview->height() >= f.grid()->height(),
        qPrintable(
            QStringLiteral("preview %1, grid %2").arg(preview->height()).arg(f.grid()->height())));
  }

  // A value over its limit puts the author in its field, also when the
  // panel was hidden or the field scrolled out of view.
  void aFieldOverItsLimitIsShownWithTheFocus_data() {
    QTest::addColumn<int>("field");  // 0 ID, 1 description
    QTest::addRow("ID") << 0;
    QTest::addRow("description") << 1;
  }

  void aBuildShowsTheHiddenPanelWithItsResult_data() {
    QTest::addColumn<bool>("behindThePreview");  // else hidden
    QTest::addRow("hidden") << false;
    QTest::addRow("behind the preview's tab") << true;
  }

  void aBuildShowsTheHiddenPanelWithItsResult() {
    QFETCH(bool, behindThePreview);
    Fixture f(3);
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    if (behindThePreview) {
      w.previewPanels()->previewDock()->toggleViewAction()->trigger();
      QTRY_VERIFY(w.infoLabel()->visibleRegion().isEmpty());
    } else {
      w.optionsPanel()->hide();
    }
    QTemporaryDir folder;
    QVERIFY(w.buildFromEditor(folder.filePath(QStringLiteral("three.pdb"))));
    QVERIFY(w.optionsPanel()->isVisible());
    QCOMPARE(w.infoLabel()->text(), QStringLiteral("Complete"));
    QVERIFY(wholeInView(w.infoLabel()));
  }

  void aFieldOverItsLimitIsShownWithTheFocus() {
    QFETCH(int, field);
    Fixture f;
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    CGlossworkDlg::Options options = w.options();
    if (field == 0)
      options.id = QStringLiteral("NINECHARS");
    else
      options.description = QString(250, u'd');
    w.setOptions(options);
    w.showOptions();
    // Scrolled away from the field, where the panel is short enough to scroll.
    auto* scroll = w.optionsPanel()->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(field == 0 ? bar->maximum() : 0);
    w.optionsPanel()->hide();
    QVERIFY(!w.commitOptions());
    QCOMPARE(f.prompts.shown.size(), size_t(1));
    QWidget* target = field == 0 ? static_cast<QWidget*>(w.idEdit()) : w.descriptionEdit();
    QVERIFY(w.optionsPanel()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), target);
    if (field == 0)
      QTRY_VERIFY2(wholeInView(target), qPrintable(describe(target)));
    else
      QTRY_VERIFY2(!target->visibleRegion().isEmpty(), qPrintable(describe(target)));
  }

  void theTextsWrap() {
    Fixture f;
    QVERIFY(f.show());
    for (glosswork::LimitedTextEdit* edit :
         {f.window->abbreviationsEdit(), f.window->descriptionEdit()}) {
      edit->setPlainText(QString(20, u'x') + QStringLiteral(" word").repeated(30));
      QApplication::processEvents();
      QTextBlock block = edit->document()->firstBlock();
      QVERIFY2(block.layout()->lineCount() > 3,
               qPrintable(QString::number(block.layout()->lineCount())));
      QCOMPARE(edit->horizontalScrollBar()->maximum(), 0);
    }
  }

  // The author's width of the word column stays through New, Open, a
  // window of another size and the panel hidden.
  void theWordColumnKeepsTheWidthTheAuthorGaveIt() {
    Fixture f(10);
    QVERIFY(f.show());
    CGlossworkDlg& w = *f.window;
    QHeaderView* header = f.grid()->horizontalHeader();
    const int before = header->sectionSize(0);
    const QPoint edge(header->sectionViewportPosition(0) + before - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, edge + QPoint(120, 0),
                     header->viewport()->mapToGlobal(edge + QPoint(120, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(120, 0));
    const int dragged = header->sectionSize(0);
    QCOMPARE(dragged, before + 120);

    f.prompts.numbers.push_back(20);
    w.newDocument();
    QCOMPARE(f.grid()->gridRowCount(), 21);
    QCOMPARE(header->sectionSize(0), dragged);

    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("list.csv"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a much longer headword than the column holds,its definition\r\nb,c\r\n");
    file.close();
    QVERIFY(w.openWordListFile(list));
    QCOMPARE(f.grid()->cellText(1, 1),
             QStringLiteral("a much longer headword than the column holds"));
    QCOMPARE(header->sectionSize(0), dragged);

    w.resize(w.width() - 100, w.height() - 50);
    w.optionsPanel()->hide();
    QApplication::processEvents();
    QCOMPARE(header->sectionSize(0), dragged);
  }
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
