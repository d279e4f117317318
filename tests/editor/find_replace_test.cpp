// Find and replace over the rows, on the model alone.
#include "find_replace.h"

#include <QtTest>

#include "word_list_model.h"

using glosswork::CellChanges;
using glosswork::Finder;
using glosswork::FindMatch;
using glosswork::FindOptions;
using glosswork::FindScope;
using glosswork::TextPosition;
using glosswork::WordListModel;

using Rows = std::vector<std::pair<std::string, std::string>>;
// (row, column, start) of each match.
using Places = QList<std::tuple<int, int, qsizetype>>;
Q_DECLARE_METATYPE(FindScope)

namespace glosswork {

bool operator==(const CellChange& a, const CellChange& b) {
  return a.row == b.row && a.column == b.column && a.before == b.before && a.after == b.after;
}

}  // namespace glosswork

namespace {

void fill(WordListModel& model, const Rows& rows) {
  model.resize(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    model.setBytes(i, WordListModel::kWordColumn, rows[i].first);
    model.setBytes(i, WordListModel::kDefinitionColumn, rows[i].second);
  }
}

// Every match Find Next meets from the first cell until it comes round.
Places walkNext(const Finder& finder) {
  Places places;
  TextPosition at;
  for (int i = 0; i < 50; ++i) {
    const FindMatch m = finder.next(at);
    if (!m.found() || m.wrapped) break;
    places << std::make_tuple(m.row, m.column, m.start);
    at = {m.row, m.column, m.start + m.length};
  }
  return places;
}

}  // namespace

class FindReplaceTest : public QObject {
  Q_OBJECT

 private slots:
  void findsWhatTheOptionsAskFor_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<FindScope>("scope");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<Places>("places");
    const QString utf8 = QStringLiteral("UTF-8");
    QTest::addRow("both columns, case ignored")
        << utf8 << "bank" << FindScope::Both << false << false
        << Places{{0, 0, 0}, {0, 1, 10}, {1, 0, 0}, {2, 1, 0}};
    QTest::addRow("headwords only")
        << utf8 << "bank" << FindScope::Headwords << false << false << Places{{0, 0, 0}, {1, 0, 0}};
    QTest::addRow("definitions only") << utf8 << "bank" << FindScope::Definitions << false << false
                                      << Places{{0, 1, 10}, {2, 1, 0}};
    QTest::addRow("match case") << utf8 << "Bank" << FindScope::Both << true << false
                                << Places{{1, 0, 0}};
    QTest::addRow("whole word: not inside embankment, and the escape parts words")
        << utf8 << "bank" << FindScope::Both << false << true
        << Places{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    QTest::addRow("whole word after the escape")
        << utf8 << "shore" << FindScope::Both << false << true << Places{{2, 0, 0}, {2, 1, 11}};
    QTest::addRow("two matches in one cell")
        << utf8 << "a" << FindScope::Headwords << false << true << Places{{3, 0, 0}, {3, 0, 2}};
    QTest::addRow("accented letters fold in UTF-8")
        << utf8 << QString::fromUtf8("\xC3\xA9T\xC3\xA9") << FindScope::Both << false << false
        << Places{{3, 1, 0}};
    QTest::addRow("KELVIN SIGN is a k when case is ignored")
        << utf8 << "ok" << FindScope::Both << false << false << Places{{4, 0, 0}};
    QTest::addRow("nothing to find") << utf8 << "" << FindScope::Both << false << false << Places{};
  }

  void findsWhatTheOptionsAskFor() {
    QFETCH(QString, codePage);
    QFETCH(QString, pattern);
    QFETCH(FindScope, scope);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(Places, places);
    WordListModel model;
    model.setCodePage(codePage.toStdString());
    fill(model, {{"bank", "a river embankment"},
                 {"Bank", "money"},
                 {"shore", "bank of a\\nshore"},
                 {"a a", "\xC3\x89t\xC3\xA9"},
                 {"o\xE2\x84\xAA", ""}});
    const Finder finder(model, {pattern, scope, matchCase, wholeWord});
    QCOMPARE(walkNext(finder), places);
  }

  // A single-byte code page is searched in its bytes, case folded by the
  // code page's own letters: the same matches as in the decoded text.
  void findsInASingleByteCodePage() {
    WordListModel model;
    model.setCodePage("windows-1251");
    // "Arbuz", "ARBUZ" and "yabloko" in Windows-1251.
    fill(model,
         {{"\xC0\xF0\xE1\xF3\xE7", "\xC0\xD0\xC1\xD3\xC7"}, {"\xFF\xE1\xEB\xEE\xEA\xEE", ""}});
    const QString arbuz = QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7");
    QCOMPARE(walkNext(Finder(model, {arbuz, FindScope::Both, false, false})),
             (Places{{0, 0, 0}, {0, 1, 0}}));
    QCOMPARE(walkNext(Finder(model, {arbuz, FindScope::Both, true, false})), Places{});
    QCOMPARE(Finder(model, {arbuz, FindScope::Both, false, false}).countAll(), 2);
    // A pattern the code page cannot hold matches nothing, and says so by not finding.
    QVERIFY(
        !Finder(model, {QStringLiteral("\u00E9"), FindScope::Both, false, false}).next({}).found());
  }

  void nextAndPreviousWrapRound() {
    WordListModel model;
    fill(model, {{"x", "cat"}, {"cat", "x"}, {"x", "a cat"}});
    const Finder finder(model, {QStringLiteral("cat"), FindScope::Both, false, false});
    // From the middle of the second match: the third, then round to the first.
    FindMatch m = finder.next({1, 0, 1});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(2, 1, qsizetype(2), false));
    m = finder.next({2, 1, 3});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(0, 1, qsizetype(0), true));
    // Previous from the start of the second: the first; from the first: round to the third.
    m = finder.previous({1, 0, 0});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(0, 1, qsizetype(0), false));
    m = finder.previous({0, 1, 0});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(2, 1, qsizetype(2), true));
    // A single match is found again, wrapped, from just past it.
    const Finder one(model, {QStringLiteral("a cat"), FindScope::Both, false, false});
    m = one.next({2, 1, 1});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(2, 1, qsizetype(0), true));
    m = one.previous({2, 1, 0});
    QCOMPARE(std::make_tuple(m.row, m.column, m.start, m.wrapped),
             std::make_tuple(2, 1, qsizetype(0), true));
    QVERIFY(
        !Finder(model, {QStringLiteral("dog"), FindScope::Both, false, false}).next({}).found());
  }

  void replacesOneMatchOnlyWhereItStillStands() {
    WordListModel model;
    fill(model, {{"cat", "a cat, a Cat"}});
    const Finder finder(model, {QStringLiteral("cat"), FindScope::Definitions, false, false});
    const FindMatch m = finder.next({});
    glosswork::ReplaceResult r = glosswork::replaceMatch(finder, m, QStringLiteral("dog"));
    QCOMPARE(r.count, 1);
    QCOMPARE(r.changes, (CellChanges{{0, 1, "a cat, a Cat", "a dog, a Cat"}}));
    model.setBytes(0, 1, "a cow");
    r = glosswork::replaceMatch(finder, m, QStringLiteral("dog"));
    QCOMPARE(r.count, 0);
    QVERIFY(r.changes.empty());
  }

  void replacesAllAndCounts() {
    WordListModel model;
    model.setCodePage("windows-1252");
    fill(model, {{"caf\xE9", "a CAF\xC9 or two caf\xE9s"}, {"tea", "no"}, {"Caf\xE9", ""}});
    const Finder finder(model, {QString::fromUtf8("caf\xC3\xA9"), FindScope::Both, false, false});
    QCOMPARE(finder.countAll(), 4);
    const glosswork::ReplaceResult r = glosswork::replaceAll(finder, QStringLiteral("bar"));
    QCOMPARE(r.count, 4);
    QCOMPARE(r.changes, (CellChanges{{0, 0, "caf\xE9", "bar"},
                                     {0, 1, "a CAF\xC9 or two caf\xE9s", "a bar or two bars"},
                                     {2, 0, "Caf\xE9", "bar"}}));
    QCOMPARE(r.skipped, 0);
    // The rows are the caller's to change.
    QCOMPARE(model.bytes(1, 0), std::string("tea"));
  }

  // Replacing never touches a byte of a cell it does not change, nor a cell
  // whose bytes the code page cannot show.
  void replaceAllLeavesOtherBytesAlone() {
    WordListModel model;
    fill(model, {{"one \xFF", "one"}, {"\xC3\xA9one", "none"}});
    const Finder finder(model, {QStringLiteral("one"), FindScope::Both, true, true});
    const glosswork::ReplaceResult r = glosswork::replaceAll(finder, QString::fromUtf8("\xC3\xBC"));
    QCOMPARE(r.changes, (CellChanges{{0, 1, "one", "\xC3\xBC"}}));
    QCOMPARE(r.count, 1);
    QCOMPARE(r.skipped, 1);
  }

  void aReplacementTheCodePageLacksReplacesNothing() {
    WordListModel model;
    model.setCodePage("windows-1252");
    fill(model, {{"cat", "cat"}});
    const Finder finder(model, {QStringLiteral("cat"), FindScope::Both, false, false});
    const glosswork::ReplaceResult r = glosswork::replaceAll(finder, QString::fromUtf8("\xD0\x96"));
    QVERIFY(r.refused());
    QCOMPARE(r.count, 0);
    QVERIFY(r.changes.empty());
    QCOMPARE(r.refusal,
             QString::fromUtf8("The character \"\xD0\x96\" (U+0416) cannot be written in "
                               "windows-1252.\nNothing was replaced."));
  }

  // The byte search that passes over cells is never the reason a match is
  // missed: over a table of code pages and texts, the finder agrees with a
  // plain search of every decoded cell.
  void theByteSearchAgreesWithTheDecodedText_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    // Bytes of the code page put among the others (another code of the
    // pattern's character, where there is one).
    QTest::addColumn<QByteArray>("other");
    QTest::addRow("UTF-8, ASCII, case ignored") << "UTF-8"
                                                << "ab" << false << QByteArray();
    QTest::addRow("UTF-8, s has a far partner") << "UTF-8"
                                                << "s" << false << QByteArray();
    QTest::addRow("UTF-8, accented")
        << "UTF-8" << QString::fromUtf8("\xC3\xA9") << false << QByteArray();
    QTest::addRow("UTF-8, match case")
        << "UTF-8" << QString::fromUtf8("\xC3\xA9") << true << QByteArray();
    QTest::addRow("1252, case ignored")
        << "windows-1252" << QString::fromUtf8("\xC3\xA9") << false << QByteArray();
    QTest::addRow("1250, case ignored")
        << "windows-1250" << QString::fromUtf8("\xC5\x82") << false << QByteArray();
    QTest::addRow("1253, final sigma")
        << "windows-1253" << QString::fromUtf8("\xCF\x83") << false << QByteArray();
    QTest::addRow("932, ASCII") << "windows-932"
                                << "a" << false << QByteArray();
    // Japanese "a" (hiragana), a full-width a, and the two codes of one
    // character (U+2170, small Roman numeral one: NEC's EEEF, IBM's FA40).
    QTest::addRow("932, kana") << "windows-932" << QString::fromUtf8("\xE3\x81\x82") << true
                               << QByteArray();
    QTest::addRow("932, full-width, case ignored")
        << "windows-932" << QString::fromUtf8("\xEF\xBD\x81") << false << QByteArray();
    QTest::addRow("932, two codes of one character")
        << "windows-932" << QString::fromUtf8("\xE2\x85\xB0") << true
        << QByteArray("\xEE\xEF\xFA\x40");
    QTest::addRow("936") << "windows-936" << QString::fromUtf8("\xE4\xB8\xAD") << false
                         << QByteArray();
    QTest::addRow("949") << "windows-949" << QString::fromUtf8("\xED\x95\x9C") << false
                         << QByteArray();
    QTest::addRow("950") << "windows-950" << QString::fromUtf8("\xE4\xB8\xAD") << true
                         << QByteArray();
  }

  void theByteSearchAgreesWithTheDecodedText() {
    QFETCH(QString, codePage);
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(QByteArray, other);
    WordListModel model;
    model.setCodePage(codePage.toStdString());
    QCOMPARE(model.codePage(), codePage.toStdString());
    // Every byte value in short cells, seeded and printed.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    model.resize(400);
    for (int row = 0; row < 400; ++row) {
      for (int column = 0; column < 2; ++column) {
        std::string bytes;
        const int n = random.bounded(6);
        for (int i = 0; i < n; ++i) {
          // Mostly letters and the pattern's own bytes, so that matches occur.
          const int pick = random.bounded(5);
          if (pick == 0)
            bytes.push_back(static_cast<char>(random.bounded(256)));
          else if (pick == 4 && !other.isEmpty())
            // One of its two-byte codes.
            bytes +=
                other.mid(2 * random.bounded(static_cast<int>(other.size() / 2)), 2).toStdString();
          else if (pick == 1)
            bytes.push_back(static_cast<char>('a' + random.bounded(3)));
          else {
            std::string p;
            model.encode(random.bounded(2) ? pattern.toUpper() : pattern, p);
            bytes += p;
          }
        }
        model.setBytes(row, column, bytes);
      }
    }
    const Finder finder(model, {pattern, FindScope::Both, matchCase, false});
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int plain = 0;
    for (int row = 0; row < 400; ++row)
      for (int column = 0; column < 2; ++column)
        plain += static_cast<int>(model.decode(model.bytes(row, column)).count(pattern, cs));
    QVERIFY(plain > 0);
    // count() counts overlapping matches; these patterns cannot overlap.
    QCOMPARE(finder.countAll(), plain);
    // The finder's own decoding and encoding are the model's.
    for (int row = 0; row < 400; ++row) {
      for (int column = 0; column < 2; ++column) {
        const std::string_view bytes = model.bytes(row, column);
        const QString text = model.decode(bytes);
        QCOMPARE(finder.textOf(bytes), text);
        QCOMPARE(finder.showsExactly(bytes), model.showsExactly(bytes));
        std::string mine;
        std::string theirs;
        QCOMPARE(finder.encode(text, mine), model.encode(text, theirs));
        QCOMPARE(mine, theirs);
      }
    }
  }
};

QTEST_GUILESS_MAIN(FindReplaceTest)
#include "find_replace_test.moc"
