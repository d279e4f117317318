// The grid's model: bytes in the dictionary's encoding, shown decoded.
#include "word_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using glosswork::WordListModel;

namespace {

// Russian "arbuz" in Windows-1251 and in UTF-8.
const std::string kArbuz1251 = "\xE0\xF0\xE1\xF3\xE7";
// The five letters take ten bytes in UTF-8 but five in kArbuz1251, so a cell stored or shown in
// the wrong encoding cannot pass for the right one.
const QString kArbuz = QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7");

}  // namespace

// Qt Test runs each private slot as a test and calls it once for each row of the slot with the
// same name plus _data, so the two names must stay paired. Every test builds its own model, and no
// state passes from one to the next.
class WordListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void passesTheModelTesterThroughEveryChange() {
    WordListModel model;
    // The tester listens to the model's signals and checks its consistency on each change, so it
    // has to be attached before the first one. In QtTest mode a broken rule counts as a failure of
    // this test, although most of the calls below have no check of their own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.resize(5);
    model.setBytes(0, WordListModel::kWordColumn, "a");
    // The five rows become eight here and six after the next line. Row 5 is then the last, so
    // removing two rows from there would run past the end and has to be refused as a whole.
    QVERIFY(model.insertRows(2, 3));
    QVERIFY(model.removeRows(0, 2));
    QVERIFY(!model.removeRows(5, 2));
    model.setCodePage("windows-1251");
    model.clearCells();
    model.resize(1);
    // Going from one row to none is a step of its own, because an empty model has no last row to
    // name in its signals.
    model.resize(0);
    QCOMPARE(model.rowCount(), 0);
  }

  void showsTheBytesInTheCodePage_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addRow("Russian in Windows-1251")
        << "windows-1251" << QByteArray::fromStdString(kArbuz1251) << kArbuz;
    // None of the five bytes forms a valid UTF-8 sequence with the one after it, so each becomes
    // one replacement character, which gives five.
    QTest::addRow("the same bytes as UTF-8 are no Cyrillic")
        << "UTF-8" << QByteArray::fromStdString(kArbuz1251)
        << QString(5, QChar::ReplacementCharacter);
    QTest::addRow("UTF-8") << "UTF-8" << kArbuz.toUtf8() << kArbuz;
    QTest::addRow("French in Windows-1252")
        << "windows-1252" << QByteArray("\xE9t\xE9") << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
  }

  void showsTheBytesInTheCodePage() {
    QFETCH(QString, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    WordListModel model;
    model.resize(1);
    // The bytes go in before the code page is set, so the text has to be decoded by the page in
    // force when it is read, not when it was stored.
    model.setBytes(0, WordListModel::kDefinitionColumn, bytes.toStdString());
    model.setCodePage(codePage.toStdString());
    const QModelIndex cell = model.index(0, WordListModel::kDefinitionColumn);
    QCOMPARE(model.data(cell).toString(), shown);
    // A cell editor starts from the edit role. If it differed from the shown text, opening and
    // closing a cell could count as a change.
    QCOMPARE(model.data(cell, Qt::EditRole).toString(), shown);
    // Showing never changes a byte.
    QCOMPARE(model.bytes(0, WordListModel::kDefinitionColumn), bytes.toStdString());
  }

  void changingTheCodePageRedecodesEveryCell() {
    WordListModel model;
    model.resize(3);
    model.setBytes(2, WordListModel::kWordColumn, kArbuz1251);
    model.setCodePage("windows-1251");
    // The spy is attached after the first code page is set, so it counts only the switch to UTF-8.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCodePage("UTF-8");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    // One signal spans the whole grid, from row 0, column 0 to row 2, column 1, even though only
    // one cell holds text.
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 1));
    // Switching back brings the word out again, which works only if the spell as UTF-8 left the
    // stored bytes alone.
    model.setCodePage("windows-1251");
    QCOMPARE(model.data(model.index(2, 0)).toString(), kArbuz);
    QCOMPARE(model.bytes(2, WordListModel::kWordColumn), kArbuz1251);
  }

  void anEditIsEncodedOrRefused_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("stored");
    QTest::addRow("Cyrillic into Windows-1251")
        << "windows-1251" << kArbuz << true << QByteArray::fromStdString(kArbuz1251);
    // Windows-1252 has no Cyrillic letters, so the edit must fail and leave the former bytes, not
    // store question marks or a part of the word.
    QTest::addRow("Cyrillic refused by Windows-1252")
        << "windows-1252" << kArbuz << false << QByteArray("old");
    QTest::addRow("Cyrillic into UTF-8") << "UTF-8" << kArbuz << true << kArbuz.toUtf8();
    // Emptying a cell is a valid edit and not an encoding failure, although both could yield no
    // bytes.
    QTest::addRow("emptied") << "windows-1252" << QString() << true << QByteArray();
  }

  void anEditIsEncodedOrRefused() {
    QFETCH(QString, codePage);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QByteArray, stored);
    WordListModel model;
    model.resize(1);
    model.setBytes(0, WordListModel::kWordColumn, "old");
    model.setCodePage(codePage.toStdString());
    // Attached after the cell is filled, so that only the outcome of setData is counted: one
    // signal for an edit taken, none for one refused.
    QSignalSpy edited(&model, &WordListModel::edited);
    QCOMPARE(model.setData(model.index(0, 0), typed), taken);
    QCOMPARE(model.bytes(0, WordListModel::kWordColumn), stored.toStdString());
    QCOMPARE(edited.count(), taken ? 1 : 0);
  }

  void anUnchangedEditKeepsBytesThatDoNotDecode() {
    WordListModel model;
    model.resize(1);
    // The literal is split because a hex escape takes every hex digit that follows, and the letter
    // b is one: joined, the two parts would be read as a single escape.
    const std::string broken =
        "a\xFF"
        "b";  // no UTF-8
    model.setBytes(0, WordListModel::kWordColumn, broken);
    QSignalSpy edited(&model, &WordListModel::edited);
    // This hands back exactly what the cell shows, as when an editor is opened and closed
    // untouched. In UTF-8 the byte 0xFF shows as a replacement character, which encodes to three
    // other bytes, so the model has to accept the text without storing it.
    QVERIFY(model.setData(model.index(0, 0), model.data(model.index(0, 0))));
    QCOMPARE(model.bytes(0, WordListModel::kWordColumn), broken);
    QCOMPARE(edited.count(), 0);
  }

  // The rows' bytes stand in the adopted text as the TAB form saves them
  // only while nothing has moved a cell, and compaction writes them so again.
  void readsTheRowsInPlaceOnlyWhileTheyStandAsSaved_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("change");  // 0 none, 1 an edit, 2 an edit and a compaction
    QTest::addColumn<bool>("inPlace");
    // This is the saved form: headword, TAB, definition, CR LF. The second row has an empty
    // definition, which does not hinder reading in place.
    const QByteArray saved("one\t1\r\ntwo\t\r\nthree\ta, b\r\n");
    QTest::newRow("as saved") << saved << 0 << true;
    QTest::newRow("LF line ends") << QByteArray("one\t1\ntwo\t\nthree\ta, b\n") << 0 << false;
    QTest::newRow("bytes after the rows") << saved + "x" << 0 << false;
    // These bytes equal the saved form built below, yet the empty headword alone rules out reading
    // in place.
    QTest::newRow("a row without a headword") << QByteArray("one\t1\r\n\tx\r\n") << 0 << false;
    QTest::newRow("a cell edited") << saved << 1 << false;
    QTest::newRow("edited, then compacted") << saved << 2 << true;
  }
  void readsTheRowsInPlaceOnlyWhileTheyStandAsSaved() {
    QFETCH(QByteArray, text);
    QFETCH(int, change);
    QFETCH(bool, inPlace);
    // The spans as an Open finds them: headword before the TAB, definition
    // to the line end.
    std::vector<WordListModel::RowSpan> spans;
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string bytes = text.toStdString();
    // A text added to the table must end every row that has a TAB with LF: without one, find
    // returns npos, adding 1 gives 0, and the loop starts over. The stray "x" after the rows has
    // no TAB, so it ends the loop and gets no span.
    for (size_t at = 0; at < bytes.size();) {
      const size_t tab = bytes.find('\t', at);
      if (tab == std::string::npos) break;
      const size_t end = bytes.find_first_of("\r\n", tab);
      // A span holds the offset and length of the headword, then those of the definition. For
      // "one\t1\r\n" at offset 0 that is 0, 3, 4, 1, and the next row starts at 7.
      spans.push_back({at, tab - at, tab + 1, end - tab - 1});
      rows.emplace_back(bytes.substr(at, tab - at), bytes.substr(tab + 1, end - tab - 1));
      at = bytes.find('\n', end) + 1;
    }
    WordListModel model;
    model.adoptRows(bytes, spans);
    if (change >= 1) {
      // Each edit appends; enough of them leave old bytes to drop.
      const std::string large(size_t{1} << 20, 'x');
      for (int i = 0; i < 3; ++i) model.setBytes(0, WordListModel::kDefinitionColumn, large);
      // As long as the bytes before: only where they are tells them apart.
      model.setBytes(0, WordListModel::kDefinitionColumn, "9");
      rows[0].second = "9";
    }
    if (change == 2) {
      const size_t held = model.heldBytes();
      model.compact();
      // The drop proves that the compaction really ran, so a match below comes from rows written
      // anew.
      QVERIFY(model.heldBytes() < held);
    }
    std::string saved;
    // The expected text is built from the rows with CR LF, whatever line ends the input had. An
    // empty result stands for "not in place".
    for (const auto& [word, definition] : rows) saved += word + "\t" + definition + "\r\n";
    QCOMPARE(QByteArray::fromStdString(std::string(model.tabListInPlace())),
             inPlace ? QByteArray::fromStdString(saved) : QByteArray());
    QCOMPARE(static_cast<size_t>(model.rowCount()), rows.size());
    for (int row = 0; row < model.rowCount(); ++row) {
      QCOMPARE(model.bytes(row, 0), std::string_view(rows[static_cast<size_t>(row)].first));
      QCOMPARE(model.bytes(row, 1), std::string_view(rows[static_cast<size_t>(row)].second));
    }
  }

  // Whatever the edits, moves and compactions, every cell keeps its bytes.
  void cellsKeepTheirBytesThroughEditsMovesAndCompaction() {
    WordListModel model;
    std::vector<std::pair<std::string, std::string>> rows{
        {"a", "1"}, {"b", ""}, {"", "3"}, {"d", "4"}, {"e", "5"}};
    auto mirror = rows;
    model.setRows(rows);
    const std::string large(size_t{1} << 19, 'y');
    for (int round = 0; round < 8; ++round) {
      // With five rows the rounds visit rows 0 to 4 and then 0 to 2. Even rounds replace the
      // headword with a short number, odd rounds the definition with half a megabyte, so both
      // columns and both sizes get mixed.
      const int row = round % model.rowCount();
      const std::string bytes = round % 2 ? large + std::to_string(round) : std::to_string(round);
      const std::string before = model.exchangeBytes(row, round % 2, bytes);
      QCOMPARE(before, round % 2 ? mirror[row].second : mirror[row].first);
      (round % 2 ? mirror[row].second : mirror[row].first) = bytes;
      if (round == 3) {
        // Rows out and back in elsewhere, as a sort's step moves them.
        auto taken = model.takeEntries({1, 3});
        // Both lists are in ascending order, and the targets count in the finished list: rows 0,
        // 1, 2, 3, 4 end up as 1, 0, 2, 4, 3. Round 5 then overwrites the large definition of
        // round 1, which has moved from row 1 to row 0.
        model.insertEntries({0, 4}, std::move(taken));
        const auto one = mirror[1];
        const auto three = mirror[3];
        // The higher index goes first, because erasing row 1 would shift row 3 down to 2.
        mirror.erase(mirror.begin() + 3);
        mirror.erase(mirror.begin() + 1);
        mirror.insert(mirror.begin(), one);
        mirror.insert(mirror.begin() + 4, three);
      }
      model.compact();
    }
    // Compaction need not drop every stale byte. The bound allows as much waste as there are live
    // bytes, plus 1 MiB.
    QVERIFY(model.heldBytes() <= 2 * model.liveBytes() + (size_t{1} << 20));
    for (int row = 0; row < model.rowCount(); ++row) {
      QCOMPARE(model.bytes(row, 0), std::string_view(mirror[static_cast<size_t>(row)].first));
      QCOMPARE(model.bytes(row, 1), std::string_view(mirror[static_cast<size_t>(row)].second));
    }
  }

  void rowNumbersAreTheVerticalHeader() {
    WordListModel model;
    model.resize(3);
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
    QCOMPARE(model.headerData(2, Qt::Vertical, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    // Three rows have sections 0 to 2, so section 3 gets an invalid value and not a "4".
    QVERIFY(!model.headerData(3, Qt::Vertical).isValid());
    // The numbers belong to positions, not to rows: after the first row goes, section 1 still
    // reads "2".
    model.removeRows(0, 1);
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
  }
};

// The model needs no window, so a core application without a GUI is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(WordListModelTest)
#include "word_list_model_test.moc"
