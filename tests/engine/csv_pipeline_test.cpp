// The CSV pipeline end to end: the compiler turns a CSV word list, settings
// header line included, into a database that the reader takes apart again.
#include <gtest/gtest.h>

#include <algorithm>

#include "input/csv_scanner.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using qvtest::readFile;
using qvtest::writeFile;

const std::string kMarker = qv::kHeaderMarker;

struct PipelineCase {
  const char* name;
  std::string list;                    // written as list.csv in the current folder
  std::vector<std::string> extraArgs;  // after --infile=list.csv --outfile=x.pdb
  std::vector<std::pair<std::string, std::string>> entries;  // as the database holds them
  std::string databaseName;
  uint32_t largeFont;
  std::string about;          // the about record; empty when there is none
  std::string abbreviations;  // the abbreviations record; empty when there is none
};

void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

const std::string kHeader = kMarker +
                            "-VERSION=[1.3.5]-ID=[Dict]-TITLE=[A title]-UNICODE=[0]"
                            "-LARGEFONT=[1]-DEBUG_MODE=[0]-ABOUT=[a\\nb]-ABBREVIATION=[x\\ny]\r\n";

std::vector<PipelineCase> pipelineCases() {
  const std::string body = "\"cat\",\"feline\"\r\nant,insect\r\n";
  const std::vector<std::pair<std::string, std::string>> bodyEntries = {{"ant", "insect"},
                                                                        {"cat", "feline"}};
  return {
      {"HeaderLineSetsIdLargeFontAboutAndAbbreviations",
       kHeader + body,
       {},
       bodyEntries,
       "Dict",
       1,
       "a b\0"s,
       "x\r\ny\0"s},
      {"CommandLineWinsOverTheHeaderLine",
       kHeader + body,
       {"--id=ABC", "--largefont=0"},
       bodyEntries,
       "ABC",
       0,
       "a b\0"s,
       "x\r\ny\0"s},
      {"WithoutHeaderLine", body, {}, bodyEntries, "none", 0, "", ""},
      // A Windows file converted twice: every entry must still arrive.
      {"CrCrLfLineEnds",
       "b,two\r\r\nc,three\r\r\na,one\r\r\n",
       {},
       {{"a", "one"}, {"b", "two"}, {"c", "three"}},
       "none",
       0,
       "",
       ""},
      {"LoneCrLineEndsAndBreaksInQuotes",
       "b,\"x\ry\"\rc,z\ra,w",
       {},
       {{"a", "w"}, {"b", "x \ny"}, {"c", "z"}},
       "none",
       0,
       "",
       ""},
      {"FieldsFoldedAndOneFieldEntries",
       "m,d1,d2\r\nk\r\n",
       {},
       {{"k", ""}, {"m", "d1 \nd2"}},
       "none",
       0,
       "",
       ""},
  };
}

class CsvPipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(CsvPipeline, DatabaseFromTheWordList) {
  const PipelineCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.csv", c.list);
  std::vector<std::string> args = {"--infile=list.csv", "--outfile=x.pdb"};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  auto r = qvtest::runCompiler(args, cwd.str(), temp.str());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
  for (const auto& f : db.faults()) ADD_FAILURE() << f.text();
  EXPECT_EQ(db.container().name, c.databaseName);
  EXPECT_EQ(db.header().largeFont, c.largeFont);
  EXPECT_EQ(std::string(db.aboutRecord()), c.about);
  EXPECT_EQ(std::string(db.abbreviationsRecord()), c.abbreviations);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : db.entries()) entries.emplace_back(e.headword, e.definition);
  EXPECT_EQ(entries, c.entries);

  // The header-line files and the working files are gone; the word list stays.
  for (const auto& name : qvtest::listFiles(temp.path())) {
    EXPECT_NE(name, "_about.txt");
    EXPECT_NE(name, "_abbr.txt");
    EXPECT_NE(name.rfind("csv_", 0), 0u) << name;
  }
  EXPECT_EQ(readFile(cwd / "list.csv"), c.list);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvPipeline, ::testing::ValuesIn(pipelineCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Files the author names are sources, never the pipeline's to delete, and the
// header line writes no file in their place.
TEST(CsvPipelineFiles, NamedAboutAndAbbreviationFilesStay) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.csv", kHeader + "w,d\r\n");
  writeFile(cwd / "about.txt", "my about");
  writeFile(cwd / "abbr.txt", "my abbr");
  auto r = qvtest::runCompiler(
      {"--infile=list.csv", "--outfile=x.pdb", "--aboutfile=about.txt", "--abbrfile=abbr.txt"},
      cwd.str(), temp.str());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(cwd / "about.txt"), "my about");
  EXPECT_EQ(readFile(cwd / "abbr.txt"), "my abbr");
  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
  EXPECT_TRUE(db.sound());
  EXPECT_EQ(db.aboutRecord(), "my about");
  EXPECT_EQ(db.abbreviationsRecord(), "my abbr");
  std::vector<std::string> left = qvtest::listFiles(temp.path());
  EXPECT_EQ(std::count(left.begin(), left.end(), "_about.txt"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "_abbr.txt"), 0);
}

TEST(CsvPipelineFiles, NoArgumentsConvertNoneCsvIntoNonePdb) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "none.csv", "w,d\r\n");
  auto r = qvtest::runCompiler({}, cwd.str(), temp.str());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(qvtest::listFiles(cwd.path()), (std::vector<std::string>{"none.csv", "none.pdb"}));
  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "none.pdb").string()));
  EXPECT_TRUE(db.sound());
  ASSERT_EQ(db.entries().size(), 1u);
  EXPECT_EQ(db.entries()[0].headword, "w");
}

// The settings header line belongs to CSV word lists only.
TEST(CsvPipelineFiles, TabWordListIsNotSearchedForSettings) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.tab", "w-ID=[Hdr]-LARGEFONT=[1]-ABOUT=[a]\td\r\n");
  auto r = qvtest::runCompiler({"--source_format=tab", "--infile=list.tab", "--outfile=x.pdb"},
                               cwd.str(), temp.str());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
  EXPECT_EQ(db.container().name, "none");
  EXPECT_EQ(db.header().largeFont, 0u);
  EXPECT_EQ(db.header().aboutRecord, 0u);
}

}  // namespace

namespace {

// A failed build removes the files its header line wrote, and a later build
// in the same working folder takes none that it did not write itself.
TEST(CsvPipelineFiles, HeaderLineFilesOfAnotherRunNeverBecomeRecords) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "broken.csv", kHeader + "w,d\r\nab\"c,d\r\n");
  auto failed =
      qvtest::runCompiler({"--infile=broken.csv", "--outfile=x.pdb"}, cwd.str(), temp.str());
  ASSERT_EQ(failed.exitCode, 1) << failed.out;
  EXPECT_FALSE(qvtest::fs::exists(temp / "_about.txt"));
  EXPECT_FALSE(qvtest::fs::exists(temp / "_abbr.txt"));

  // Files that stand there all the same, as an older compiler left them.
  writeFile(temp / "_about.txt", "stale about\0"s);
  writeFile(temp / "_abbr.txt", "stale abbr\0"s);
  writeFile(cwd / "list.csv", "w,d\r\n");
  writeFile(cwd / "list.tab", "w\td\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--infile=list.csv", "--outfile=x.pdb"},
        std::vector<std::string>{"--source_format=tab", "--infile=list.tab", "--outfile=x.pdb"}}) {
    auto r = qvtest::runCompiler(args, cwd.str(), temp.str());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    qv::DatabaseReader db;
    ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
    EXPECT_TRUE(db.sound());
    EXPECT_EQ(db.header().aboutRecord, 0u) << args[0];
    EXPECT_EQ(db.header().abbreviationsRecord, 0u) << args[0];
  }
  // Not written by these runs, so not theirs to remove either.
  EXPECT_EQ(readFile(temp / "_about.txt"), "stale about\0"s);
}

}  // namespace
