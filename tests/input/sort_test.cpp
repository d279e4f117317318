#include "input/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/locale_services.h"
#include "code_page_words.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

std::vector<std::string> g_reports;
void recordReport(const char* message) { g_reports.emplace_back(message); }

int sign(int v) { return (v > 0) - (v < 0); }

// Working-file text from lines, each ended with CR LF.
std::string lines(const std::vector<std::string>& list) {
  std::string s;
  for (const std::string& l : list) s += l + "\r\n";
  return s;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << pos;
    if (end == std::string::npos) break;
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::resetEngineState();
    g_reports.clear();
    qv::setFatalSink(&recordReport);
    path_ = (dir_ / "work.txt").string();
  }
  void TearDown() override { qv::resetEngineState(); }

  std::string sort(const std::string& input, const char* language = "") {
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, language));
    writeFile(path_, input);
    EXPECT_TRUE(qv::sortWorkingFile(path_));
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
    return readFile(path_);
  }

  qvtest::TempDir dir_;
  std::string path_;
};

struct SortCase {
  const char* name;
  const char* language;  // "" for the C state
  std::string input;
  std::string expected;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

std::vector<SortCase> sortCases() {
  using namespace qvtest::words;
  return {
      {"CaseIsIgnored", "", lines({"banana\t1", "Apple\t2", "cherry\t3"}),
       lines({"Apple\t2", "banana\t1", "cherry\t3"})},
      {"SpaceBeforeLetters", "", lines({"applesauce\tx", "apple pie\ty", "apple\tz"}),
       lines({"apple\tz", "apple pie\ty", "applesauce\tx"})},
      {"PartLabelsInPartOrder", "",
       lines({"w(11)\tk", "w (2)\tb", "wa\tz", "w(10)\tj", "w (9)\ti", "w (1)\ta"}),
       lines({"w (1)\ta", "w (2)\tb", "w (9)\ti", "w(10)\tj", "w(11)\tk", "wa\tz"})},
      {"HighByteAfterAsciiLettersInCState", "",
       lines({kEte + "\ts", "zebra\tz", "Zoo\tz", "etre\tb"}),
       lines({"etre\tb", "zebra\tz", "Zoo\tz", kEte + "\ts"})},
      {"FrenchPlacesAccentedLetters", "French",
       lines({"zebre\tz", kEte + "\ts", "fable\tf", kEtat + "\tn", "etre\tb"}),
       lines({kEtat + "\tn", kEte + "\ts", "etre\tb", "fable\tf", "zebre\tz"})},
      {"RussianInItsCodePage", "Russian", lines({kYabloko + "\t1", kArbuz + "\t2", kBanan + "\t3"}),
       lines({kArbuz + "\t2", kBanan + "\t3", kYabloko + "\t1"})},
      // The loader trims these spaces, so they take no part in the order.
      {"LeadingSpacesDoNotDecide", "", lines({" zebra\tz", "apple\ta", "zoo\to"}),
       lines({"apple\ta", " zebra\tz", "zoo\to"})},
      {"SpacesBeforeTheTabDoNotDecide", "", lines({"a  \tx", "a\ty", "  a\tz"}),
       lines({"a  \tx", "a\ty", "  a\tz"})},
      {"OtherSpacesStillDecide", "", lines({"a b\tx", "a\ty", "ab\tz"}),
       lines({"a\ty", "a b\tx", "ab\tz"})},
      // The loader makes each backslash-n a space and a LF before it trims:
      // the order is that of those bytes, so that the prefix index finds each
      // first character in one run.
      {"LineBreakEscapesDecideAsStored", "",
       lines({"x!\t1", "x z\t2", "x\\ny\t3", "\\Zed\t4", " \\nb\t5", "\\abc\t6", "\\\\n\t7"}),
       lines({" \\nb\t5", "\\\\n\t7", "\\abc\t6", "\\Zed\t4", "x\\ny\t3", "x z\t2", "x!\t1"})},
      {"LineBreakEscapesDecideAsStoredInALanguage", "French",
       lines({"\\abc\t1", "b\t2", "\\nb\t3"}), lines({"\\nb\t3", "\\abc\t1", "b\t2"})},
      {"HomographsKeepTheAuthorsOrder", "",
       lines({"bank\triver", "Bank\tmoney", "alpha\tx", "BANK\tturn", "bank\tseat"}),
       lines({"alpha\tx", "bank\triver", "Bank\tmoney", "BANK\tturn", "bank\tseat"})},
      {"HomographsKeepTheAuthorsOrderInALanguage", "French",
       lines({"bank\triver", "Bank\tmoney", "alpha\tx", "BANK\tturn", "bank\tseat"}),
       lines({"alpha\tx", "bank\triver", "Bank\tmoney", "BANK\tturn", "bank\tseat"})},
      {"DefinitionsNeverDecide", "", lines({"a\tz", "a\ta", "A\tm"}),
       lines({"a\tz", "a\ta", "A\tm"})},
      {"EmptyHeadwordFirst", "", lines({"a\ty", "\tx"}), lines({"\tx", "a\ty"})},
      {"LinesWithoutTabAfterEntriesAndEmptyLinesLast", "",
       lines({"title", "", "b\t1", "", "note", "a\t2"}),
       lines({"a\t2", "b\t1", "title", "note", "", ""})},
      {"EmptyFile", "", "", ""},
      {"OneLine", "", lines({"only\tline"}), lines({"only\tline"})},
      {"LfAndLoneCrLineEnds", "", "c\t1\nb\t2\ra\t3\r\n", lines({"a\t3", "b\t2", "c\t1"})},
      {"LastLineWithoutLineEnd", "", "b\t1\r\na\t2", lines({"a\t2", "b\t1"})},
  };
}

class SortCases : public SortTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortCases, WritesTheLinesInHeadwordOrder) {
  const SortCase& c = GetParam();
  EXPECT_EQ(sort(c.input, c.language), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortCases, ::testing::ValuesIn(sortCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SortTest, LanguageStaysSelectedForTheRestOfTheRun) {
  sort(lines({"b\t1", "a\t2"}), "Russian");
  EXPECT_FALSE(qv::g_sourceLanguage.isCState());
  EXPECT_EQ(qv::g_sourceLanguage.codePage(), "windows-1251");
  // A later sort without a language keeps it.
  sort(lines({"b\t1", "a\t2"}));
  EXPECT_EQ(qv::g_sourceLanguage.codePage(), "windows-1251");
}

// A misspelt language must never give a list in byte order.
TEST_F(SortTest, UnknownLanguageIsReportedAndTheFileStays) {
  for (const char* name : {"Klingon", "fr", "Frnech"}) {
    g_reports.clear();
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, name));
    writeFile(path_, lines({"b\t1", "a\t2"}));
    EXPECT_FALSE(qv::sortWorkingFile(path_));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "unknown source language '" + std::string(name) +
                                "'\nuse '--help source_language' for the list of source "
                                "languages\n");
    EXPECT_EQ(readFile(path_), lines({"b\t1", "a\t2"}));
    EXPECT_FALSE(qv::checkSourceLanguage());
  }
  EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, "french"));
  EXPECT_TRUE(qv::checkSourceLanguage());
}

TEST_F(SortTest, MissingFileIsReported) {
  EXPECT_FALSE(qv::sortWorkingFile((dir_ / "missing.txt").string()));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "could not open file " + (dir_ / "missing.txt").string());
  EXPECT_TRUE(qvtest::listFiles(dir_.path()).empty());
}

TEST_F(SortTest, FolderIsReportedAsAFileThatCannotBeOpened) {
  qvtest::fs::create_directory(dir_ / "folder.tab");
  EXPECT_FALSE(qv::sortWorkingFile((dir_ / "folder.tab").string()));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "could not open file " + (dir_ / "folder.tab").string());
  EXPECT_TRUE(qvtest::fs::is_empty(dir_ / "folder.tab"));
}

// The file is rewritten in place, never through a link put in its place.
TEST_F(SortTest, LinkAtThePathIsNotWrittenThrough) {
  qvtest::TempDir elsewhere;
  const std::string target = (elsewhere / "target.txt").string();
  qvtest::writeFile(target, "b\t1\r\na\t2\r\n");
  qvtest::fs::create_symlink(target, dir_ / "link.txt");
  EXPECT_FALSE(qv::sortWorkingFile((dir_ / "link.txt").string()));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "could not open file " + (dir_ / "link.txt").string());
  EXPECT_EQ(qvtest::readFile(target), "b\t1\r\na\t2\r\n");
}

struct CompareCase {
  const char* a;
  const char* b;
  int expected;
};

TEST(CompareHeadwords, OnlyHeadwordsDecideAndLinesWithoutTabGoLast) {
  qv::g_sourceLanguage.reset();
  const CompareCase cases[] = {
      {"apple\tz", "APPLE\ta", 0},
      {"Apple\t", "banana\t", -1},
      {"apple pie\t", "applesauce\t", -1},
      {"b\tx", "a", -1},
      {"a", "", -1},
      {"", "", 0},
      {"title", "note", 0},
      {"\t", "a\t", -1},
      {"zebra\t", "\xE9t\xE9\t", -1},
      {"\\nz\t", "\\abc\t", -1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(sign(qv::compareHeadwords(c.a, c.b)), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ(sign(qv::compareHeadwords(c.b, c.a)), -c.expected) << c.b << " | " << c.a;
  }
}

// The sort orders on keys; compareHeadwords on the collation itself. Over
// random lines both must agree, and equal headwords keep their input order.
class RandomSort : public SortTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RandomSort, AgreesWithCompareHeadwordsAndIsStable) {
  const char* language = GetParam();
  const unsigned seed = qvtest::testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Few letters, so that equal headwords (in any case) are common, line-break
  // escapes (backslash, n) among them, and stems
  // around the 8- and 16-byte steps in which the sort compares keys.
  const std::string alphabet = "aAbB -'\\n\xE9\xC9\xE0\xFF";
  const std::string stems[] = {"",
                               "",
                               "abcdefg",
                               "ABCdefgh",
                               "abcdefghijklmnop",
                               "abcdefghijklmnopqrstuvwx",
                               "abcdefghIJKLMNOPqrstuvwxyz"};
  // Enough lines that the items are also sorted on threads, in shares by
  // their keys' first bytes, some of them large and some small.
  std::vector<std::string> input;
  for (int i = 0; i < 70000; ++i) {
    const int kind = static_cast<int>(rng() % 40);
    if (kind == 0) {
      input.push_back("");
      continue;
    }
    std::string headword = stems[rng() % std::size(stems)];
    const size_t n = rng() % 5;
    for (size_t k = 0; k < n; ++k) headword += alphabet[rng() % alphabet.size()];
    input.push_back(kind == 1 ? "no tab " + headword : headword + "\t" + std::to_string(i));
  }
  // Keys are made on several threads; one thread must give the same bytes.
  qv::g_settings.jobs = 7;
  const std::string threaded = sort(lines(input), language);
  qv::g_settings.jobs = 1;
  // Compared whole: a diff of two long texts would take far too long to make.
  ASSERT_TRUE(threaded == sort(lines(input), language)) << "the order depends on the threads";
  const std::vector<std::string> output = splitLines(threaded);

  std::vector<std::string> a = input, b = output;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ASSERT_TRUE(a == b) << "lines lost or changed";

  // The definition is the input position; TAB-less lines carry theirs implicitly.
  auto position = [&](const std::string& l) -> long {
    const size_t tab = l.find('\t');
    return tab == std::string::npos ? -1 : std::stol(l.substr(tab + 1));
  };
  for (size_t i = 1; i < output.size(); ++i) {
    const int c = qv::compareHeadwords(output[i - 1].c_str(), output[i].c_str());
    ASSERT_LE(c, 0) << "out of order at line " << i << ": " << output[i - 1] << " | " << output[i];
    if (c == 0 && position(output[i]) >= 0) {
      ASSERT_LT(position(output[i - 1]), position(output[i])) << "unstable at line " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, RandomSort, ::testing::Values("", "French", "Russian"),
                         [](const auto& param) {
                           return std::string(*param.param ? param.param : "CState");
                         });

}  // namespace

namespace {

TEST_F(SortTest, UnicodeHeadwordsAreDecodedAsUtf8ForTheLanguagesCollation) {
  // French order, accents second: eat, éclair, École, edge. Read as
  // Windows-1252, "é" would be two letters "Ã©" and go under a.
  const std::string list = lines({"edge\t4",
                                  "\xC3\xA9"
                                  "clair\t2",
                                  "eat\t1",
                                  "\xC3\x89"
                                  "cole\t3",
                                  "azur\t0"});
  const std::vector<std::string> french = {"azur\t0", "eat\t1",
                                           "\xC3\xA9"
                                           "clair\t2",
                                           "\xC3\x89"
                                           "cole\t3",
                                           "edge\t4"};
  qv::g_settings.unicode = 1;
  EXPECT_EQ(splitLines(sort(list, "French")), french);
  EXPECT_EQ(qv::g_sourceLanguage.codePage(), "UTF-8");
  // The prefix fold changes only ASCII; the bytes of a multi-byte character
  // stay (read as Windows-1252, the lead byte 0xC3 would fold to 0xE3).
  EXPECT_EQ(qv::g_sourceLanguage.lowerByte('E'), 'e');
  EXPECT_EQ(qv::g_sourceLanguage.lowerByte(0xC3), 0xC3);
  EXPECT_EQ(qv::g_sourceLanguage.lowerByte(0x89), 0x89);
  qv::resetEngineState();
  qv::setFatalSink(&recordReport);
  // A code-page dictionary reads the same bytes as Windows-1252.
  EXPECT_NE(splitLines(sort(list, "French")), french);
  EXPECT_EQ(qv::g_sourceLanguage.lowerByte(0xC3), 0xE3);
}

}  // namespace
