// The TAB pipeline end to end: the compiler builds a database from a
// tab-separated word list, and the reader reads every entry back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "build_fixture.h"
#include "code_page_words.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using qvtest::banner;
using qvtest::listFiles;
using qvtest::readFile;
using qvtest::runCompiler;
using qvtest::writeFile;

using Entries = std::vector<std::pair<std::string, std::string>>;

// The progress lines that close the output of a successful build, after the itemsCount line.
const std::string kBuilderTail =
    "Creating word table...\nPreparing data...\nCompressing data...\nWriting file...\n";

// Within 26 bytes the step of 7 passes through every letter once, as 7 and 26 share no factor, and
// i / 26 shifts each further row by one letter. So text(3) is "aho" and byte 26 is 'b', not 'a'
// again. A cut at the wrong byte therefore shows, and no tab or line end gets into the field.
std::string text(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

class TabPipeline : public ::testing::Test {
 protected:
  // The exit code is left to the caller, since tests of failing builds use this too. The list and
  // the database lie in cwd_ and the working files in temp_, which is why the two folders can be
  // checked apart.
  qvtest::RunResult compile(const std::string& wordList, std::vector<std::string> options = {}) {
    writeFile(cwd_ / "list.tab", wordList);
    std::vector<std::string> args = {"--source_format=tab", "--infile=list.tab", "--id=X",
                                     "--outfile=x.pdb"};
    args.insert(args.end(), options.begin(), options.end());
    return runCompiler(args, cwd_.str(), temp_.str());
  }

  // The database's entries; fails the test when the reader finds a fault.
  Entries readBack() {
    qv::DatabaseReader reader;
    EXPECT_TRUE(reader.open((cwd_ / "x.pdb").string()));
    // A fault fails the test but does not stop it, so the entries that were read are still
    // returned for comparison.
    for (const qv::DbFault& f : reader.faults()) ADD_FAILURE() << f.text();
    Entries entries;
    for (const qv::DbEntry& e : reader.entries()) entries.emplace_back(e.headword, e.definition);
    return entries;
  }

  // No working copy may stay behind in the working folder.
  void expectNoCopyLeft() {
    // rfind with position 0 matches only names that begin with this prefix; other files in the
    // folder are not looked at.
    for (const std::string& name : listFiles(temp_.path()))
      EXPECT_NE(name.rfind("csv_cut_out", 0), 0u) << name << " was left in the working folder";
  }

  qvtest::TempDir cwd_;
  qvtest::TempDir temp_;
};

struct PipelineCase {
  const char* name;
  std::vector<std::string> options;
  std::string wordList;
  Entries expected;  // definitions as stored: a line break is a space and a LF
};

void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

std::vector<PipelineCase> pipelineCases() {
  // 26 letters and 4 digits make 30 bytes, 5 over the limit for a headword. The entry keeps the
  // first 25, up to the letter y, and the whole word is put before the definition, followed by two
  // line breaks.
  const std::string h30 = "abcdefghijklmnopqrstuvwxyz0123";
  // One byte more than a definition may hold, so the entry is split into "w (1)" with 8000 bytes
  // and "w (2)" with the single byte left.
  const std::string d8001 = text(8001);
  using namespace qvtest::words;
  // The homograph case expects bank, Bank, bank with river, money, seat: letter case does not
  // count in the order, and equal words stay as they stood in the list. The title line of 30
  // letters T has no tab and must vanish without taking the zebra line with it.
  return {
      {"SortsTheEntries",
       {},
       "banana\tyellow\r\nApple\tred\r\ncherry\tdark\r\n",
       {{"Apple", "red"}, {"banana", "yellow"}, {"cherry", "dark"}}},
      {"HomographsKeepTheirOrder",
       {},
       "bank\triver\r\nalpha\tfirst\r\nBank\tmoney\r\nbank\tseat\r\n",
       {{"alpha", "first"}, {"bank", "river"}, {"Bank", "money"}, {"bank", "seat"}}},
      {"TitleLineWithoutTabLosesNoEntry",
       {},
       std::string(30, 'T') + "\r\nzebra\tstriped\r\napple\tfruit\r\n",
       {{"apple", "fruit"}, {"zebra", "striped"}}},
      {"CrCrLfLineEnds",
       {},
       "b\ttwo\r\r\na\tone\r\r\nc\tthree\r\r\n",
       {{"a", "one"}, {"b", "two"}, {"c", "three"}}},
      {"EmptyLinesBetweenEntries",
       {},
       "b\ttwo\n\n\na\tone\n\nc\tthree\n",
       {{"a", "one"}, {"b", "two"}, {"c", "three"}}},
      {"LastLineWithoutLineEnd", {}, "b\ttwo\r\na\tone", {{"a", "one"}, {"b", "two"}}},
      {"LongHeadwordMovesIntoDefinition",
       {},
       h30 + "\tdefinition\r\n",
       {{h30.substr(0, 25), h30 + " \n \ndefinition"}}},
      {"LongDefinitionInParts",
       {},
       "x\tafter\r\nw\t" + d8001 + "\r\n",
       {{"w (1)", d8001.substr(0, 8000)}, {"w (2)", d8001.substr(8000)}, {"x", "after"}}},
      {"FrenchCollation",
       {"--source_language=French"},
       "zebre\tz\r\n" + kEte + "\tsummer\r\netre\tbe\r\n" + kEtat + "\tstate\r\n",
       {{kEtat, "state"}, {kEte, "summer"}, {"etre", "be"}, {"zebre", "z"}}},
      {"RussianCollation",
       {"--source_language=Russian"},
       kYabloko + "\tapple\r\n" + kArbuz + "\twatermelon\r\n" + kBanan + "\tbanana\r\n",
       {{kArbuz, "watermelon"}, {kBanan, "banana"}, {kYabloko, "apple"}}},
  };
}

class TabPipelineCases : public TabPipeline, public ::testing::WithParamInterface<PipelineCase> {};

TEST_P(TabPipelineCases, BuildsTheSortedEntries) {
  const PipelineCase& c = GetParam();
  const qvtest::RunResult r = compile(c.wordList, c.options);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.rfind(banner() + "Analyzing...\nSorting...\n", 0), 0u) << r.out;
  // The count is that of the entries stored, not of the lines read. LongDefinitionInParts has two
  // lines but expects 3, and the title line of another case is not counted.
  const std::string tail =
      "itemsCount = " + std::to_string(c.expected.size()) + "\n" + kBuilderTail;
  // The size is compared first because the subtraction is unsigned: with an output shorter than
  // the tail it would wrap, and compare would throw for a position past the end.
  EXPECT_TRUE(r.out.size() >= tail.size() &&
              r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
      << r.out;

  EXPECT_EQ(readBack(), c.expected);
  EXPECT_TRUE(readFile(cwd_ / "list.tab") == c.wordList) << "the word list was changed";
  expectNoCopyLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, TabPipelineCases, ::testing::ValuesIn(pipelineCases()),
                         qvtest::CaseName());

TEST_F(TabPipeline, ShuffledListComesOutInStableOrder) {
  const unsigned seed = qvtest::testSeed();
  // Every failure below then names the seed, from which the same list can be generated again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<qvtest::Entry> entries = qvtest::generateEntries(20000, seed);
  // Numbered definitions tell homographs apart.
  for (size_t i = 0; i < entries.size(); ++i) entries[i].definition += " " + std::to_string(i);
  // The numbers are already part of the definitions here, so they tell equal headwords apart but
  // do not give their order. Of "x 5" and "x 9" the one that comes first after the shuffle must
  // come first in the database.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(seed));
  std::string wordList;
  // The list is written out before the sort below reorders entries in place; otherwise the
  // compiler would be given a list that is already sorted.
  for (const auto& e : entries) wordList += e.headword + "\t" + e.definition + "\r\n";

  // Only A to Z are folded, by adding 32: 'A' is 65 and becomes 97, 'a'. Other bytes keep their
  // value.
  auto fold = [](std::string s) {
    for (char& ch : s)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return s;
  };
  // The sort must be a stable one, as headwords that differ only in case compare equal and have to
  // keep the order of the list.
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return fold(a.headword) < fold(b.headword);
  });
  Entries expected;
  for (const auto& e : entries) expected.emplace_back(e.headword, e.definition);

  const qvtest::RunResult r = compile(wordList);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const Entries got = readBack();
  ASSERT_EQ(got.size(), expected.size());
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing all 20000 entries.
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(readFile(cwd_ / "list.tab") == wordList);
  expectNoCopyLeft();
}

TEST_F(TabPipeline, LongEntryUnderCutLongZeroIsReportedWithItsLine) {
  const std::string wordList = "a\tone\r\nb\ttwo\r\nc\t" + text(8001) + "\r\n";
  const qvtest::RunResult r = compile(wordList, {"--cutlong=0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, banner() + "Analyzing...\n" +
                       "qvmakerc error: word definition length is more than 8000 bytes, line 3\n");
  EXPECT_FALSE(qvtest::fs::exists(cwd_ / "x.pdb"));
  EXPECT_TRUE(readFile(cwd_ / "list.tab") == wordList);
  expectNoCopyLeft();
}

TEST_F(TabPipeline, MissingWordListIsReportedByTheSort) {
  // The compiler is run directly because compile() would first write a list.
  const qvtest::RunResult r = runCompiler(
      {"--source_format=tab", "--infile=missing.tab", "--outfile=x.pdb"}, cwd_.str(), temp_.str());
  EXPECT_EQ(r.exitCode, 1);
  // "Sorting..." comes before the report, so the analysis lets a missing list pass. This report
  // has no line end.
  EXPECT_EQ(r.out,
            banner() + "Analyzing...\nSorting...\nqvmakerc error: could not open file missing.tab");
  EXPECT_FALSE(qvtest::fs::exists(cwd_ / "x.pdb"));
  // The failed open must not have created the list it was looking for.
  EXPECT_FALSE(qvtest::fs::exists(cwd_ / "missing.tab"));
}

}  // namespace
