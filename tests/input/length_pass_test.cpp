/*
 * Runs qv::checkEntryLengths on small generated word lists and compares the return value, the path
 * it hands back, the reports and the files left on disk with what is expected. The fixture's run()
 * writes an input, sets the source format and the cut option, calls the pass and keeps the
 * resulting path in path_, which the tests then read together with copyName() and g_reports. Two
 * tables drive most inputs through both sources, one for cutting and one for strict checking.
 * Separate tests take failures, byte-order marks, zero bytes and the exact place of a cut. Tests
 * that run the pass several times must clear the reports or remove the earlier copy where they
 * look at them again.
 */
#include "input/length_pass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "reader/word_list_export.h"  // the two share the limits, so both go in one file
#include "test_support.h"

namespace {

using qvtest::listFiles;
using qvtest::readFile;
using qvtest::writeFile;

// Global because the sink is a plain function and can't capture the fixture. SetUp empties it, and
// tests that loop empty it again before they count reports.
std::vector<std::string> g_reports;
void recordReport(const char* message) { g_reports.emplace_back(message); }

// n bytes of letters whose pattern shifts with the position, so a part that
// starts or ends one byte off does not match.
std::string text(size_t n, int seed = 0) {
  // 7 and 26 share no factor, so 26 bytes in a row starting at a multiple of 26 hold each letter
  // once, and i / 26 moves the next row on by one. With seed 0, byte 0 is 'a', byte 1 is 'h' and
  // byte 26 is 'b', not 'a' again.
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26 + seed) % 26);
  return s;
}

// The form the pass is expected to write: one TAB between the two fields and CR LF at the end,
// whatever line end the input had.
std::string line(const std::string& headword, const std::string& definition) {
  return headword + "\t" + definition + "\r\n";
}

enum class Source { TabList, CsvWorkingFile };

// Ends the names of the parameterized tests, so it has to stay letters and digits. EmptyInput
// becomes EmptyInputTab and EmptyInputCsv.
std::string sourceName(Source s) { return s == Source::TabList ? "Tab" : "Csv"; }

class LengthPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TEMP only for the defaults: the test's own folders come from TEMP too.
    const char* saved = std::getenv("TEMP");
    // Copied before setenv, because the pointer from getenv may no longer hold the old value once
    // the variable changes.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TEMP", work_.str().c_str(), 1);
    qv::resetEngineState();
    // The result is kept and asserted only after TEMP is put back. A failed assertion returns from
    // SetUp at once and would otherwise leave TEMP changed for the tests that follow.
    const bool defaults = qv::setDefaultSettings();
    if (saved != nullptr)
      ::setenv("TEMP", before.c_str(), 1);
    else
      ::unsetenv("TEMP");
    ASSERT_TRUE(defaults);
    g_reports.clear();
    qv::setFatalSink(&recordReport);
  }
  void TearDown() override { qv::resetEngineState(); }

  // Writes the input where its source keeps it (a TAB word list outside the
  // working folder, a converted working file inside it) and runs the pass.
  int run(Source source, const std::string& input, int cutLong) {
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method
    // returns int. The unicode setting isn't touched here, so a test that needs it sets it before
    // the call.
    EXPECT_TRUE(
        qv::setText(qv::g_settings.sourceFormat, source == Source::TabList ? ".tab" : ".csv"));
    qv::g_settings.cutLong = cutLong;
    input_ =
        source == Source::TabList ? (lists_ / "list.tab").string() : (work_ / "csv_out1").string();
    writeFile(input_, input);
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, input_.c_str()));
    // The pass takes the path by reference and may change it. A separate copy goes in, so input_
    // still names the file that was written when the test looks for it afterwards.
    path_ = input_;
    return qv::checkEntryLengths(path_);
  }

  // The one cut copy in the working folder, "" when there is none.
  std::string copyName() const {
    // The converted input csv_out1 lies in the same folder but doesn't begin with csv_cut_out, so
    // it isn't taken for a copy. Two matches fail the test, which is why loops remove the copy of
    // one turn before the next.
    std::string found;
    for (const std::string& name : listFiles(work_.path()))
      if (name.rfind("csv_cut_out", 0) == 0) {
        EXPECT_TRUE(found.empty()) << "two copies: " << found << ", " << name;
        found = name;
      }
    return found;
  }

  qvtest::TempDir work_;
  // Kept apart from work_, so that with a TAB word list whatever turns up in work_ was put there
  // by the pass.
  qvtest::TempDir lists_;
  std::string input_;
  std::string path_;
};

// --- cut mode: one table, run for both sources ---

struct CutCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Without this, googletest would show the raw bytes of the struct as the parameter of a failed
// test.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

constexpr size_t kReadBlock = 1 << 20;

std::vector<CutCase> cutCases() {
  const std::string h25(25, 'w');
  const std::string h26 = text(26, 3);
  const std::string h30 = text(30, 5);
  const std::string d8001 = text(8001);
  // Gives parts of 8000, 8000 and 4000 bytes, while the 8001 bytes above give 8000 and 1.
  const std::string d20000 = text(20000);
  const std::string d80001 = text(80001);
  const std::string d9000 = text(9000);
  const std::string next = line("next", "entry");

  // Ten full parts and an eleventh of one byte: the last substr starts at 80000 and stops at the
  // end of the string. The labels are written out by hand, with a space before a single digit, so
  // each is four bytes wide and (10) sorts after (9).
  std::string parts11;
  const char* labels[] = {" (1)", " (2)", " (3)", " (4)", " (5)", " (6)",
                          " (7)", " (8)", " (9)", "(10)", "(11)"};
  for (int k = 0; k < 11; ++k)
    parts11 += line(std::string("w") + labels[k], d80001.substr(k * 8000, 8000));

  // The 30-byte headword moves into its definition: 30 + 4 + 9000 bytes.
  const std::string moved = h30 + "\\n\\n" + d9000;
  // 99 parts of 8000 bytes, the most that two-digit labels allow. The last part starts at 98 *
  // 8000 = 784000 and is full.
  const std::string d792000 = text(792000);
  std::string parts99;
  for (int k = 1; k <= 99; ++k) {
    const std::string label =
        k < 10 ? " (" + std::to_string(k) + ")" : "(" + std::to_string(k) + ")";
    parts99 += line("w" + label, d792000.substr((k - 1) * 8000, 8000));
  }

  // A headword of up to 25 bytes stays whole before its label, which makes 29 bytes. A longer one
  // is cut to 21, so that 21 + 4 is 25 again, and its full text goes in front of the definition.
  // In MovedHeadwordPushesDefinitionOverLimit neither field is split for its own definition: 7970
  // bytes would fit, but 30 + 4 + 7970 = 8004 gives parts of 8000 and 4. Lines without a TAB pass
  // at any length, and empty input still gives a copy, an empty one.
  return {
      {"Headword25Passes", line(h25, "d") + next, line(h25, "d") + next},
      {"Headword26MovesIntoDefinition", line(h26, "def") + next,
       line(h26.substr(0, 25), h26 + "\\n\\ndef") + next},
      {"EmptyHeadwordAndDefinitionPass", line("", "") + next, line("", "") + next},
      {"Definition8000Passes", line("w", text(8000)) + next, line("w", text(8000)) + next},
      {"Definition8001GivesTwoParts", line("w", d8001) + next,
       line("w (1)", d8001.substr(0, 8000)) + line("w (2)", d8001.substr(8000)) + next},
      {"Definition20000GivesThreeParts", line("w", d20000),
       line("w (1)", d20000.substr(0, 8000)) + line("w (2)", d20000.substr(8000, 8000)) +
           line("w (3)", d20000.substr(16000))},
      {"Definition80001GivesElevenParts", line("w", d80001) + next, parts11 + next},
      {"Headword25KeepsAllBytesBeforeItsLabel", line(h25, d8001),
       line(h25 + " (1)", d8001.substr(0, 8000)) + line(h25 + " (2)", d8001.substr(8000))},
      {"LongHeadwordAndDefinition", line(h30, d9000) + next,
       line(h30.substr(0, 21) + " (1)", moved.substr(0, 8000)) +
           line(h30.substr(0, 21) + " (2)", moved.substr(8000)) + next},
      {"MovedHeadwordPushesDefinitionOverLimit", line(h30, text(7970)),
       line(h30.substr(0, 21) + " (1)", (h30 + "\\n\\n" + text(7970)).substr(0, 8000)) +
           line(h30.substr(0, 21) + " (2)", (h30 + "\\n\\n" + text(7970)).substr(8000))},
      {"NinetyNineParts", line("w", d792000), parts99},
      {"LastLineWithoutLineEnd", next + "last\tentry", next + line("last", "entry")},
      {"LfAndLoneCrEndLines", "a\tb\nc\td\re\tf\r\n",
       line("a", "b") + line("c", "d") + line("e", "f")},
      {"CrCrLfGivesEmptyLines", "a\tb\r\r\nc\td\r\r\n",
       line("a", "b") + "\r\n" + line("c", "d") + "\r\n"},
      {"TitleLineWithoutTabStaysApart", std::string(30, 'T') + "\r\n" + line("apple", "fruit"),
       std::string(30, 'T') + "\r\n" + line("apple", "fruit")},
      {"LongLastLineWithoutTabOrLineEnd", next + std::string(40, 'x'),
       next + std::string(40, 'x') + "\r\n"},
      {"EmptyInput", "", ""},
      // The pass reads 1 MiB blocks: a line end split across two of them.
      {"CrLfAcrossReadBlocks", std::string(kReadBlock - 1, 'T') + "\r\n" + line("x", "y"),
       std::string(kReadBlock - 1, 'T') + "\r\n" + line("x", "y")},
      {"LoneCrAtEndOfReadBlock", std::string(kReadBlock - 1, 'T') + "\rx\ty\r\n",
       std::string(kReadBlock - 1, 'T') + "\r\n" + line("x", "y")},
  };
}

class CutMode : public LengthPassTest,
                public ::testing::WithParamInterface<std::tuple<CutCase, Source>> {};

TEST_P(CutMode, WritesTheCutCopy) {
  const auto& [c, source] = GetParam();
  // Fatal, because the checks below read the copy and make no sense when the pass has failed.
  ASSERT_EQ(run(source, c.input, 1), 1);
  // The streamed part runs only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(g_reports.empty()) << g_reports.front();

  const std::string copy = copyName();
  ASSERT_FALSE(copy.empty());
  // The new path must arrive in two places, the argument and g_settings.inputPath.
  EXPECT_EQ(path_, (work_ / copy).string());
  EXPECT_STREQ(qv::g_settings.inputPath, path_.c_str());
  const std::string out = readFile(path_);
  // The sizes are compared by value, which shows how far off the copy is. The texts are compared
  // with == so that a failure doesn't print up to a megabyte of letters.
  EXPECT_EQ(out.size(), c.expected.size());
  EXPECT_TRUE(out == c.expected) << "copy differs from the expected entries";

  // The author's list belongs to the author and must stay byte for byte. The converted file
  // belongs to the program and goes once the copy has taken its place.
  if (source == Source::TabList)
    EXPECT_EQ(readFile(input_), c.input) << "the TAB word list was changed";
  else
    EXPECT_FALSE(qvtest::fs::exists(input_)) << "the converted working file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, CutMode,
                         ::testing::Combine(::testing::ValuesIn(cutCases()),
                                            ::testing::Values(Source::TabList,
                                                              Source::CsvWorkingFile)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  sourceName(std::get<1>(param.param));
                         });

// --- --cutlong=0: the first entry over a limit is reported with its line ---

struct StrictCase {
  const char* name;
  std::string input;
  // The whole message, with the line number and the line feed at its end.
  std::string report;  // empty when the list passes
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

// Lines are counted from 1, and a title line counts although no limit is held against it: in
// TitleLineIsCountedAsALine the title is 1, the good entry 2 and the long headword 3. When both
// fields of an entry are too long, the headword is the one reported.
std::vector<StrictCase> strictCases() {
  const std::string ok = line("apple", "fruit");
  const std::string title = std::string(30, 'T') + "\r\n";
  const std::string headMessage = "word length is more than 25 bytes, line ";
  const std::string defMessage = "word definition length is more than 8000 bytes, line ";
  return {
      {"Headword25Passes", ok + line(std::string(25, 'w'), "d"), ""},
      {"Headword26Fails", ok + line(std::string(26, 'w'), "d"), headMessage + "2\n"},
      {"Definition8000Passes", line("w", text(8000)) + ok, ""},
      {"Definition8001Fails", line("w", text(8001)) + ok, defMessage + "1\n"},
      {"FifthEntryNamesLineFive", ok + ok + ok + ok + line("w", text(9000)) + ok,
       defMessage + "5\n"},
      {"HeadwordReportedBeforeDefinition", line(std::string(26, 'w'), text(9000)),
       headMessage + "1\n"},
      {"TitleLineWithoutTabPasses", title + ok + ok, ""},
      {"TitleLineIsCountedAsALine", title + ok + line(std::string(26, 'w'), "d"),
       headMessage + "3\n"},
      {"LoneCrEndsALine", "a\tb\rc\td\r" + line(std::string(26, 'w'), "d"), headMessage + "3\n"},
      {"LastLineWithoutLineEnd", ok + "w\t" + text(8001), defMessage + "2\n"},
  };
}

class StrictMode : public LengthPassTest,
                   public ::testing::WithParamInterface<std::tuple<StrictCase, Source>> {};

TEST_P(StrictMode, ReportsTheFirstLongEntryOrPasses) {
  const auto& [c, source] = GetParam();
  const int result = run(source, c.input, 0);

  // An empty report stands for a list that passes. What is left on disk then depends on the
  // source, as it does after a failure.
  if (c.report.empty()) {
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
    if (source == Source::TabList) {
      // A TAB word list is always replaced by a copy with CR LF line ends.
      ASSERT_FALSE(copyName().empty());
      EXPECT_EQ(path_, (work_ / copyName()).string());
      EXPECT_STREQ(qv::g_settings.inputPath, path_.c_str());
      std::string expected = c.input;
      if (!expected.empty() && expected.back() != '\n') expected += "\r\n";
      EXPECT_TRUE(readFile(path_) == expected);
    } else {
      // The converted working file is used as it stands.
      EXPECT_EQ(path_, input_);
      EXPECT_EQ(copyName(), "");
      EXPECT_TRUE(readFile(input_) == c.input);
    }
  } else {
    EXPECT_EQ(result, 0);
    // Fatal, since the next check reads element 0. Exactly one report also shows that the pass
    // stops at the first long entry.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], c.report);
    EXPECT_EQ(copyName(), "") << "the copy was left behind";
    if (source == Source::TabList) {
      // After a failure the path still names the author's list, but for a converted file it is
      // emptied, because that file has been removed and must not be opened later.
      EXPECT_EQ(path_, input_);
      EXPECT_TRUE(readFile(input_) == c.input) << "the TAB word list was changed";
    } else {
      EXPECT_EQ(path_, "");
      EXPECT_FALSE(qvtest::fs::exists(input_)) << "the converted working file was left";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictMode,
                         ::testing::Combine(::testing::ValuesIn(strictCases()),
                                            ::testing::Values(Source::TabList,
                                                              Source::CsvWorkingFile)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  sourceName(std::get<1>(param.param));
                         });

// --- failures of the pass itself ---

TEST_F(LengthPassTest, DefinitionOfMoreThanNinetyNinePartsIsRefused) {
  for (Source source : {Source::TabList, Source::CsvWorkingFile}) {
    SCOPED_TRACE(sourceName(source));
    g_reports.clear();
    const std::string input = line("a", "b") + line("w", text(792001)) + line("c", "d");
    EXPECT_EQ(run(source, input, 1), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "word definition length is more than 792000 bytes, line 2\n");
    EXPECT_EQ(copyName(), "");
    if (source == Source::TabList) {
      EXPECT_TRUE(readFile(input_) == input);
    }
  }
}

TEST_F(LengthPassTest, MovedHeadwordCountsTowardsTheNinetyNineParts) {
  const std::string h30(30, 'h');
  // The 30-byte headword and the four bytes of the two escapes take 34 bytes. 791966 + 34 is
  // exactly 792000 and passes; with one byte more the sum is 792001 and the entry is refused,
  // though the definition alone would fit.
  EXPECT_EQ(run(Source::TabList, line(h30, text(792000 - 34)), 1), 1);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(run(Source::TabList, line(h30, text(792000 - 33)), 1), 0);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "word definition length is more than 792000 bytes, line 1\n");
}

TEST_F(LengthPassTest, MissingInputIsLeftToTheSort) {
  // Result 1 lets the run go on. With either setting of the cut option the path stays as it was,
  // nothing is reported and no empty copy appears in the working folder.
  for (int cutLong : {0, 1}) {
    qv::g_settings.cutLong = cutLong;
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceFormat, ".tab"));
    std::string path = (lists_ / "missing.tab").string();
    const std::string before = path;
    EXPECT_EQ(qv::checkEntryLengths(path), 1);
    EXPECT_EQ(path, before);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_TRUE(listFiles(work_.path()).empty());
  }
}

TEST_F(LengthPassTest, CopyThatCannotBeCreatedIsReportedWithTheFolder) {
  const std::string input = line("apple", "fruit");
  for (Source source : {Source::TabList, Source::CsvWorkingFile}) {
    SCOPED_TRACE(sourceName(source));
    g_reports.clear();
    const std::string missing = (work_ / "gone").string();
    // The input goes in before the folder is redirected.
    EXPECT_TRUE(
        qv::setText(qv::g_settings.sourceFormat, source == Source::TabList ? ".tab" : ".csv"));
    qv::g_settings.cutLong = 1;
    input_ =
        source == Source::TabList ? (lists_ / "list.tab").string() : (work_ / "csv_out1").string();
    writeFile(input_, input);
    // The folder doesn't exist, so creating the copy fails while the input, written to its own
    // place above, can still be read.
    EXPECT_TRUE(qv::setText(qv::g_settings.workFolder, missing.c_str()));
    path_ = input_;
    EXPECT_EQ(qv::checkEntryLengths(path_), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "could not create a working file in " + missing + " folder\n");
    if (source == Source::TabList) {
      EXPECT_EQ(path_, input_);
      EXPECT_TRUE(readFile(input_) == input);
    } else {
      EXPECT_EQ(path_, "");
    }
    // Puts the working folder back, so that the second source starts from the same settings as the
    // first.
    EXPECT_TRUE(qv::setText(qv::g_settings.workFolder, work_.str().c_str()));
  }
}

}  // namespace

// A folder named as the word list is no file to read: the sort reports it.
TEST_F(LengthPassTest, FolderInputIsLeftToTheSort) {
  EXPECT_TRUE(qv::setText(qv::g_settings.sourceFormat, ".tab"));
  std::string path = (lists_ / "folder.tab").string();
  // The name has the form of a word list, so only the kind of the entry on disk tells the pass
  // that there is nothing to read.
  qvtest::fs::create_directory(path);
  const std::string before = path;
  EXPECT_EQ(qv::checkEntryLengths(path), 1);
  EXPECT_EQ(path, before);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_TRUE(listFiles(work_.path()).empty());
}

// A UTF-8 byte-order mark begins the author's TAB word list, never a working
// file: the scanner has dropped one, and the zero bytes, from a CSV word list
// already.
struct BomCase {
  const char* name;
  Source source;
  int cutLong;
  std::string input;
  std::string copy;
};

TEST_F(LengthPassTest, ByteOrderMarkAndZeroBytesOfATabWordListAreLeftOut) {
  const std::string bom = "\xEF\xBB\xBF";
  // Only a mark at the very start of a TAB list is dropped. A second one, or one on a later line,
  // is text and stays. A file that holds nothing but the mark gives one empty line, unlike a file
  // of no bytes, whose copy is empty too.
  const BomCase cases[] = {
      {"TabCut", Source::TabList, 1, bom + line("b", "2") + line("a", "1"),
       line("b", "2") + line("a", "1")},
      {"TabStrict", Source::TabList, 0, bom + line("b", "2"), line("b", "2")},
      {"TabSecondMarkIsText", Source::TabList, 1, bom + bom + line("b", "2"), bom + line("b", "2")},
      {"TabMarkOnSecondLineIsText", Source::TabList, 1, line("a", "1") + bom + line("b", "2"),
       line("a", "1") + bom + line("b", "2")},
      {"TabMarkAlone", Source::TabList, 1, bom, "\r\n"},
      // The mark counts for no limit: 25 bytes after it pass.
      {"TabMarkBeforeLongestHeadword", Source::TabList, 0, bom + line(std::string(25, 'w'), "d"),
       line(std::string(25, 'w'), "d")},
      {"CsvWorkingFileKeepsIt", Source::CsvWorkingFile, 1, bom + line("b", "2"),
       bom + line("b", "2")},
      // Zero bytes go as well, before the limits are held: 25 bytes and a
      // zero byte pass.
      {"TabZeroBytes", Source::TabList, 0,
       std::string("a\0b\tc\0\r\n\0\r\n", 10) + line(std::string(25, 'w') + '\0', "d"),
       line("ab", "c") + "\r\n" + line(std::string(25, 'w'), "d")},
  };
  for (const BomCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_reports.clear();
    // All rows share one fixture, so the files of the row before must go first; otherwise
    // copyName() would find two copies.
    for (const std::string& name : listFiles(work_.path())) qvtest::fs::remove(work_ / name);
    ASSERT_EQ(run(c.source, c.input, c.cutLong), 1);
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
    ASSERT_FALSE(copyName().empty());
    EXPECT_EQ(readFile(path_), c.copy);
  }
}

// --- where cuts end: UTF-8 boundaries in a Unicode dictionary, never inside
// the line-break escape ---

namespace {

struct CopyLine {
  std::string headword;
  std::string definition;
};

// Takes the text of a finished copy, in which lines end with CR LF and hold a TAB. The start of
// the next line is worked out from the CR LF found, so text without a final one must not be passed
// in.
std::vector<CopyLine> copyLines(const std::string& copy) {
  std::vector<CopyLine> lines;
  for (size_t p = 0; p < copy.size();) {
    const size_t end = copy.find("\r\n", p);
    const std::string l = copy.substr(p, end - p);
    const size_t tab = l.find('\t');
    lines.push_back({l.substr(0, tab), l.substr(tab + 1)});
    p = end + 2;
  }
  return lines;
}

bool validUtf8(const std::string& s) { return qv::firstInvalidUtf8(s) == std::string::npos; }

}  // namespace

TEST_F(LengthPassTest, UnicodeCutsEndOnCharacterBoundaries) {
  // A 2-, 3- and 4-byte character at every offset around each limit.
  for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    for (size_t at = 18; at <= 26; ++at) {
      SCOPED_TRACE("character of " + std::to_string(ch.size()) + " bytes at " + std::to_string(at));
      // The eight letters at the end bring the headword to at least 18 + 2 + 8 = 28 bytes, so it
      // is over 25 in every turn and moves into the definition.
      const std::string head = std::string(at, 'h') + ch + std::string(8, 'k');
      const std::string definition = text(7990 + at) + ch + text(8020, 1) + ch + "end";
      qv::g_settings.unicode = 1;
      ASSERT_EQ(run(Source::TabList, line(head, definition), 1), 1);
      const auto lines = copyLines(readFile(work_ / copyName()));
      const std::string moved = head + "\\n\\n" + definition;
      std::string joined;
      for (size_t k = 0; k < lines.size(); ++k) {
        // Labels count from 1 and k from 0. The label is taken off by its length, which leaves the
        // shortened headword to be checked alone.
        const std::string label = qv::partLabel(k + 1);
        const std::string& h = lines[k].headword;
        ASSERT_EQ(h.substr(h.size() - label.size()), label);
        const std::string base = h.substr(0, h.size() - label.size());
        // The 21-byte base: the longest prefix on a boundary within it.
        EXPECT_TRUE(validUtf8(base)) << base;
        EXPECT_LE(base.size(), 21u);
        // The worst case is a 4-byte character at 18: it would end at 22, past the limit of 21, so
        // the base stops at 18. A 3-byte character there ends at 21 and is kept.
        EXPECT_GE(base.size(), 18u);
        EXPECT_EQ(head.compare(0, base.size(), base), 0);
        EXPECT_TRUE(validUtf8(lines[k].definition)) << "part " << k + 1;
        EXPECT_LE(lines[k].definition.size(), 8000u);
        if (k + 1 < lines.size()) {
          // Going back to the start of a 4-byte character costs at most three bytes, hence 8000 -
          // 3. The last part holds whatever remains and has no lower bound.
          EXPECT_GE(lines[k].definition.size(), 7997u);
        }
        joined += lines[k].definition;
      }
      EXPECT_EQ(joined, moved);  // nothing lost or repeated
      // The next turn looks for its copy in the same folder and must find just one.
      std::filesystem::remove(work_ / copyName());
    }
  }
}

TEST_F(LengthPassTest, UnicodeHeadwordIsShortenedOnABoundary) {
  for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    for (size_t at = 21; at <= 26; ++at) {
      const std::string head = std::string(at, 'h') + ch + "tail";
      qv::g_settings.unicode = 1;
      ASSERT_EQ(run(Source::TabList, line(head, "d"), 1), 1);
      const auto lines = copyLines(readFile(work_ / copyName()));
      ASSERT_EQ(lines.size(), 1u);
      // A character that ends within 25 bytes is kept and the cut stays at 25; otherwise the cut
      // goes back to where it starts. A 3-byte character at 22 ends at 25, so 25 are kept, while
      // at 23 only 23 are. At 26 it lies wholly past the limit, and min gives 25.
      const size_t keep = at + ch.size() <= 25 ? 25 : std::min<size_t>(at, 25);
      EXPECT_EQ(lines[0].headword, head.substr(0, keep)) << ch.size() << " bytes at " << at;
      EXPECT_EQ(lines[0].definition, head + "\\n\\nd");
      std::filesystem::remove(work_ / copyName());
    }
  }
  // A stray continuation byte counts as a character of its own: the cut
  // stays at 25.
  qv::g_settings.unicode = 1;
  const std::string stray = std::string(24, 'h') + "\x80\x80\x80" + "t";
  ASSERT_EQ(run(Source::TabList, line(stray, "d"), 1), 1);
  // The 24 letters and the first stray byte are kept. Stepping back over continuation bytes
  // without looking for a lead byte would give 24.
  EXPECT_EQ(copyLines(readFile(work_ / copyName()))[0].headword, stray.substr(0, 25));
}

TEST_F(LengthPassTest, NoCutEndsInsideTheLineBreakEscapeInEitherMode) {
  for (int unicode : {0, 1}) {
    SCOPED_TRACE(unicode ? "unicode" : "code page");
    // The backslash is the 25th byte of the headword, the 21st of its base,
    // the 8000th of the definition.
    const std::string head = std::string(20, 'h') + "\\n" + std::string(2, 'i') + "\\n" + "tail";
    const std::string definition = text(7999) + "\\n" + text(100, 2);
    qv::g_settings.unicode = unicode;
    ASSERT_EQ(run(Source::TabList, line(head, definition), 1), 1);
    const auto lines = copyLines(readFile(work_ / copyName()));
    ASSERT_EQ(lines.size(), 2u);
    // The 21st byte is a backslash, so the base gives it up and is 20 bytes long, one less than
    // the limit.
    EXPECT_EQ(lines[0].headword, std::string(20, 'h') + " (1)");
    const std::string moved = head + "\\n\\n" + definition;
    EXPECT_EQ(lines[0].definition, moved.substr(0, 8000));
    EXPECT_EQ(lines[1].definition, moved.substr(8000));
    std::filesystem::remove(work_ / copyName());

    // A second run, because the moved headword put the definition's escape 34 bytes further on,
    // away from the cut. Here the short definition leaves the headword unlabelled, with its limit
    // at 25, and the long one stands under w with its backslash at byte 8000.
    ASSERT_EQ(run(Source::TabList, line(head, "d") + line("w", definition), 1), 1);
    const auto short_ = copyLines(readFile(work_ / copyName()));
    ASSERT_EQ(short_.size(), 3u);
    // The cut falls back from 25 to 24, before the backslash. In the same way the first part of w
    // ends at 7999, and its second part begins with the whole escape.
    EXPECT_EQ(short_[0].headword, head.substr(0, 24));
    EXPECT_EQ(short_[1].definition, definition.substr(0, 7999));
    EXPECT_EQ(short_[2].definition, definition.substr(7999));
    std::filesystem::remove(work_ / copyName());
  }
}
