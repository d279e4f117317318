// The grid's model: bytes in the dictionary's encoding, shown decoded.
#include "word_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using glosswork::WordListModel;

namespace {

// Russian "arbuz" in Windows-1251 and in UTF-8.
const std::string kArbuz1251 = "\xE0\xF0\xE1\xF3\xE7";
const QString kArbuz = QString::fromUtf8("\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7");

}  // namespace

class WordListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void passesTheModelTesterThroughEveryChange() {
    WordListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.resize(5);
    model.setBytes(0, WordListModel::kWordColumn, "a");
    QVERIFY(model.insertRows(2, 3));
    QVERIFY(model.removeRows(0, 2));
    QVERIFY(!model.removeRows(5, 2));
    model.setCodePage("windows-1251");
    model.clearCells();
    model.resize(1);
    model.resize(0);
    QCOMPARE(model.rowCount(), 0);
  }

  void showsTheBytesInTheCodePage_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addRow("Russian in Windows-1251")
        << "windows-1251" << QByteArray::fromStdString(kArbuz1251) << kArbuz;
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
    model.setBytes(0, WordListModel::kDefinitionColumn, bytes.toStdString());
    model.setCodePage(codePage.toStdString());
    const QModelIndex cell = model.index(0, WordListModel::kDefinitionColumn);
    QCOMPARE(model.data(cell).toString(), shown);
    QCOMPARE(model.data(cell, Qt::EditRole).toString(), shown);
    // Showing never changes a byte.
    QCOMPARE(model.bytes(0, WordListModel::kDefinitionColumn), bytes.toStdString());
  }

  void changingTheCodePageRedecodesEveryCell() {
    WordListModel model;
    model.resize(3);
    model.setBytes(2, WordListModel::kWordColumn, kArbuz1251);
    model.setCodePage("windows-1251");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCodePage("UTF-8");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 1));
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
    QTest::addRow("Cyrillic refused by Windows-1252")
        << "windows-1252" << kArbuz << false << QByteArray("old");
    QTest::addRow("Cyrillic into UTF-8") << "UTF-8" << kArbuz << true << kArbuz.toUtf8();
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
    QSignalSpy edited(&model, &WordListModel::edited);
    QCOMPARE(model.setData(model.index(0, 0), typed), taken);
    QCOMPARE(model.bytes(0, WordListModel::kWordColumn), stored.toStdString());
    QCOMPARE(edited.count(), taken ? 1 : 0);
  }

  void anUnchangedEditKeepsBytesThatDoNotDecode() {
    WordListModel model;
    model.resize(1);
    const std::string broken =
        "a\xFF"
        "b";  // no UTF-8
    model.setBytes(0, WordListModel::kWordColumn, broken);
    QSignalSpy edited(&model, &WordListModel::edited);
    QVERIFY(model.setData(model.index(0, 0), model.data(model.index(0, 0))));
    QCOMPARE(model.bytes(0, WordListModel::kWordColumn), broken);
    QCOMPARE(edited.count(), 0);
  }

  void rowNumbersAreTheVerticalHeader() {
    WordListModel model;
    model.resize(3);
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
    QCOMPARE(model.headerData(2, Qt::Vertical, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.headerData(3, Qt::Vertical).isValid());
    model.removeRows(0, 1);
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
  }
};

QTEST_GUILESS_MAIN(WordListModelTest)
#include "word_list_model_test.moc"
