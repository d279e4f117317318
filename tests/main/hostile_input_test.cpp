// Hostile and damaged word lists, run against the built compiler: each has
// its one documented result, either a database whose entries the reader
// checks or a fatal-error report with exit code 1. The sanitizer run of the
// suite shows that none of them reads or writes past a buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/locale_services.h"
#include "input/csv_scanner.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using Entry = std::pair<std::string, std::string>;
using qvtest::writeFile;

const std::string kMarker = qv::kHeaderMarker;
const std::string kBom = "\xEF\xBB\xBF";

// The entries a build must give: count of them, and entry k (nullptr when
// only the count is known).
struct Expected {
  size_t count = 0;
  std::function<Entry(size_t)> at;
};

Expected listed(std::vector<Entry> entries) {
  const size_t n = entries.size();
  return {n, [entries = std::move(entries)](size_t k) { return entries[k]; }};
}

struct HostileCase {
  const char* name;
  const char* format;                 // "csv" or "tab"
  std::function<std::string()> list;  // made when the case runs
  // After "qvmakerc error: ", with exit code 1; a final '*' stands for any
  // text. Empty when the list builds.
  std::string report;
  std::function<Expected()> entries;  // when the list builds
  std::string databaseName = "none";
  std::string about = "";  // the about record; empty when there is none
  // A word list given as a FIFO: list() once, or list() again and again for
  // as long as the compiler reads, then under a file-size, CPU-time and
  // wall-time limit, so that a compiler that never stops reading ends by the
  // limit.
  enum { File, Pipe, EndlessPipe } given = File;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string garbage(size_t n, unsigned seed) {
  std::printf("garbage of %zu bytes, seed %u\n", n, seed);
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

constexpr size_t kGarbageSize = 1 << 16;
constexpr unsigned kGarbageSeed = 4242;

// Lines of a TAB word list that hold a TAB: each is one entry, whatever its
// bytes, as long as no line is too long to load.
size_t linesWithTab(const std::string& s) {
  size_t n = 0;
  bool tab = false;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\r' || s[i] == '\n') {
      n += tab;
      tab = false;
      if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\t') {
      tab = true;
    }
  }
  return n;
}

// Entry k of a list whose headwords keep every prefix node inside the
// format's limits: 20 first letters of 50000 entries each, split by a second
// and a third letter into groups of 500.
Entry numbered(size_t k) {
  static const char kFirst[] = "abcdefghijklmnopqrst";
  std::string headword = {kFirst[k / 50000], static_cast<char>('a' + k / 5000 % 10),
                          static_cast<char>('a' + k / 500 % 10)};
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03zu", k % 500);
  return {headword + digits, std::to_string(k % 1000)};
}

std::string numberedList(size_t n) {
  std::string s;
  s.reserve(n * 11);
  for (size_t k = 0; k < n; ++k) {
    const Entry e = numbered(k);
    s += e.first + "\t" + e.second + "\r\n";
  }
  return s;
}

std::string repeated(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Ten entries whose 8000-byte definitions do not repeat: each is a chunk of
// its own that compresses to more than 8000 bytes.
std::string incompressibleList() {
  std::string s;
  for (unsigned k = 0; k < 10; ++k) {
    std::mt19937 rng(900 + k);
    s += "w" + std::to_string(k) + "\t";
    for (size_t n = 0; n < 8000;) {
      const char c = static_cast<char>(rng() & 0xFF);
      if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\\') continue;
      s += c;
      ++n;
    }
    s += "\r\n";
  }
  return s;
}

// What may stay in the working folder after a fatal report: the folder lock,
// the two dumps that stay after every build, and after a conversion error the
// working file written so far.
bool staysAfterAReport(const std::string& name, const std::string& report) {
  if (name == "qvmakerc.lock" || name == "_filter.txt" || name == "_tableDebug.txt") return true;
  return name.rfind("csv_out", 0) == 0 && report.rfind("Error parsing at line: ", 0) == 0;
}

std::vector<HostileCase> hostileCases() {
  auto list = [](std::string bytes) { return [bytes] { return bytes; }; };
  auto entries = [](std::vector<Entry> e) { return [e] { return listed(e); }; };
  const std::string longHeaderLine =
      kMarker + "-ID=[Long]-ABOUT=[" + std::string(100000, 'a') + "]\r\nw,d\r\n";
  // The compiler reads 65535 bytes of the line: the marker, the ID key,
  // "-ABOUT=[" and the start of the value.
  const std::string aboutKept = std::string(65535 - 16 - 10 - 8, 'a') + "\0"s;
  return {
      // Quotes at random places: the first one out of place stops the scan.
      {"BinaryGarbageCsv", "csv", [] { return garbage(kGarbageSize, kGarbageSeed); },
       "Error parsing at line: *", nullptr},
      // No quoting in a TAB list: every line that holds a TAB is an entry.
      {"BinaryGarbageTab", "tab", [] { return garbage(kGarbageSize, kGarbageSeed); }, "",
       [] {
         return Expected{linesWithTab(garbage(kGarbageSize, kGarbageSeed)), nullptr};
       }},
      {"ZeroBytesCsv", "csv", list("a\0b,c\0d\r\n\0x,y\r\n"s), "",
       entries({{"ab", "cd"}, {"x", "y"}})},
      {"ZeroBytesTab", "tab", list("a\0b\tc\0d\r\n\0x\ty\r\n\0\r\n"s), "",
       entries({{"ab", "cd"}, {"x", "y"}})},
      // A list that gives no entry builds no database: the report says what
      // it held and what is likely wrong.
      {"TenMegabytesOfZeroBytesTab", "tab", [] { return std::string(10 << 20, '\0'); },
       "the word list list.tab gives no entry: it holds 10485760 zero bytes and no entry; is it "
       "in another encoding (--encoding=) or separated by another character?\n",
       nullptr},
      {"TenMegabytesOfZeroBytesCsv", "csv", [] { return std::string(10 << 20, '\0'); },
       "the word list list.csv gives no entry: it holds 10485760 zero bytes and no entry; is it "
       "in another encoding (--encoding=) or separated by another character?\n",
       nullptr},
      {"OnlyALineOfTenMegabytesWithoutTabTab", "tab", [] { return std::string(10 << 20, 'x'); },
       "the word list list.tab gives no entry: its one line holds no TAB between headword and "
       "definition; is it in another encoding (--encoding=) or separated by another "
       "character?\n",
       nullptr},
      // One field of 10 MB: its headword moves into a definition of more
      // than 99 parts.
      {"LineOfTenMegabytesCsv", "csv", [] { return std::string(10 << 20, 'x'); },
       "word definition length is more than 792000 bytes, line 1\n", nullptr},
      {"LineOfTenMegabytesTab", "tab", [] { return "w\t" + std::string(10 << 20, 'x'); },
       "word definition length is more than 792000 bytes, line 1\n", nullptr},
      // Without a TAB the line is no entry: it is passed over, however long.
      {"LineOfTenMegabytesWithoutTabTab", "tab",
       [] { return "b\td\r\n" + std::string(10 << 20, 'x') + "\r\na\tc\r\n"; }, "",
       entries({{"a", "c"}, {"b", "d"}})},
      {"TwoMillionEmptyLinesCsv", "csv", [] { return repeated("\r\n", 2000000) + "w,d\r\n"; }, "",
       entries({{"w", "d"}})},
      {"TwoMillionEmptyLinesTab", "tab", [] { return repeated("\r\n", 2000000) + "w\td\r\n"; }, "",
       entries({{"w", "d"}})},
      {"UnmatchedQuoteAtTheEndCsv", "csv", list("a,b\r\n\"c,d"), "Error parsing at line: 2",
       nullptr},
      {"UnmatchedQuoteAtTheEndTab", "tab", list("a\tb\r\n\"c\td"), "",
       entries({{"\"c", "d"}, {"a", "b"}})},
      {"HeaderLineOf100000Characters", "csv", list(longHeaderLine), "", entries({{"w", "d"}}),
       "Long", aboutKept},
      {"LoneCrLineEndsCsv", "csv", list("b,2\ra,1\r\"c\rd\",3"), "",
       entries({{"a", "1"}, {"b", "2"}, {"c \nd", "3"}})},
      {"LoneCrLineEndsTab", "tab", list("b\t2\ra\t1\r"), "", entries({{"a", "1"}, {"b", "2"}})},
      {"ByteOrderMarkCsv", "csv", list(kBom + kMarker + "-ID=[Bom]\r\nb,2\r\na,1\r\n"), "",
       entries({{"a", "1"}, {"b", "2"}}), "Bom"},
      {"ByteOrderMarkTab", "tab", list(kBom + "b\t2\r\na\t1\r\n"), "",
       entries({{"a", "1"}, {"b", "2"}})},
      // Sorted on the raw line, " zebra" came first and "zoo" could not be
      // looked up.
      {"LeadingSpaceBeforeAHeadwordTab", "tab", list(" zebra\tz\r\napple\ta\r\nzoo\to\r\n"), "",
       entries({{"apple", "a"}, {"zebra", "z"}, {"zoo", "o"}})},
      // The spaces the loader trims take no part in the order either: both
      // headwords are empty and keep the author's order.
      {"HeadwordsOfSpacesOnlyCsv", "csv", list("w,x\r\n   ,def\r\n  ,ghi\r\n"), "",
       entries({{"", "def"}, {"", "ghi"}, {"w", "x"}})},
      {"HeadwordsOfSpacesOnlyTab", "tab", list("w\tx\r\n   \tdef\r\n  \tghi\r\n"), "",
       entries({{"", "def"}, {"", "ghi"}, {"w", "x"}})},
      // Found by the pipeline fuzz target: both "f" entries stay under one
      // prefix node, where a lookup finds them.
      {"SpaceBeforeAHeadwordCsv", "csv", list("!\n\" f\"\rf"), "",
       entries({{"!", ""}, {"f", ""}, {"f", ""}})},
      {"SpacesAroundHeadwordsTab", "tab", list("g\t1\r\n f \t2\r\n!\t3\r\nf\t4\r\n"), "",
       entries({{"!", "3"}, {"f", "2"}, {"f", "4"}, {"g", "1"}})},
      {"Entries999999", "tab", [] { return numberedList(999999); }, "",
       [] {
         return Expected{999999, numbered};
       }},
      {"Entries1000000", "tab", [] { return numberedList(1000000); },
       "the word list has 1000000 entries, more than the 999999 a database can hold; split the "
       "word list\n",
       nullptr},
      // Ten chunks of text that does not compress: the first definition data
      // record overflows once its chunk files are made.
      {"IncompressibleDefinitionsOverARecord", "tab", incompressibleList,
       "the definition data record 0 would be *", nullptr},
      // The settings header line is read from the bytes the conversion reads,
      // since a pipe cannot be opened twice.
      {"HeaderLineThroughAPipe", "csv", list(kMarker + "-ID=[Piped]\r\nb,2\r\na,1\r\n"), "",
       entries({{"a", "1"}, {"b", "2"}}), "Piped", "", HostileCase::Pipe},
      {"ThroughAPipeTab", "tab", list("b\t2\r\na\t1\r\n"), "", entries({{"a", "1"}, {"b", "2"}}),
       "none", "", HostileCase::Pipe},
      // Zero bytes write nothing to the working file: only the bound on what
      // is read stops the conversion.
      {"EndlessPipeOfZerosCsv", "csv", [] { return std::string(1 << 16, '\0'); },
       "the word list list.csv is longer than 104857600 bytes, more than a database can hold; "
       "split the word list\n",
       nullptr, "none", "", HostileCase::EndlessPipe},
      // Lines of zero bytes: two bytes of copy per 64 KiB read.
      {"EndlessPipeOfEmptyLinesTab", "tab", [] { return std::string((1 << 16) - 1, '\0') + "\n"; },
       "the word list list.tab is longer than 104857600 bytes, more than a database can hold; "
       "split the word list\n",
       nullptr, "none", "", HostileCase::EndlessPipe},
  };
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, DocumentedResult) {
  const HostileCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  const std::string list = std::string("list.") + c.format;
  std::optional<qvtest::PipeFeeder> feeder;
  qvtest::ChildSetup child;
  if (c.given == HostileCase::EndlessPipe) {
    feeder.emplace(cwd / list, c.list(), qvtest::Feed::Endless);
    child.fileSizeLimit = 64 << 20;
#ifndef __SANITIZE_ADDRESS__
    // Refused once 100 MiB are read, holding no more than about that: well
    // inside 400 MB of address space (AddressSanitizer reserves terabytes).
    child.addressSpace = 400LL << 20;
#endif
    child.cpuSeconds = 60;
    child.wallSeconds = 120;
  } else if (c.given == HostileCase::Pipe) {
    feeder.emplace(cwd / list, c.list(), qvtest::Feed::Once);
    child.wallSeconds = 60;
  } else {
    writeFile(cwd / list, c.list());
  }
  const auto r = qvtest::runCompiler(
      {std::string("--source_format=") + c.format, "--infile=" + list, "--outfile=x.pdb"},
      cwd.str(), temp.str(), {}, child);
  feeder.reset();
  // Standard error holds only what the compiler tells the author about the
  // list: warnings, the note of the line at fault, the summary.
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) {
    EXPECT_EQ(line.rfind("qvmakerc", 0), 0u) << line;
  }
  if (c.report.empty()) {
    EXPECT_NE(r.err.find("qvmakerc: "), std::string::npos) << r.err;
  }

  if (!c.report.empty()) {
    EXPECT_EQ(r.exitCode, 1);
    const size_t at = r.out.find("qvmakerc error: ");
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    const std::string report = r.out.substr(at + 16);
    if (c.report.back() == '*')
      EXPECT_EQ(report.rfind(c.report.substr(0, c.report.size() - 1), 0), 0u) << report;
    else
      EXPECT_EQ(report, c.report);
    EXPECT_FALSE(qvtest::fs::exists(cwd / "x.pdb"));
    // No working copy, chunk or record file outlives the report.
    for (const std::string& name : qvtest::listFiles(temp.path()))
      EXPECT_TRUE(staysAfterAReport(name, report)) << name << " left in the working folder";
    return;
  }

  ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
  for (const auto& f : db.faults()) ADD_FAILURE() << f.text();
  // Every headword is where a lookup leads.
  for (const auto& f : qv::verifyLookups(db, qv::Language())) ADD_FAILURE() << f.text();
  EXPECT_EQ(db.container().name, c.databaseName);
  EXPECT_EQ(std::string(db.aboutRecord()), c.about);
  const Expected expected = c.entries();
  ASSERT_EQ(db.entries().size(), expected.count);
  if (!expected.at) return;
  for (size_t k = 0; k < expected.count; ++k) {
    const Entry e = expected.at(k);
    if (db.entries()[k].headword != e.first || db.entries()[k].definition != e.second) {
      ADD_FAILURE() << "entry " << k << " is \"" << db.entries()[k].headword << "\", \""
                    << db.entries()[k].definition << "\"; expected \"" << e.first << "\", \""
                    << e.second << "\"";
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileInput, ::testing::ValuesIn(hostileCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Zero bytes are dropped from the entries, and counted among the changes:
// in the build's warnings and summary, and in --check.
TEST(ZeroBytes, AreCountedAmongTheChanges) {
  for (const char* format : {"tab", "csv"}) {
    qvtest::TempDir temp;
    qvtest::TempDir cwd;
    const bool tab = std::string(format) == "tab";
    writeFile(cwd / "list.txt", tab ? "a\0b\tc\0d\r\n\0x\ty\r\n"s : "a\0b,c\0d\r\n\0x,y\r\n"s);
    const std::vector<std::string> args = {"--source_format="s + format, "--infile=list.txt",
                                           "--outfile=x.pdb"};
    const auto r = qvtest::runCompiler(args, cwd.str(), temp.str());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.err.find("qvmakerc warning: zero bytes dropped from the word list (3)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lines read; zero bytes dropped: 3; database x.pdb written\n"),
              std::string::npos)
        << r.err;
    std::vector<std::string> check = args;
    check.push_back("--check");
    const auto c = qvtest::runCompiler(check, cwd.str(), temp.str());
    EXPECT_NE(c.out.find("Warnings:\n  zero bytes dropped from the word list (3)\n"),
              std::string::npos)
        << c.out;
  }
}

// --check says so too: a build of a list that gives no entry would fail.
TEST(NoEntry, CheckSaysABuildWouldFail) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.tab", "one line\r\nanother line\r\n");
  const auto c = qvtest::runCompiler({"--source_format=tab", "--infile=list.tab", "--check"},
                                     cwd.str(), temp.str());
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(c.out.find("Result: a build would fail: the word list list.tab gives no entry: none "
                       "of its 2 lines holds a TAB between headword and definition;"),
            std::string::npos)
      << c.out;
}

}  // namespace

namespace {

// A file name holds escape, bell and newline bytes: every message that names
// it shows them by the printable rule (\xNN), so the name can neither steer
// the terminal nor split a message in two.
TEST(HostileNames, ArePrintedEscapedEverywhere) {
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  const std::string raw = "a\x1B]0;t\x07\nb";
  const std::string shown = "a\\x1B]0;t\\x07\\x0Ab";
  writeFile(cwd / (raw + ".tab"), "cat\tfeline\r\n");
  auto clean = [](const std::string& text) {
    return text.find_first_of("\x1B\x07") == std::string::npos;
  };
  struct Run {
    const char* what;
    qvtest::RunResult result;
    std::string expected;  // in standard output and error together
  };
  const std::vector<std::string> build = {"--source_format=tab", "--infile=" + raw + ".tab",
                                          "--outfile=" + raw + ".pdb"};
  std::vector<std::string> check = build;
  check.push_back("--check");
  std::vector<Run> runs;
  runs.push_back({"summary", qvtest::runCompiler(build, cwd.str(), temp.str()),
                  "; database " + shown + ".pdb written\n"});
  runs.push_back(
      {"check", qvtest::runCompiler(check, cwd.str(), temp.str()), "Check of " + shown + ".tab\n"});
  runs.push_back({"error",
                  qvtest::runCompiler({"--source_format=tab", "--infile=" + raw + ".none"},
                                      cwd.str(), temp.str()),
                  "could not open file " + shown + ".none"});
  runs.push_back({"qvdump info",
                  qvtest::runProgram(QVDUMP_PATH, {"info", raw + ".pdb"}, cwd.str(), {}),
                  "File:              " + shown + ".pdb ("});
  runs.push_back({"qvdump verify",
                  qvtest::runProgram(QVDUMP_PATH, {"verify", raw + ".pdb"}, cwd.str(), {}),
                  shown + ".pdb: sound: 1 entries"});
  runs.push_back({"qvdump cannot read",
                  qvtest::runProgram(QVDUMP_PATH, {"info", raw + ".none"}, cwd.str(), {}),
                  "cannot read " + shown + ".none: No such file or directory\n"});
  for (const Run& r : runs) {
    const std::string all = r.result.out + r.result.err;
    EXPECT_TRUE(clean(all)) << r.what << ": " << all;
    EXPECT_NE(all.find(r.expected), std::string::npos) << r.what << ": " << all;
  }
}

}  // namespace
