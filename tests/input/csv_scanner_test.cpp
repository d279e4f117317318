// The CSV scanner: word-list bytes in, working-file bytes out, run in-process
// with a recording error sink; the compiler's own exit codes run the program.
#include "input/csv_scanner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine_fixture.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

const std::string kMarker = qv::kHeaderMarker;
const std::string kBom = "\xEF\xBB\xBF";

struct Conversion {
  bool converted = false;  // returned by convertCsv
  std::string path;        // the working file convertCsv made
  std::string work;        // the working file's bytes
  std::string echo;        // what went to standard output
  std::string input;       // the input path afterwards
};

// The editor's form of the scanner: its reports return and it goes on.
class ScannerFixture : public qvtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    qv::g_host = qv::Host::Editor;
  }

  Conversion convert(const std::string& bytes) {
    std::string list = (work_ / "list.csv").string();
    writeFile(list, bytes);
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, list.c_str()));
    Conversion c;
    ::testing::internal::CaptureStdout();
    c.converted = qv::convertCsv(c.path);
    c.echo = ::testing::internal::GetCapturedStdout();
    if (!c.path.empty()) c.work = readFile(c.path);
    c.input = qv::g_settings.inputPath;
    return c;
  }
};

struct ScanCase {
  const char* name;
  std::string input;
  std::string work;
  int lineCounter;
  int layoutChanged;
  std::string echo = "";
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

std::vector<ScanCase> scanCases() {
  using namespace std::string_literals;
  return {
      {"QuotedFields", "\"cat\",\"feline\"\r\n", "cat\tfeline\r\n", 2, 0},
      {"UnquotedFields", "cat,feline\r\n", "cat\tfeline\r\n", 2, 0},
      {"DoubledQuotesInsideQuotes", "\"a \"\"b\"\"\",c\r\n", "a \"b\"\tc\r\n", 2, 0},
      {"CommaInsideQuotes", "\"a,b\",\"c,d\"\r\n", "a,b\tc,d\r\n", 2, 0},
      {"QuotedFieldOverTwoLines", "\"one\r\ntwo\",x\r\n", "one\\ntwo\tx\r\n", 2, 0},
      {"OneField", "cat\r\n", "cat\t \r\n", 2, 0},
      {"OneQuotedField", "\"cat\"\r\n", "cat\t \r\n", 2, 0},
      {"ThreeFieldsFoldIntoDefinition", "a,b,c\r\n", "a\tb\\nc\r\n", 2, 1},
      {"FourFieldsQuoted", "a,\"b\",\"c\",d\r\n", "a\tb\\nc\\nd\r\n", 2, 1},
      {"EmptyHeadword", ",b\r\n", "\tb\r\n", 2, 0},
      {"EmptyDefinition", "a,\r\n", "a\t\r\n", 2, 0},
      {"EmptyMiddleField", "a,,c\r\n", "a\t\\nc\r\n", 2, 1},
      {"EmptyQuotedHeadword", "\"\",x\r\n", "\tx\r\n", 2, 0},
      {"EmptyLineIsEchoedNotWritten", "a,b\r\n\r\nc,d\r\n", "a\tb\r\nc\td\r\n", 3, 0, "\n"},
      {"HeaderLine", kMarker + "-ID=[x]-ABOUT=[a,\"b]\r\na,b\r\n", "a\tb\r\n", 2, 0},
      {"HeaderLineWithoutLineEnd", kMarker + "-ID=[x]", "", 1, 0},
      {"HeaderLineOnLaterLine", "a,b\r\n" + kMarker + "x,y\r\nc,d\r\n", "a\tb\r\nc\td\r\n", 3, 0},
      // A marker that begins the second field drops the rest of its line; the
      // entry goes on with the next line.
      {"MarkerInSecondField", "a," + kMarker + "x,y\r\nb\r\n", "a\tb\r\n", 2, 0},
      {"MarkerInSecondFieldOfLastLine", "a," + kMarker + "x", "a\t\r\n", 2, 0},
      {"MarkerCutShort", "#@!Glossa,b\r\n", "#@!Glossa\tb\r\n", 2, 0},
      {"MarkerInsideAField", "a" + kMarker + ",b\r\n", "a" + kMarker + "\tb\r\n", 2, 0},
      {"TextAfterClosingQuote", "\"ab\" c,d\r\n", "ab c\td\r\n", 2, 0},
      {"LastLineWithoutLineEnd", "a,b", "a\tb\r\n", 2, 0},
      {"LastOneFieldLineWithoutLineEnd", "a", "a\t \r\n", 2, 0},
      {"LastLineEndsAfterSeparator", "a,", "a\t\r\n", 2, 0},
      {"LoneLineFeeds", "a,b\nc,d\n", "a\tb\r\nc\td\r\n", 3, 0},
      {"LoneCarriageReturns", "a,b\rc,d\r", "a\tb\r\nc\td\r\n", 3, 0},
      {"CrCrLfLineEnds", "a,b\r\r\nc,d\r\r\ne\r\r\n", "a\tb\r\nc\td\r\ne\t \r\n", 4, 0, "\n\n\n"},
      {"LoneCarriageReturnInsideQuotes", "a,\"x\ry\"\r\n", "a\tx\\ny\r\n", 2, 0},
      {"LoneCarriageReturnAfterQuotedField", "a,\"x\"\rb,c\r\n", "a\tx\r\nb\tc\r\n", 3, 0},
      {"ZeroBytesWriteNothing", "a\0b,c\0\r\n"s, "ab\tc\r\n", 2, 0},
      {"ZeroByteIsAField", "\0\r\n"s, "\t \r\n", 2, 0},
      {"ZeroByteCutsTheMarker", "#@!Glossa\0view!@#\r\n"s, "#@!Glossaview!@#\t \r\n", 2, 0},
      {"TabAndSpacesCopied", " a\tb , c \r\n", " a\tb \t c \r\n", 2, 0},
      {"EmptyInput", "", "", 1, 0},
      {"OnlyEmptyLines", "\r\n\n\r", "", 1, 0, "\n\n\n"},
      // A UTF-8 byte-order mark at the start is no text of the word list; one
      // anywhere else is.
      {"ByteOrderMarkBeforeHeaderLine", kBom + kMarker + "-ID=[x]\r\na,b\r\n", "a\tb\r\n", 2, 0},
      {"ByteOrderMarkBeforeEntry", kBom + "a,b\r\n", "a\tb\r\n", 2, 0},
      {"ByteOrderMarkAlone", kBom, "", 1, 0},
      {"ByteOrderMarkCutShort", "\xEF\xBB,b\r\n", "\xEF\xBB\tb\r\n", 2, 0},
      {"SecondByteOrderMarkIsText", kBom + kBom + "a,b\r\n", kBom + "a\tb\r\n", 2, 0},
      {"ByteOrderMarkOnSecondLineIsText", "a,b\r\n" + kBom + "c,d\r\n",
       "a\tb\r\n" + kBom + "c\td\r\n", 3, 0},
  };
}

class ScanTable : public ScannerFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTable, WorkingFileAndState) {
  const ScanCase& c = GetParam();
  Conversion r = convert(c.input);
  ASSERT_FALSE(r.path.empty());
  EXPECT_TRUE(r.converted);
  EXPECT_EQ(r.work, c.work);
  EXPECT_EQ(qv::g_conversion.lineCounter, c.lineCounter);
  EXPECT_EQ(qv::g_conversion.layoutChanged, c.layoutChanged);
  EXPECT_EQ(r.echo, c.echo);
  EXPECT_TRUE(fatal().empty());
  EXPECT_EQ(qv::g_failureMark, 0);
  EXPECT_EQ(r.input, r.path);
  EXPECT_EQ(r.path.rfind((work_ / "csv_out").string(), 0), 0u) << r.path;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanTable, ::testing::ValuesIn(scanCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScannerFixture, LayoutFlagIsClearedByEachConversion) {
  convert("a,b,c\r\n");
  EXPECT_EQ(qv::g_conversion.layoutChanged, 1);
  convert("a,b\r\n");
  EXPECT_EQ(qv::g_conversion.layoutChanged, 0);
}

// Patterns that straddle the end of the input buffer: CR LF, the marker and
// a doubled quote, each at every shift around the boundary.
TEST_F(ScannerFixture, PatternsAcrossBufferRefills) {
  const size_t kBuffer = 64 * 1024;
  const std::pair<std::string, std::string> patterns[] = {
      {kMarker + "skipped\r\n", ""},
      {"\"c\"\"d\",e\r\n", "c\"d\te\r\n"},
      {"\"c\r\nd\"\r\n", "c\\nd\t \r\n"},
  };
  for (const auto& [pattern, expected] : patterns) {
    for (size_t shift = 0; shift < 20; ++shift) {
      std::string filler(kBuffer - shift - 2, 'a');
      Conversion r = convert(filler + ",b\r\n" + pattern + "z,z\r");
      ASSERT_EQ(r.work, filler + "\tb\r\n" + expected + "z\tz\r\n")
          << "pattern " << pattern << " shift " << shift;
    }
  }
}

TEST_F(ScannerFixture, FieldLongerThanAnyBufferIsStreamed) {
  std::string field(5 * 1024 * 1024, 'x');
  Conversion r = convert("w,\"" + field + "\r\n" + field + "\"\r\n");
  EXPECT_EQ(r.work, "w\t" + field + "\\n" + field + "\r\n");
}

TEST_F(ScannerFixture, LineCounterIsEntriesPlusOne) {
  std::string input = kMarker + "-ID=[x]\r\n\r\n";
  for (int i = 0; i < 1000; ++i) input += "w" + std::to_string(i) + ",\"d\r\nd\"\r\n\r\n";
  convert(input);
  EXPECT_EQ(qv::g_conversion.lineCounter, 1001);
}

// A word list made up of records the generator knows, and what the scanner
// has to make of it: runs of every length between the bytes that matter,
// through windows of a file and of a pipe.
struct GeneratedList {
  std::string list;
  std::string work;
  std::string echo;
  std::vector<uint32_t> recordLines;  // the author's line of each entry
  std::vector<uint32_t> foldedLines;  // of the entries with three or more fields
  std::vector<uint32_t> otherLines;   // one unquoted field with a semicolon or TAB
  uint32_t lines = 0;
};

GeneratedList generateList(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // Most entries of some lists are one field with a semicolon or a TAB.
  const bool mostlyOther = seed % 2 == 0;
  GeneratedList g;
  uint32_t line = 1;
  bool afterLoneCr = false;  // an LF next would join the CR into one line end
  auto lineBreak = [&] {
    const size_t k = afterLoneCr ? 2 * pick(2) : pick(3);
    const char* kBreaks[] = {"\r\n", "\n", "\r"};
    g.list += kBreaks[k];
    afterLoneCr = k == 2;
    ++line;
  };
  auto length = [&] { return pick(10) == 0 ? pick(300) : pick(30); };
  while (g.list.size() < size) {
    if (pick(20) == 0) {
      lineBreak();
      g.echo += "\n";
      continue;
    }
    const uint32_t recordLine = line;
    const size_t fields = mostlyOther && pick(5) != 0 ? 1 : 1 + pick(4);
    for (size_t f = 0; f < fields; ++f) {
      if (f > 0) {
        g.list += ',';
        afterLoneCr = false;
      }
      g.work += f == 0 ? "" : f == 1 ? "\t" : "\\n";
      std::string text;
      if (pick(2) == 0 || (mostlyOther && fields == 1)) {
        static const char kBytes[] = "abcdefghijklmnop   ;\t";  // and the zero byte
        for (size_t n = length(); n > 0; --n) text += kBytes[pick(sizeof kBytes)];
        // A line with nothing on it is an empty line, not an entry.
        if (fields == 1 && text.empty()) text = "w";
        g.list += text;
        if (!text.empty()) afterLoneCr = false;
        std::erase(text, '\0');
        g.work += text;
        if (fields == 1 && text.find_first_of(";\t") != std::string::npos)
          g.otherLines.push_back(recordLine);
        continue;
      }
      g.list += '"';
      afterLoneCr = false;
      for (size_t n = length(); n > 0; --n) {
        static const char kBytes[] = "abcdefgh ,;\t";  // and the zero byte
        const size_t k = pick(20);
        if (k == 0) {
          lineBreak();
          g.work += "\\n";
          continue;
        }
        afterLoneCr = false;
        if (k == 1) {
          g.list += "\"\"";
          g.work += '"';
          continue;
        }
        const char c = kBytes[pick(sizeof kBytes)];
        g.list += c;
        if (c != '\0') g.work += c;
      }
      g.list += '"';
      afterLoneCr = false;
    }
    if (fields == 1) g.work += "\t ";
    g.work += "\r\n";
    lineBreak();
    g.recordLines.push_back(recordLine);
    if (fields >= 3) g.foldedLines.push_back(recordLine);
  }
  // The lines without a comma are named only when they are most of the entries.
  if (g.otherLines.size() * 2 <= g.recordLines.size()) g.otherLines.clear();
  g.lines = line - 1;
  return g;
}

std::vector<uint32_t> linesOf(const std::vector<qv::ChangeLine>& changes) {
  std::vector<uint32_t> lines;
  for (const qv::ChangeLine& c : changes) lines.push_back(c.line);
  return lines;
}

TEST_F(ScannerFixture, GeneratedListsThroughFileAndPipe) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const GeneratedList g = generateList(seed, 150 * 1024);
    if (seed % 2 == 0) {
      ASSERT_FALSE(g.otherLines.empty()) << "seed " << seed;
    }
    for (bool pipe : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (pipe ? " pipe" : " file"));
      qv::resetDiagnostics("list", false);
      Conversion r;
      if (pipe) {
        const std::string fifo = (work_ / ("list" + std::to_string(seed))).string();
        qvtest::PipeFeeder feeder(fifo, g.list, qvtest::Feed::Once);
        EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, fifo.c_str()));
        ::testing::internal::CaptureStdout();
        r.converted = qv::convertCsv(r.path);
        r.echo = ::testing::internal::GetCapturedStdout();
        if (!r.path.empty()) r.work = readFile(r.path);
      } else {
        r = convert(g.list);
      }
      ASSERT_TRUE(r.converted);
      EXPECT_TRUE(fatal().empty());
      EXPECT_TRUE(r.work == g.work) << "working files differ";
      EXPECT_EQ(r.echo, g.echo);
      std::vector<uint32_t> recordLines;
      for (const qv::WorkLine& w : qv::g_diagnostics.workLines) recordLines.push_back(w.line);
      EXPECT_EQ(recordLines, g.recordLines);
      EXPECT_EQ(linesOf(qv::g_diagnostics.of(qv::Change::FieldsFolded)), g.foldedLines);
      EXPECT_EQ(linesOf(qv::g_diagnostics.of(qv::Change::NotCommaSeparated)), g.otherLines);
      EXPECT_EQ(qv::g_diagnostics.linesRead, g.lines);
      EXPECT_EQ(qv::g_conversion.lineCounter, static_cast<int>(g.recordLines.size()) + 1);
      EXPECT_EQ(qv::g_conversion.layoutChanged, g.foldedLines.empty() ? 0 : 1);
    }
  }
}

struct ErrorCase {
  const char* name;
  std::string input;
  int line;
  std::string work;  // what the editor form leaves in the working file
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<ErrorCase> errorCases() {
  return {
      {"QuoteNeverClosed", "a,b\r\n\"abc", 2, "a\tb\r\nabc"},
      {"QuoteInsideUnquotedField", "ab\"c\r\nd,e\r\n", 1, "ab"},
      {"TwoQuotesInsideUnquotedField", "ab\"\"c\r\n", 1, "ab"},
      {"QuotedTextAfterClosingQuote", "\"ab\" \"c\"\r\n", 1, "ab "},
      {"QuoteInDefinition", "a,b\"\r\n", 1, "a\tb"},
      // Neither the header line, empty lines nor line breaks in quotes count.
      {"LineNumberCountsEntryLinesOnly", kMarker + "\r\na,b\r\n\r\n\"x\r\ny\",z\r\nq\"\r\nr,s\r\n",
       3, "a\tb\r\nx\\ny\tz\r\nq"},
      {"QuotedFieldOpenAtEndAfterLineBreaks", "a,\"b\r\nc\r\n", 1, "a\tb\\nc\\n"},
  };
}

class ErrorTable : public ScannerFixture, public ::testing::WithParamInterface<ErrorCase> {};

// The editor form: the report returns, the rest of the list is skipped.
TEST_P(ErrorTable, EditorFormReportsAndSkipsTheRest) {
  const ErrorCase& c = GetParam();
  Conversion r = convert(c.input);
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "Error parsing at line: " + std::to_string(c.line));
  EXPECT_EQ(qv::g_failureMark, 1);
  EXPECT_FALSE(r.converted);
  ASSERT_FALSE(r.path.empty());
  EXPECT_EQ(r.work, c.work);
  EXPECT_EQ(r.input, "");
  EXPECT_EQ(qv::g_conversion.fieldCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorTable, ::testing::ValuesIn(errorCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScannerFixture, FailureMarkIsClearedByTheNextConversion) {
  convert("a\"b\r\n");
  ASSERT_EQ(qv::g_failureMark, 1);
  Conversion r = convert("a,b\r\n");
  EXPECT_EQ(qv::g_failureMark, 0);
  EXPECT_EQ(r.input, r.path);
}

TEST_F(ScannerFixture, MissingWordListLeavesNoWorkingFile) {
  EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "missing.csv").c_str()));
  std::string path;
  EXPECT_FALSE(qv::convertCsv(path));
  EXPECT_EQ(path, "");
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "could not open " + (work_ / "missing.csv").string() + " file\n");
  EXPECT_TRUE(qvtest::listFiles(work_.path()).empty());
}

void fatalToStderr(const char* message) {
  std::fputs(message, stderr);
  ::_exit(1);
}

// Run in a death-test child: files can grow to 4 KiB only.
void convertWithSmallFileLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  qv::setFatalSink(fatalToStderr);
  std::string path;
  (void)qv::convertCsv(path);
  ::_exit(0);
}

// A full disk must not pass for a finished conversion.
TEST_F(ScannerFixture, WriteErrorIsFatal) {
  std::string list = (work_ / "list.csv").string();
  writeFile(list, std::string(200000, 'x') + ",y\r\n");
  EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, list.c_str()));
  EXPECT_EXIT(convertWithSmallFileLimit(), ::testing::ExitedWithCode(1),
              "could not write .*csv_out[0-9]+ file");
}

// The compiler: the report ends the program; after a conversion error the
// partial working file stays for the author, after a read error it goes.
struct CompilerErrorCase {
  const char* name;
  std::string input;  // written as list.csv; "@PROCMEM" reads /proc/self/mem instead
  int exitCode;
  std::string out;   // after the banner and "Analyzing..."
  std::string err;   // start of standard error
  std::string work;  // the working file left behind; "@NONE" when none stays
};

void PrintTo(const CompilerErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<CompilerErrorCase> compilerErrorCases() {
  return {
      {"ConversionError", "a,b\r\n\r\nc\"d\r\n", 1, "\nqvmakerc error: Error parsing at line: 2",
       "", "a\tb\r\nc"},
      {"QuoteOpenAtEnd", "\"a", 1, "qvmakerc error: Error parsing at line: 1", "", "a"},
      // Reading the compiler's own memory from offset 0 fails at once.
      {"ReadErrorIsScannerFailure", "@PROCMEM", 2, "", "qvmakerc: could not read ", "@NONE"},
  };
}

class CompilerErrors : public ::testing::TestWithParam<CompilerErrorCase> {};

TEST_P(CompilerErrors, ExitCodeOutputAndWorkingFile) {
  const CompilerErrorCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  std::string list = "list.csv";
  if (c.input == "@PROCMEM") {
    list = "/proc/self/mem";
    if (!qvtest::fs::exists(list)) GTEST_SKIP() << "no " << list << " to fail a read";
  } else {
    writeFile(cwd / list, c.input);
  }
  auto r = qvtest::runCompiler({"--infile=" + list}, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, qvtest::banner() + "Analyzing...\n" + c.out);
  EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  std::vector<std::string> work;
  for (const auto& name : qvtest::listFiles(temp.path()))
    if (name.rfind("csv_out", 0) == 0) work.push_back(name);
  if (c.work == "@NONE") {
    EXPECT_EQ(work, std::vector<std::string>{});
    return;
  }
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(readFile(temp / work[0]), c.work);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompilerErrors, ::testing::ValuesIn(compilerErrorCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CompilerOpenError, MissingWordListIsReportedAndNoWorkingFileStays) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  auto r = qvtest::runCompiler({"--infile=missing.csv"}, cwd.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, qvtest::banner() +
                       "Analyzing...\nqvmakerc error: could not open missing.csv file\n"
                       "use the '--help' option for usage information\n");
  for (const auto& name : qvtest::listFiles(temp.path()))
    EXPECT_NE(name.rfind("csv_out", 0), 0u) << name;
}

}  // namespace
