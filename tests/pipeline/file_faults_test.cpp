// Every file operation of a build fails in turn: the Nth open, read, write,
// sync or rename for N = 1, 2, ... until a build meets no fault. After each
// failure the previous database is whole, no file of the build is left
// behind and the report names the file; the tests of the real system for
// each kind of fault are in tests/main/faults_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/file_env.h"
#include "build_fixture.h"  // CaseName
#include "engine/report.h"
#include "engine/settings.h"
#include "engine_fixture.h"
#include "fault_env.h"
#include "format/word_list_format.h"
#include "pipeline/pipeline.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

const std::string kPrevious = "the previous database";

struct FaultCase {
  const char* name;
  const char* format;
  std::string list;
  bool debug;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> g_reports;
void record(const char* text) { g_reports.emplace_back(text); }
// A fatal report and the system's reason behind it, as the compiler's sink
// prints them.
void recordFatalAndReason(const char* text) {
  g_reports.emplace_back(text);
  const char* reason = qv::takeFatalReason();
  if (*reason != '\0') g_reports.emplace_back(reason);
}

class FileFaults : public qvtest::EngineFixture, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override {
    ::unsetenv("SOURCE_DATE_EPOCH");
    EngineFixture::TearDown();
  }

  // The settings of one build of the case's list, with the previous
  // database at the output path.
  void prepare(const FaultCase& c) {
    writeFile(list(), c.list);
    writeFile(output(), kPrevious);
    ASSERT_TRUE(qv::setDefaultSettings());
    ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, list().c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, output().c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, c.format));
    qv::g_settings.debug = c.debug ? 1 : 0;
    qv::g_settings.jobs = 1;
  }

  bool build(qvtest::FaultEnv& env) {
    g_reports.clear();
    qv::EngineSinks sinks;
    sinks.fatal = recordFatalAndReason;
    sinks.scannerFailure = record;
    sinks.notice = record;
    const qv::SinkScope scope(sinks);
    const qv::FileEnvScope faults(env);
    return qv::runPipeline();
  }

  std::string list() const { return (lists_ / "list").string(); }
  std::string output() const { return (out_ / "dict.pdb").string(); }

  // The working folder without the lock file and the two dumps, which
  // always stay.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names = qvtest::listFiles(work_.path());
    for (const char* kept : {"qvmakerc.lock", "_filter.txt", "_tableDebug.txt"})
      std::erase(names, kept);
    return names;
  }

  qvtest::TempDir lists_;
  qvtest::TempDir out_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_P(FileFaults, EachFailedOperationKeepsThePreviousDatabaseAndNamesTheFile) {
  const FaultCase& c = GetParam();
  prepare(c);
  // The dumps stay between builds and are written over in place; a first
  // build makes them, so that every counted build opens them the same way.
  qvtest::FaultEnv first(0);
  ASSERT_TRUE(build(first)) << joined(g_reports);
  prepare(c);
  qvtest::FaultEnv clean(0);
  ASSERT_TRUE(build(clean)) << joined(g_reports);
  const std::string expected = readFile(output());
  ASSERT_GT(clean.operations(), 0);

  long failures = 0;
  std::set<std::string> failedKinds;  // "write _filter.txt" and the like
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 100000) << "the operations never end";
    prepare(c);
    qvtest::FaultEnv env(n);
    const bool built = build(env);
    if (!env.failed()) {
      EXPECT_TRUE(built) << joined(g_reports);
      EXPECT_EQ(readFile(output()), expected);
      break;
    }
    ++failures;
    failedKinds.insert(env.failedOperation() + " " +
                       qvtest::fs::path(env.failedPath()).filename().string());
    const std::string what = "operation " + std::to_string(n) + ", " + env.failedOperation() +
                             " of " + env.failedPath() + "\n" + joined(g_reports);
    EXPECT_EQ(qvtest::listFiles(out_.path()), std::vector<std::string>{"dict.pdb"}) << what;
    if (built) {
      // A fault the build could go past (a debug dump) leaves the database
      // as a build without it makes it.
      EXPECT_EQ(readFile(output()), expected) << what;
      continue;
    }
    EXPECT_EQ(readFile(output()), kPrevious) << what;
    if (!c.debug) {
      EXPECT_EQ(workFiles(), std::vector<std::string>{}) << what;
    }
    // The report names the file, or the folder of a working file it could
    // not make.
    const std::string reports = joined(g_reports);
    const std::string folder = qvtest::fs::path(env.failedPath()).parent_path().string();
    EXPECT_TRUE(reports.find(env.failedPath()) != std::string::npos ||
                reports.find(folder) != std::string::npos)
        << what;
    // And the system's reason.
    EXPECT_NE(reports.find(std::strerror(env.failedErrno())), std::string::npos) << what;
  }
  std::printf("%ld operations failed in turn\n", failures);
  EXPECT_EQ(failures, clean.operations());
  // The folder lock's opening and the word list's reads are among them, and
  // the dump of the list, which the loader's threads write in place: its
  // opening and its writes.
  for (const char* kind :
       {"open qvmakerc.lock", "open list", "read list", "open _filter.txt", "write _filter.txt"})
    EXPECT_TRUE(failedKinds.contains(kind)) << kind;
  // So are the reads of a record file the settings header line wrote.
  if (c.list.find("ABOUT=") != std::string::npos) {
    EXPECT_TRUE(failedKinds.contains("read _about.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, FileFaults,
    ::testing::Values(
        FaultCase{"CsvWithHeaderLine", ".csv",
                  std::string(qv::kHeaderMarker) +
                      "-VERSION=[1.3.5]-ID=[Dict]-ABOUT=[about it]-ABBREVIATION=[a\\nb]\r\n" +
                      "pear,a fruit\r\napple,another\r\n\"fig\",\"a third, quoted\"\r\n",
                  false},
        FaultCase{"Tab", ".tab", "pear\ta fruit\r\napple\tanother\r\nfig\ta third\r\n", false},
        FaultCase{"CsvInDebugMode", ".csv", "pear,a fruit\r\napple,another\r\nfig,a third\r\n",
                  true}),
    qvtest::CaseName());

// The reader's opening of a database fails at each of its operations with
// the file and the system's reason, and reads it whole once none fails.
TEST_F(FileFaults, ReaderNamesTheFileAndTheReasonOfEachFailedOperation) {
  const FaultCase& c = {"Tab", ".tab", "pear\ta fruit\r\napple\tanother\r\n", false};
  prepare(c);
  qvtest::FaultEnv clean(0);
  ASSERT_TRUE(build(clean)) << joined(g_reports);
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    qvtest::FaultEnv env(n);
    qv::DatabaseReader reader;
    bool opened = false;
    {
      const qv::FileEnvScope faults(env);
      opened = reader.open(output());
    }
    if (!env.failed()) {
      EXPECT_TRUE(opened);
      EXPECT_TRUE(reader.faults().empty());
      EXPECT_EQ(reader.entryCount(), 2u);
      break;
    }
    EXPECT_FALSE(opened);
    ASSERT_FALSE(reader.faults().empty());
    const std::string text = reader.faults()[0].text();
    EXPECT_NE(text.find(output()), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(env.failedErrno())), std::string::npos) << text;
  }
}

}  // namespace
