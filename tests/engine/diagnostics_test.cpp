// What the compiler tells the author about the word list, run against the
// built program: one warning line per kind of change with the author's line
// numbers, the closing summary, the line at fault after a report about one
// line, and the --check report with its exit codes.
#include "engine/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/settings.h"
#include "engine_fixture.h"
#include "input/csv_scanner.h"
#include "pipeline/pipeline.h"
#include "test_support.h"

namespace {

using qvtest::writeFile;

// Standard error is compared in full, so this prefix and the texts below have to match the
// compiler's output byte for byte.
const std::string kWarning = "qvmakerc warning: ";
const std::string kMarker = qv::kHeaderMarker;

std::string repeated(const std::string& line, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += line;
  return s;
}

// Builds the closing line of a successful build. The entries are those written, so each part of a
// cut definition counts, while the lines are the author's, empty ones included. The name x.pdb is
// fixed and must agree with the --outfile argument of the tests that use it.
std::string summary(int entries, int lines, const std::string& changes) {
  return "qvmakerc: " + std::to_string(entries) + " entries written from " + std::to_string(lines) +
         " lines read; " + changes + "; database x.pdb written\n";
}

// One word list with the output expected of a build. The err field is the whole of standard error,
// so a missing, extra or reordered line fails the case. The outEnd field is compared only with the
// tail of standard output, and not at all when empty.
struct NoticeCase {
  const char* name;
  const char* format;  // "csv" or "tab"
  std::string list;    // written as list.<format>
  std::vector<std::string> extraArgs;
  int exitCode;
  std::string err;          // standard error, exactly
  std::string outEnd = "";  // the end of standard output, when it matters
};

// GoogleTest finds this by its argument type and prints the case's name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

// Thirty bytes here and 26 in k26, with the same first 25, so the two differ as written but are
// equal once shortened.
const std::string k30 = std::string(25, 'h') + "abcde";  // shortened to 25 h
const std::string k26 = std::string(25, 'h') + "z";

// In the cases a build cuts definitions at 8000 bytes: 20000 bytes make three parts and 8001 make
// two, which with one short entry gives 6 entries from 3 lines. Ninety-nine parts hold 99 * 8000 =
// 792000 bytes, so 792001 is the first length that fails. The semicolon warning depends on its
// share of the list: two lines of three raise it, one of three does not.
std::vector<NoticeCase> noticeCases() {
  return {
      {"CleanListHasOnlyTheSummary",
       "csv",
       "cat,feline\r\ndog,canine\r\n",
       {},
       0,
       summary(2, 2, "no changes")},
      // Spreadsheet exports: a header row and a third column.
      {"ColumnHeaderAndFoldedFields",
       "csv",
       "\"Word\",\"Definition\",\"Notes\"\r\ncat,feline,pet\r\ndog,canine\r\n",
       {},
       0,
       kWarning +
           "lines whose third and later fields were folded into the definition (2): lines 1, 2\n" +
           kWarning +
           "a first line that looks like a column header, kept as an entry (1): line 1\n" +
           summary(3, 3, "lines with fields folded: 2, column header lines kept as entries: 1")},
      {"HeaderOfATabList",
       "tab",
       "Headword\tTranslation\r\nchat\tcat\r\n",
       {},
       0,
       kWarning + "a first line that looks like a column header, kept as an entry (1): line 1\n" +
           summary(2, 2, "column header lines kept as entries: 1")},
      // The author's lines: a settings header line, an empty line and a
      // quoted field over two lines all count, as in the author's editor.
      {"AuthorsLineNumbersInACsvList",
       "csv",
       kMarker + "-ID=[x]\r\n\r\n\"one\r\ntwo\",x\r\n" + k30 + ",d\r\n",
       {},
       0,
       kWarning +
           "headwords shortened to 25 bytes, each in full at the start of its definition (1): line "
           "5\n" +
           summary(2, 5, "headwords shortened: 1")},
      {"SemicolonSeparatedExport",
       "csv",
       "chat;un petit f\xC3\xA9lin\r\nchien;un canid\xC3\xA9\r\nrat,x\r\n",
       {"--encoding=UTF-8"},
       0,
       kWarning +
           "lines with a semicolon or a TAB but no comma, most of the list: is it separated by "
           "another "
           "character? (2): lines 1, 2\n" +
           summary(3, 3, "lines with a semicolon or a TAB but no comma: 2")},
      {"SemicolonsInAFewLinesOnly",
       "csv",
       "a;b\r\nc,d\r\ne,f\r\n",
       {},
       0,
       summary(3, 3, "no changes")},
      {"LinesWithoutTabAndEmptyHeadwords",
       "tab",
       "# my dictionary\r\na\tb\r\n\r\n  \r\n\tempty\r\n   \tspaces\r\n",
       {},
       0,
       kWarning + "lines without a TAB skipped (1): line 1\n" + kWarning +
           "entries with an empty headword (2): lines 5, 6\n" +
           summary(3, 6, "lines without a TAB skipped: 1, entries with an empty headword: 2")},
      {"LongCommentLineWithoutTab",
       "tab",
       "a\tb\r\n" + std::string(9000, '#') + "\r\nc\td\r\n",
       {},
       0,
       kWarning + "lines without a TAB skipped (1): line 2\n" +
           summary(2, 3, "lines without a TAB skipped: 1")},
      {"TenLinesListedThenTheCount",
       "tab",
       repeated("no tab\r\n", 12) + "a\tb\r\n",
       {},
       0,
       kWarning +
           "lines without a TAB skipped (12): lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more\n" +
           summary(1, 13, "lines without a TAB skipped: 12")},
      {"DefinitionsCutIntoParts",
       "tab",
       "a\tb\r\nw\t" + std::string(20000, 'x') + "\r\nv\t" + std::string(8001, 'y') + "\r\n",
       {},
       0,
       kWarning +
           "definitions longer than 8000 bytes cut into parts (2): lines 2 (3 parts), 3 (2 "
           "parts)\n" +
           summary(6, 3, "definitions cut into parts: 2")},
      // Three headwords that are one after shortening; the 25-byte one was
      // not changed, the two others now equal it and each other.
      {"ShortenedHeadwordsThatClash",
       "tab",
       std::string(25, 'h') + "\tkept\r\nother\tx\r\n" + k30 + "\ta\r\n" + k26 + "\tb\r\n",
       {},
       0,
       kWarning +
           "headwords shortened to 25 bytes, each in full at the start of its definition (2): "
           "lines "
           "3, 4\n" +
           kWarning + "shortened headwords now equal to another headword (2): lines 3, 4\n" +
           summary(4, 4,
                   "headwords shortened: 2, shortened headwords now equal to another headword: 2")},
      {"SameLongHeadwordTwiceIsNoClash",
       "tab",
       k30 + "\ta\r\n" + k30 + "\tb\r\n",
       {},
       0,
       kWarning +
           "headwords shortened to 25 bytes, each in full at the start of its definition (2): "
           "lines "
           "1, 2\n" +
           summary(2, 2, "headwords shortened: 2")},
      // Reports about one line name it as the author counts it.
      {"QuotingErrorNamesTheAuthorsLine",
       "csv",
       "a,b\r\n\r\n\"x\r\ny\",z\r\nab\"c,d\r\n",
       {},
       1,
       "qvmakerc: at line 5 of list.csv: ab\"c,d\n",
       "qvmakerc error: Error parsing at line: 3"},
      {"UnclosedQuoteNamesItsLine",
       "csv",
       "a,b\r\n\"open,x\r\nc,d\r\n",
       {},
       1,
       "qvmakerc: at line 2 of list.csv: \"open,x\n",
       "qvmakerc error: Error parsing at line: 2"},
      {"LongEntryUnderCutLongZero",
       "csv",
       "a,b\r\n\"x\r\ny\",z\r\n" + k30 + ",d\r\n",
       {"--cutlong=0"},
       1,
       "qvmakerc: at line 4 of list.csv: " + k30 + ",d\n",
       "qvmakerc error: word length is more than 25 bytes, line 3\n"},
      {"DefinitionOfMoreThan99Parts",
       "tab",
       "a\tb\r\nw\t" + std::string(792001, 'x') + "\r\n",
       {},
       1,
       "qvmakerc: at line 2 of list.tab: w\\x09" + std::string(58, 'x') + "\n",
       "qvmakerc error: word definition length is more than 792000 bytes, line 2\n"},
  };
}

class Notices : public ::testing::TestWithParam<NoticeCase> {};

// Each case runs the compiler in a fresh folder that holds the list, with a second one for working
// files, so nothing carries over between cases. The list is passed by its bare name, since the
// messages repeat the name as given.
TEST_P(Notices, WarningLinesAndSummaryOnStandardError) {
  const NoticeCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  const std::string list = std::string("list.") + c.format;
  writeFile(cwd / list, c.list);
  std::vector<std::string> args = {std::string("--source_format=") + c.format, "--infile=" + list,
                                   "--outfile=x.pdb"};
  // The extra options come last, after the ones every case shares.
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  const auto r = qvtest::runCompiler(args, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  EXPECT_EQ(r.err, c.err);
  if (!c.outEnd.empty()) {
    // This has to stop the test: with shorter output the subtraction below would wrap around and
    // substr would throw, which hides the real difference.
    ASSERT_GE(r.out.size(), c.outEnd.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.outEnd.size()), c.outEnd);
  }
  // Standard output keeps its lines: no warning reaches it.
  EXPECT_EQ(r.out.find("warning"), std::string::npos);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, Notices, ::testing::ValuesIn(noticeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The note names the word list as given, however long its path.
TEST(FatalLineNote, NamesAWordListPathInFull) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  // Three names of 200 bytes keep each folder within the usual limit of 255 bytes for one name,
  // while the path as a whole reaches 611 bytes with "/list.csv".
  const std::string folder =
      std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f');
  std::filesystem::create_directories(cwd / folder);
  const std::string list = folder + "/list.csv";
  writeFile(cwd / list, "a,b\r\n\"open,x\r\nc,d\r\n");
  const auto r =
      qvtest::runCompiler({"--infile=" + list, "--outfile=x.pdb"}, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // The comparison covers all of standard error, so a path cut short, or one that pushed out the
  // quoted line, would fail.
  EXPECT_EQ(r.err, "qvmakerc: at line 2 of " + list + ": \"open,x\n");
}

// One word list with the report and exit code expected of --check. A closing '*' turns the
// comparison into one of the beginning only, for reports whose remainder is long or beside the
// point of the case.
struct CheckCase {
  const char* name;
  const char* format;
  std::string list;
  // The check is stricter than a build: lines without a TAB give 1 here, while a build that skips
  // such lines warns and exits with 0.
  int exitCode;
  std::string report;  // standard output after the banner; a final '*' stands for any text
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

std::vector<CheckCase> checkCases() {
  return {
      {"CleanList", "csv", "bank,river\r\napple,fruit\r\nBank,money\r\n", 0,
       "Check of list.csv\n"
       "  lines read: 3\n"
       "Warnings:\n"
       "  none\n"
       "Quoting errors:\n"
       "  none\n"
       "Equal headwords:\n"
       "  lines 1, 3: \"bank\", \"Bank\" (equal except for letter case)\n"
       "Format limits:\n"
       "  entries                               3 of 999999\n"
       "  word data records                     1 of 595\n"
       "  definition data records               1 of 595\n"
       "  prefix nodes                          2 of 4095\n"
       "  largest prefix node (entries)         2 of 65535  \"b\"\n"
       "Result: a build would succeed, and every line would reach the database\n"},
      // Every line is listed, not ten; every quoting error, not the first.
      {"ListThatDropsLines", "tab", repeated("no tab\r\n", 12) + "a\tb\r\na\tc\r\n", 1,
       "Check of list.tab\n"
       "  lines read: 14\n"
       "Warnings:\n"
       "  lines without a TAB skipped (12): lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12\n"
       "Quoting errors:\n"
       "  none\n"
       "Equal headwords:\n"
       "  lines 13, 14: \"a\"\n"
       "Format limits:\n*"},
      {"EveryQuotingError", "csv", "a,b\r\nab\"c,d\r\ne,f\r\n\"g\r\nh\"i\"j,k\r\nl,\"open\r\n", 1,
       "Check of list.csv\n"
       "  lines read: 6\n"
       "Warnings:\n"
       "  none\n"
       "Quoting errors:\n"
       "  line 2: Error parsing at line: 2: ab\"c,d\n"
       "  line 5 (its record begins at line 4): Error parsing at line: 3: h\"i\"j,k\n"
       "  line 6: Error parsing at line: 3: l,\"open\n"
       "Equal headwords:\n"
       "  none\n"
       "Format limits:\n"
       "  entries                               2 of 999999\n*"},
      {"ListOverAFormatLimit", "tab", repeated("a\tx\r\n", 65536), 1,
       "Check of list.tab\n"
       "  lines read: 65536\n"
       "Warnings:\n"
       "  none\n"
       "Quoting errors:\n"
       "  none\n"
       "Equal headwords:\n"
       "  lines 1, *"},
  };
}

class Check : public ::testing::TestWithParam<CheckCase> {};

// An output file is named on purpose: the folder must still hold nothing but the list afterwards,
// which shows that --check writes no database even when told where.
TEST_P(Check, ReportAndExitCodeWithoutADatabase) {
  const CheckCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  const std::string list = std::string("list.") + c.format;
  writeFile(cwd / list, c.list);
  const auto r = qvtest::runCompiler({std::string("--source_format=") + c.format,
                                      "--infile=" + list, "--check", "--outfile=x.pdb"},
                                     cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, c.exitCode);
  // Under --check the findings are the output itself, so they go to standard output and standard
  // error stays empty, even for a list that fails.
  EXPECT_EQ(r.err, "");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // It stops the test on a mismatch because the next line cuts off the banner by its length.
  ASSERT_EQ(r.out.rfind(qvtest::banner(), 0), 0u) << r.out;
  const std::string report = r.out.substr(qvtest::banner().size());
  // Every case needs a report that is not empty, since back() on an empty string is undefined.
  if (c.report.back() == '*')
    EXPECT_EQ(report.rfind(c.report.substr(0, c.report.size() - 1), 0), 0u) << report;
  else
    EXPECT_EQ(report, c.report);
  // No database, and nothing left in the working folder or beside the list.
  EXPECT_EQ(qvtest::listFiles(cwd.path()), std::vector<std::string>{list});
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, Check, ::testing::ValuesIn(checkCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CheckLimits, FigureOverTheLimitFailsTheCheck) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  // All 65536 entries share the headword "a" and so land in one prefix node, exactly one more than
  // the 65535 it can count.
  writeFile(cwd / "list.tab", repeated("a\tx\r\n", 65536));
  const auto r = qvtest::runCompiler({"--source_format=tab", "--infile=list.tab", "--check"},
                                     cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  // The report also lists the lines of the equal headwords, 65536 of them, so only the two
  // passages that matter are searched for instead of comparing the whole.
  EXPECT_NE(r.out.find("  largest prefix node (entries)     65536 of 65535  \"a\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Result: a build would fail: the prefix node \"a\" holds 65536 entries, "
                       "more than the 65535 entries a node can count; split the word list\n"),
            std::string::npos)
      << r.out;
}

// A build under --cutlong=0 stops at the first entry over a limit; the check
// lists them all, by the author's lines.
TEST(CheckLimits, EveryEntryOverALimitUnderCutLongZero) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.csv",
            "a,b\r\n\"x\r\ny\",z\r\n" + k30 + ",d\r\nq," + std::string(8001, 'd') + "\r\n");
  const auto r =
      qvtest::runCompiler({"--infile=list.csv", "--check", "--cutlong=0"}, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  // Each line opens with the author's line number and ends with the record number of the build's
  // own message, which is why the two differ by one.
  EXPECT_NE(r.out.find("Entries over the length limits:\n"
                       "  line 4: word length is more than 25 bytes, line 3\n"
                       "  line 5: word definition length is more than 8000 bytes, line 4\n"),
            std::string::npos)
      << r.out;
  // The result predicts what a build would print, and that stops at its first error, so only the
  // headword is named here although the definition is over its limit too.
  EXPECT_NE(r.out.find("Result: a build would fail: word length is more than 25 bytes, line 3\n"
                       "  qvmakerc: at line 4 of list.csv: " +
                       k30 + ",d\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty());
}

// The options as in a build: a wrong one is reported before anything runs.
TEST(CheckLimits, UsageErrorsAsInABuild) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  // No list is named and both folders are empty, so the language error can come out only if the
  // options are checked before any list is opened.
  const auto r =
      qvtest::runCompiler({"--check", "--source_language=Frnech"}, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  // Comparing all of the output also shows that no part of a report was printed before the error.
  EXPECT_EQ(r.out, qvtest::banner() +
                       "qvmakerc error: unknown source language 'Frnech'\nuse '--help "
                       "source_language' for the list of source languages\n");
}

// The editor runs the same pipeline in-process: it gets the same lines
// through its notice sink, and the data behind them.
class EditorNotices : public qvtest::EngineFixture {
 protected:
  // Static because the sink is given as a bare function, with no object to reach. Each line is
  // copied into a string, and it comes without the line end that standard error shows.
  static void record(const char* line) { notices_.emplace_back(line); }
  // Shared by all tests of the fixture because record has no instance, so a test must clear it
  // before its run.
  static std::vector<std::string> notices_;
};

std::vector<std::string> EditorNotices::notices_;

TEST_F(EditorNotices, SameWarningsAndSummaryThroughTheSink) {
  notices_.clear();
  // The host and the sink are global state that the pipeline uses while it runs, so both are set
  // before the call.
  qv::g_host = qv::Host::Editor;
  qv::setNoticeSink(record);
  writeFile(work_ / "list.csv", "w,d\r\n\"two\r\nlines\",x,y\r\n" + k30 + ",d\r\n");
  // Run in-process there is no command line, so the two paths go straight into the global
  // settings. A path that could not be set ends the test before the pipeline runs.
  ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "list.csv").c_str()));
  ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, (work_ / "x.pdb").c_str()));
  ASSERT_TRUE(qv::runCsvPipeline());
  EXPECT_TRUE(fatal().empty());
  // The closing line names the database by the path in the settings, so the summary helper with
  // its fixed x.pdb does not fit here.
  const std::string database = (work_ / "x.pdb").string();
  EXPECT_EQ(
      notices_,
      (std::vector<std::string>{
          kWarning + "headwords shortened to 25 bytes, each in full at the start of its "
                     "definition (1): line 4",
          kWarning + "lines whose third and later fields were folded into the definition (1): "
                     "line 2",
          "qvmakerc: 3 entries written from 4 lines read; headwords shortened: 1, lines "
          "with fields folded: 1; database " +
              database + " written"}));
  // Ends the test unless there is exactly one entry, because the next line reads the first one.
  ASSERT_EQ(qv::g_diagnostics.of(qv::Change::FieldsFolded).size(), 1u);
  // A record over several lines is reported by the line it begins on, here 2 and not 3.
  EXPECT_EQ(qv::g_diagnostics.of(qv::Change::FieldsFolded)[0].line, 2u);
  // Counts the author's lines, so the three records give 4.
  EXPECT_EQ(qv::g_diagnostics.linesRead, 4u);
}

}  // namespace
