// Sort by headword: the grid's order is the order of the database that the
// compiler builds from the same list.
#include "headword_sort.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "reader/database_reader.h"
#include "word_list_model.h"

using glosswork::WordListModel;

using Words = QList<QByteArray>;

namespace {

// The rows' positions in the order of the database qvmakerc builds from a
// TAB list of the rows with headwords, each row's definition its number.
QList<int> compilerOrder(const Words& words, const QString& language, bool unicode) {
  QTemporaryDir dir;
  QByteArray list;
  for (int i = 0; i < words.size(); ++i)
    if (!words[i].isEmpty()) list += words[i] + "\t#" + QByteArray::number(i) + "\r\n";
  QFile file(dir.filePath(QStringLiteral("list.tab")));
  if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size()) return {};
  file.close();
  QProcess compiler;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TEMP"), dir.path());
  compiler.setProcessEnvironment(environment);
  QStringList arguments = {QStringLiteral("--infile=") + file.fileName(),
                           QStringLiteral("--outfile=") + dir.filePath(QStringLiteral("out.pdb")),
                           QStringLiteral("--source_format=tab"),
                           QStringLiteral("--source_language=") + language};
  if (unicode) arguments << QStringLiteral("--unicode=1");
  compiler.start(QStringLiteral(QVMAKERC), arguments);
  if (!compiler.waitForFinished(60000) || compiler.exitCode() != 0) {
    qWarning("%s", compiler.readAllStandardOutput().constData());
    return {};
  }
  qv::DatabaseReader reader;
  if (!reader.open(dir.filePath(QStringLiteral("out.pdb")).toStdString()) || !reader.sound())
    return {};
  QList<int> order;
  static const QRegularExpression tag(QStringLiteral("#(\\d+)$"));
  for (const qv::DbEntry& entry : reader.entries()) {
    const QRegularExpressionMatch m = tag.match(QString::fromLatin1(entry.definition));
    if (!m.hasMatch()) return {};
    order << m.captured(1).toInt();
  }
  return order;
}

}  // namespace

class HeadwordSortTest : public QObject {
  Q_OBJECT

 private slots:
  void ordersTheRowsAsTheDatabaseListsThem_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<Words>("words");
    // Equal words in several spellings keep the grid's order; spaces round
    // a word and the line-break escape count as the build reads them;
    // words over the length limit are ordered on what the build keeps of them;
    // a TAB in a word ends the headword the build reads.
    const Words english = {"pear",
                           "Apple",
                           "apple",
                           "  banana",
                           "APPLE",
                           "",
                           "co-op",
                           "coop",
                           "zebra\\nstripes",
                           "zebra",
                           "antidisestablishmentarianism-a",
                           "antidisestablishmentarianism-b",
                           "antidisestablishmentarianis",
                           "",
                           "Zulu",
                           "10",
                           "9",
                           "pear\tantidisestablishmentarianism-c"};
    QTest::addRow("English") << "English" << false << english;
    QTest::addRow("English, Unicode") << "English" << true << english;
    // German in Windows-1252: a, ä, o, ö, s, ß.
    QTest::addRow("German") << "German" << false
                            << Words{"\xF6l",
                                     "ol",
                                     "Ofen",
                                     "\xE4rger",
                                     "arg",
                                     "Stra\xDF"
                                     "e",
                                     "Strasse",
                                     "strasse",
                                     "\xC4pfel",
                                     "Apfel"};
    // Swedish puts å, ä and ö after z.
    QTest::addRow("Swedish") << "Swedish" << false
                             << Words{"\xF6ga", "zon", "\xE5r", "\xE4ng", "arm", "Ost"};
    // Russian in Windows-1251: ё among е, capitals with their small letters.
    QTest::addRow("Russian") << "Russian" << false
                             << Words{"\xFF\xE1\xEB\xEE\xEA\xEE",
                                      "\xE0\xF0\xE1\xF3\xE7",
                                      "\xC1\xE0\xED\xE0\xED",
                                      "\xB8\xEB\xEA\xE0",
                                      "\xE5\xEB\xEA\xE0",
                                      "\xC5\xEB\xEA\xE0",
                                      "abc"};
    // A Unicode Russian list: UTF-8 headwords, cut on character boundaries.
    QTest::addRow("Russian, Unicode")
        << "Russian" << true
        << Words{"\xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE",
                 "\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7",
                 QByteArray("\xD0\xB0").repeated(13) + "\xD0\xB1",
                 QByteArray("\xD0\xB0").repeated(12) + "b\xD0\xB2", "\xD0\x91\xD0\xB0"};
  }

  void ordersTheRowsAsTheDatabaseListsThem() {
    QFETCH(QString, language);
    QFETCH(bool, unicode);
    QFETCH(Words, words);
    WordListModel model;
    model.resize(static_cast<int>(words.size()));
    for (int i = 0; i < words.size(); ++i) {
      model.setBytes(i, WordListModel::kWordColumn, words[i].toStdString());
      model.setBytes(i, WordListModel::kDefinitionColumn, "#" + std::to_string(i));
    }
    std::vector<int> order;
    QVERIFY(glosswork::headwordSortOrder(model, language.toStdString(), unicode, order));
    QCOMPARE(order.size(), size_t(words.size()));
    QList<int> entries;
    QList<int> rest;
    for (int row : order) (words[row].isEmpty() ? rest : entries) << row;
    const QList<int> built = compilerOrder(words, language, unicode);
    QVERIFY(!built.isEmpty());
    QCOMPARE(entries, built);
    // Rows without a headword come last, in the grid's order.
    QCOMPARE(QList<int>(order.end() - rest.size(), order.end()), rest);
    for (int i = 1; i < rest.size(); ++i) QVERIFY(rest[i - 1] < rest[i]);
    // Sorted rows sort to where they stand.
    WordListModel sorted;
    sorted.resize(model.rowCount());
    for (int i = 0; i < model.rowCount(); ++i)
      for (int column = 0; column < 2; ++column)
        sorted.setBytes(i, column, std::string(model.bytes(order[static_cast<size_t>(i)], column)));
    std::vector<int> again;
    QVERIFY(glosswork::headwordSortOrder(sorted, language.toStdString(), unicode, again));
    QVERIFY(glosswork::isIdentityOrder(again));
  }

  void anUnknownLanguageGivesNoOrder() {
    WordListModel model;
    model.resize(2);
    std::vector<int> order = {1};
    QVERIFY(!glosswork::headwordSortOrder(model, "Klingonish", false, order));
    QVERIFY(order.empty());
  }

  void theInverseOrderUndoesTheOrder() {
    const std::vector<int> order = {2, 0, 3, 1};
    const std::vector<int> inverse = glosswork::inverseOrder(order);
    for (size_t i = 0; i < order.size(); ++i)
      QCOMPARE(inverse[static_cast<size_t>(order[i])], static_cast<int>(i));
    QVERIFY(!glosswork::isIdentityOrder(order));
    QVERIFY(glosswork::isIdentityOrder({0, 1, 2}));
  }
};

QTEST_GUILESS_MAIN(HeadwordSortTest)
#include "headword_sort_test.moc"
