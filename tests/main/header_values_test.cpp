// The settings header line through the compiler: the source language it
// names, values with "]" and values far beyond the old 2047-byte line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

// Runs the compiler on small CSV word lists and checks both what it prints and the database it
// writes. Each list opens with a settings header line, put together from the marker and
// "-KEY=[value]" parts, so a test differs from its neighbours mainly in those keys and in the
// options. build() carries the finished database back as bytes, which the tests compare whole or
// write out again to open with the reader.
const std::string kMarker = "#@!Glossaview!@#";
// "kot", "dom", "arbuz" in Windows-1251: Russian sorts them arbuz, dom, kot.
const std::string kRussian =
    "\xEA\xEE\xF2,cat\r\n\xE4\xEE\xEC,house\r\n\xE0\xF0\xE1\xF3\xE7,melon\r\n";

// database stays empty when the run leaves no out.pdb, so exitCode has to be looked at first.
struct Built {
  qvtest::RunResult run;
  std::string database;
};

Built build(const std::string& list, const std::vector<std::string>& extra) {
  qvtest::TempDir temp, cwd;
  writeFile(cwd / "list.csv", list);
  std::vector<std::string> args = {"--infile=list.csv", "--outfile=out.pdb"};
  args.insert(args.end(), extra.begin(), extra.end());
  Built b;
  // The fixed SOURCE_DATE_EPOCH keeps the clock out of the output: two builds are compared byte
  // for byte, and a differing time stamp would break that.
  b.run = qvtest::runCompiler(args, cwd.str(), temp.str(), {{"SOURCE_DATE_EPOCH", "1700000000"}});
  if (std::filesystem::exists(cwd / "out.pdb")) b.database = readFile(cwd / "out.pdb");
  return b;
}

// Gives the headwords in stored order; a database that cannot be opened gives an empty list, which
// fails the comparison with the expected words.
std::vector<std::string> headwords(const std::string& database) {
  qvtest::TempDir dir;
  writeFile(dir / "d.pdb", database);
  qv::DatabaseReader reader;
  std::vector<std::string> out;
  if (!reader.open((dir / "d.pdb").string())) return out;
  for (const qv::DbEntry& entry : reader.entries()) out.push_back(entry.headword);
  return out;
}

TEST(HeaderLanguage, TakenWhenNoOptionNamesOneAndSaidOnStandardError) {
  const std::string header = kMarker + "-ID=[Ru]-LANGUAGE=[Russian]\r\n";
  const Built fromKey = build(header + kRussian, {});
  ASSERT_EQ(fromKey.run.exitCode, 0) << fromKey.run.out;
  EXPECT_NE(fromKey.run.err.find("qvmakerc: source language Russian, from the settings header "
                                 "line\n"),
            std::string::npos)
      << fromKey.run.err;
  // The same database as the option gives.
  const Built fromOption =
      build(kMarker + "-ID=[Ru]\r\n" + kRussian, {"--source_language=Russian"});
  EXPECT_TRUE(fromKey.database == fromOption.database);
  EXPECT_EQ(headwords(fromKey.database),
            (std::vector<std::string>{"\xE0\xF0\xE1\xF3\xE7", "\xE4\xEE\xEC", "\xEA\xEE\xF2"}));
  // Standard output keeps its lines.
  EXPECT_EQ(fromKey.run.out, fromOption.run.out);
}

TEST(HeaderLanguage, TheOptionWins) {
  const Built b =
      build(kMarker + "-LANGUAGE=[Russian]\r\n" + kRussian, {"--source_language=English"});
  ASSERT_EQ(b.run.exitCode, 0);
  EXPECT_EQ(b.run.err.find("from the settings header line"), std::string::npos) << b.run.err;
  // This list has no LANGUAGE key at all, so equality shows that the overridden key leaves no
  // trace in the database.
  const Built english = build(kMarker + "\r\n" + kRussian, {"--source_language=English"});
  EXPECT_TRUE(b.database == english.database);
}

TEST(HeaderLanguage, AnUnknownLanguageIsPassedOverWithAWarning) {
  const Built b = build(kMarker + "-LANGUAGE=[Klingon]\r\n" + kRussian, {});
  ASSERT_EQ(b.run.exitCode, 0);
  EXPECT_NE(b.run.err.find("qvmakerc warning: the settings header line names the source language "
                           "Klingon, which is not installed; the list is built without it\n"),
            std::string::npos)
      << b.run.err;
}

TEST(HeaderValues, BracketsAndLongLinesReachTheRecordsWhole) {
  std::string abbreviations;
  // The compiler receives a literal \x5D and \n here: a bare "]" would close the value. Item 7
  // goes in as [n7\x5D noun\n and comes out as "[n7] noun" with CR LF; the 500 items make 7890
  // bytes.
  for (int i = 0; i < 500; ++i) abbreviations += "[n" + std::to_string(i) + "\\x5D noun\\n";
  ASSERT_GT(abbreviations.size(), 2047u);
  const Built b = build(
      kMarker + "-ID=[a\\x5Db]-ABOUT=[[c\\x5D me]-ABBREVIATION=[" + abbreviations + "]\r\nw,d\r\n",
      {});
  ASSERT_EQ(b.run.exitCode, 0) << b.run.out;
  qvtest::TempDir dir;
  writeFile(dir / "d.pdb", b.database);
  qv::DatabaseReader reader;
  ASSERT_TRUE(reader.open((dir / "d.pdb").string()));
  using namespace std::string_literals;
  // The record ends in a zero byte, and the s suffix keeps it in the expected string; a plain
  // literal would be compared only up to it.
  EXPECT_EQ(std::string(reader.aboutRecord()), "[c] me\0"s);
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "[n" + std::to_string(i) + "] noun\r\n";
  expected += '\0';
  EXPECT_TRUE(std::string(reader.abbreviationsRecord()) == expected);
  EXPECT_EQ(reader.container().name, "a]b");
}

TEST(HeaderValues, AnIdLongerThanTheDatabaseNameIsCutWithAWarning) {
  const Built b = build(kMarker + "-ID=[" + std::string(40, 'i') + "]\r\nw,d\r\n", {});
  ASSERT_EQ(b.run.exitCode, 0);
  EXPECT_NE(b.run.err.find("qvmakerc warning: the ID of the settings header line is 40 bytes, "
                           "more than the 31 of the database name; it is cut there\n"),
            std::string::npos)
      << b.run.err;
}

TEST(HeaderValues, ALineBeyondTheCapacityIsCutWithAWarning) {
  // Marker and "-ABOUT=[" take 24 bytes, so reading stops after 65511 of the 70000 letters, before
  // the closing bracket, and the build must still succeed.
  const Built b = build(kMarker + "-ABOUT=[" + std::string(70000, 'x') + "]\r\nw,d\r\n", {});
  ASSERT_EQ(b.run.exitCode, 0);
  EXPECT_NE(b.run.err.find("qvmakerc warning: the settings header line is longer than 65535 "
                           "bytes; its keys beyond that are not read\n"),
            std::string::npos)
      << b.run.err;
}

}  // namespace
