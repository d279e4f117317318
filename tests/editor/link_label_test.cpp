// CLinkLabel: link and tooltip from the text, colours, opening, failures.
#include "link_label.h"

#include <QtTest>

#include "scripted_prompts.h"

using glosswork::CLinkLabel;
using glossworktest::FakeOpener;
using glossworktest::ScriptedPrompts;

// Exercises CLinkLabel widgets against a FakeOpener and ScriptedPrompts, so a click is recorded as
// a URL and a failure as a message box. The label derives link and tooltip from its text; enter
// and leave events switch its colour and underline, and a click goes through the opener, whose
// result decides between the visited state and a warning. Tests that build a label create prompts
// and opener ahead of it, so that the label, which uses both, is destroyed first. The failure
// texts are also checked directly through linkErrorText.
class LinkLabelTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty setLink means setLinkUrl is not called, so link and tip come from the text alone.
  void linkAndTooltipFollowTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setLink");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("tip");
    QTest::addRow("www. gets http://")
        << "www.example.org/dict" << QString() << "http://www.example.org/dict"
        << "Go to www.example.org/dict";
    QTest::addRow("WWW. in any letter case")
        << "WWW.Example.org" << QString() << "http://WWW.Example.org"
        << "Go to WWW.Example.org";
    QTest::addRow("http:// in any letter case")
        << "HTTP://example.org" << QString() << "HTTP://example.org"
        << "Go to example.org";
    // The tip follows the link that was set: mailto: is taken off and "E-mail" put in front, while
    // the shown text stays the bare address.
    QTest::addRow("mailto link set apart from the text") << "me@example.org"
                                                         << "mailto:me@example.org"
                                                         << "mailto:me@example.org"
                                                         << "E-mail me@example.org";
    QTest::addRow("anything else is its own tip")
        << "ftp.example.org" << QString() << "ftp.example.org"
        << "ftp.example.org";
  }

  void linkAndTooltipFollowTheText() {
    QFETCH(QString, text);
    QFETCH(QString, setLink);
    QFETCH(QString, link);
    QFETCH(QString, tip);
    ScriptedPrompts prompts;
    FakeOpener opener;
    CLinkLabel label(text, opener, prompts);
    if (!setLink.isEmpty()) label.setLinkUrl(setLink);
    QCOMPARE(label.text(), text);
    QCOMPARE(label.link(), link);
    QCOMPARE(label.toolTip(), tip);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
  }

  void hoverUnderlinesAndColoursUntilThePointerLeaves() {
    ScriptedPrompts prompts;
    FakeOpener opener;
    CLinkLabel label(QStringLiteral("www.example.org"), opener, prompts);
    label.show();
    QCOMPARE(label.currentColour(), QColor(0, 0, 238));
    QVERIFY(!label.font().underline());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // sendEvent delivers the event before it returns, so colour and font can be read at once, with
    // no real pointer involved.
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.currentColour(), QColor(255, 0, 0));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(label.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    QCOMPARE(label.currentColour(), QColor(0, 0, 238));
    QVERIFY(!label.font().underline());
  }

  void aClickOpensTheLinkAndMarksItVisited() {
    ScriptedPrompts prompts;
    FakeOpener opener;
    CLinkLabel label(QStringLiteral("www.example.org"), opener, prompts);
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    // The count is checked first because QCOMPARE leaves the test on a mismatch, so opened[0] is
    // read only when it exists.
    QCOMPARE(opener.opened.size(), size_t(1));
    QCOMPARE(opener.opened[0], QUrl(QStringLiteral("http://www.example.org")));
    QVERIFY(label.visited());
    QCOMPARE(label.currentColour(), QColor(85, 26, 139));
    QVERIFY(prompts.shown.empty());
  }

  void aLinkThatDoesNotOpenIsReportedAndStaysUnvisited() {
    ScriptedPrompts prompts;
    FakeOpener opener;
    opener.result = false;
    CLinkLabel label(QStringLiteral("www.example.org"), opener, prompts);
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    QVERIFY(!label.visited());
    QCOMPARE(prompts.beeps, 1);
    QCOMPARE(prompts.shown.size(), size_t(1));
    QCOMPARE(prompts.shown[0].icon, glosswork::BoxIcon::Warning);
    // A false from the opener reaches the user as code -1, which falls to the unknown-error text.
    QCOMPARE(prompts.shown[0].text,
             QStringLiteral("Unable to open hyperlink:\n\nUnknown Error (-1) occurred."));
  }

  void failureTexts_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addRow("0") << 0 << "The operating system is out\nof memory or resources.";
    QTest::addRow("2") << 2 << "The specified file was not found.";
    // The blank at the end belongs to the expected text; the comparison is exact.
    QTest::addRow("26") << 26 << "A sharing violation occurred. ";
    QTest::addRow("30") << 30
                        << "The DDE transaction could not\nbe completed because other DDE "
                           "transactions\nwere being processed.";
    QTest::addRow("32") << 32 << "The specified dynamic-link library was not found.";
    // 4 gets the fallback text with the number put in.
    QTest::addRow("other") << 4 << "Unknown Error (4) occurred.";
  }

  void failureTexts() {
    QFETCH(int, result);
    QFETCH(QString, text);
    QCOMPARE(glosswork::linkErrorText(result), text);
  }
};

QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
