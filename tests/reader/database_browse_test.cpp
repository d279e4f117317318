// The viewer's list from a typed prefix and the reading of one entry, from a
// file read in pieces and from database bytes in memory, against qvdump's
// lookup --list on the same databases.
#include "reader/database_browse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using qvtest::writeFile;

struct ListCase {
  const char* list;      // the database to look in: "fr" or "ru"
  const char* prefix;    // typed, in UTF-8
  size_t count;          // --list=
  const char* expected;  // the headwords listed, in UTF-8, each ending in LF
};

// French order mixes accented and plain first letters (abc, âge, azur; eat,
// éclair, école, edge), so the level-1 nodes repeat 'a' and 'e' around the
// 0xE2 and 0xE9 nodes. The Russian list is stored in Windows-1251.
const ListCase kCases[] = {
    {"fr", "a", 3, "abc\n\xC3\xA2ge\nazur\n"},
    // The 0xE2 node leads to âge, past abc, which sorts before "â".
    {"fr", "\xC3\xA2", 3, "\xC3\xA2ge\nazur\neat\n"},
    {"fr", "E", 3,
     "eat\n\xC3\xA9"
     "clair\n\xC3\xA9"
     "cole\n"},
    // The first 'e' node holds only eat: the list runs on past its range,
    // over the 0xE9 node, to edge under the repeated 'e' node.
    {"fr", "ed", 5, "edge\n"},
    {"fr",
     "\xC3\x89"
     "co",
     2,
     "\xC3\xA9"
     "cole\nedge\n"},
    // Not a headword, and no node for 'b': where it sorts.
    {"fr", "b", 2,
     "eat\n\xC3\xA9"
     "clair\n"},
    {"fr", "z", 2, ""},
    {"ru", "\xD0\xB1", 2,
     "\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3\n\xD0\xB1\xD0\xBE\xD1\x80\xD1\x89\n"},
    {"ru", "\xD0\x91\xD0\xBE", 9,
     "\xD0\xB1\xD0\xBE\xD1\x80\xD1\x89\n\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xB0\n"},
    {"ru", "\xD0\xB0\xD1\x80", 2,
     "\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7\n\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3\n"},
};

class BrowseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qvtest::TempDir;
    temp_ = new qvtest::TempDir;
    // UTF-8, with a byte-order mark that says so.
    writeFile(*dir_ / "fr.csv",
              "\xEF\xBB\xBF"
              "eat,manger\r\n\xC3\xA9"
              "clair,flash\r\nedge,bord\r\n\xC3\xA9"
              "cole,school\r\nabc,alphabet\r\n\xC3\xA2"
              "ge,age\r\nazur,blue\r\n");
    // абрикос, арбуз, берег, борщ, вода
    writeFile(*dir_ / "ru.csv",
              "\xEF\xBB\xBF"
              "\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xB0,water\r\n"
              "\xD0\xB0\xD0\xB1\xD1\x80\xD0\xB8\xD0\xBA\xD0\xBE\xD1\x81,apricot\r\n"
              "\xD0\xB1\xD0\xBE\xD1\x80\xD1\x89,soup\r\n"
              "\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7,melon\r\n"
              "\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3,shore\r\n");
    for (const auto& [name, language] : {std::pair{"fr", "French"}, std::pair{"ru", "Russian"}}) {
      const auto built = qvtest::runCompiler(
          {std::string("--infile=") + name + ".csv", std::string("--outfile=") + name + ".pdb",
           std::string("--source_language=") + language},
          dir_->str(), temp_->str());
      ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete temp_;
  }
  static std::string path(const std::string& list) { return (*dir_ / (list + ".pdb")).string(); }
  static const char* language(const std::string& list) {
    return list == "fr" ? "French" : "Russian";
  }

  static qvtest::TempDir* dir_;
  static qvtest::TempDir* temp_;
};

qvtest::TempDir* BrowseTest::dir_ = nullptr;
qvtest::TempDir* BrowseTest::temp_ = nullptr;

// The list in UTF-8, one headword a line, as qvdump prints it.
std::string shown(const qv::HeadwordList& list, const std::string& encoding) {
  std::string s;
  for (const auto& h : list.headwords) {
    std::string utf8;
    EXPECT_TRUE(qv::convertText(h.headword, encoding.c_str(), "UTF-8", utf8));
    s += utf8 + "\n";
  }
  return s;
}

TEST_F(BrowseTest, ListFromAPrefixAsTheViewerAndQvdumpShowIt) {
  for (const ListCase& c : kCases) {
    SCOPED_TRACE(std::string(c.list) + " '" + c.prefix + "'");
    qv::Language lang;
    ASSERT_TRUE(lang.select(language(c.list)));
    std::string prefix;
    ASSERT_TRUE(qv::convertText(c.prefix, "UTF-8", lang.codePage().c_str(), prefix));

    // From the file, read in pieces.
    qv::DatabaseReader fromFile;
    ASSERT_TRUE(fromFile.open(path(c.list), qv::DatabaseReader::Mode::Lookup));
    ASSERT_TRUE(fromFile.sound());
    const qv::HeadwordList a = qv::listHeadwords(fromFile, prefix, lang, c.count);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(shown(a, lang.codePage()), c.expected);

    // From the same bytes in memory.
    const std::string bytes = qvtest::readFile(path(c.list));
    auto held = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    qv::DatabaseReader inMemory;
    inMemory.parse(held, qv::DatabaseReader::Mode::Lookup);
    ASSERT_TRUE(inMemory.sound());
    const qv::HeadwordList b = qv::listHeadwords(inMemory, prefix, lang, c.count);
    EXPECT_EQ(shown(b, lang.codePage()), c.expected);
    EXPECT_EQ(b.first, a.first);
    EXPECT_EQ(b.node, a.node);

    // And qvdump: the same lines, then its summary; exit 0 for a list that
    // is not empty.
    const auto r =
        qvtest::runProgram(QVDUMP_PATH,
                           {"lookup", "--list=" + std::to_string(c.count), path(c.list), c.prefix,
                            std::string("--source_language=") + language(c.list)},
                           "", {});
    const std::string expected = c.expected;
    EXPECT_EQ(r.exitCode, expected.empty() ? 1 : 0) << r.err;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    const std::string summary = r.out.substr(std::min(r.out.size(), expected.size()));
    const size_t n = a.headwords.size();
    EXPECT_EQ(summary.rfind(std::to_string(n) + (n == 1 ? " headword" : " headwords"), 0), 0u)
        << summary;

    // Each listed entry reads back whole, its definition from its chunk.
    for (const auto& h : b.headwords) {
      qv::DbEntry entry;
      std::string error;
      ASSERT_TRUE(qv::readEntry(inMemory, h.entry, entry, &error)) << error;
      EXPECT_EQ(entry.headword, h.headword);
      const qv::LookupResult found = qv::lookupWord(inMemory, h.headword, lang);
      ASSERT_FALSE(found.matches.empty());
      EXPECT_EQ(found.matches.front().definition, entry.definition);
    }
  }
}

// A file cut short while it is open for lookups: the lookup reports what it
// cannot read, where a mapping of the file would end the process (SIGBUS).
TEST_F(BrowseTest, AFileCutShortWhileOpenIsAReadErrorNotACrash) {
  std::string bytes;
  // A list of many entries, so that its data records lie past the first
  // pages the structure takes.
  for (int i = 0; i < 4000; ++i)
    bytes += "w" + std::to_string(100000 + i) + "\t" + std::string(300, 'a' + i % 26) + "\r\n";
  writeFile(*dir_ / "cut.tab", bytes);
  const auto built = qvtest::runCompiler(
      {"--infile=cut.tab", "--source_format=tab", "--outfile=cut.pdb"}, dir_->str(), temp_->str());
  ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
  const std::string file = (*dir_ / "cut.pdb").string();
  qv::DatabaseReader reader;
  ASSERT_TRUE(reader.open(file, qv::DatabaseReader::Mode::Lookup));
  ASSERT_TRUE(reader.sound());
  const qv::Language cState;
  EXPECT_EQ(qv::lookupWord(reader, "w100001", cState).matches.size(), 1u);
  ASSERT_EQ(::truncate(file.c_str(), 4096), 0);
  const qv::LookupResult late = qv::lookupWord(reader, "w103999", cState);
  EXPECT_TRUE(late.matches.empty());
  EXPECT_NE(late.error.find("the file is shorter than when it was opened"), std::string::npos)
      << late.error;
  qv::DbEntry entry;
  std::string error;
  EXPECT_FALSE(qv::readEntry(reader, 3999, entry, &error));
  EXPECT_NE(error.find("the file is shorter than when it was opened"), std::string::npos) << error;
}

}  // namespace
