// The engine in its editor form: reset to the start state, reports through
// sinks that return, steps that return false after their report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "build_fixture.h"
#include "engine/state.h"
#include "engine_fixture.h"
#include "input/csv_scanner.h"
#include "pipeline/pipeline.h"
#include "test_support.h"

namespace {

using qvtest::writeFile;

// The recording functions below have no object behind them, so what they receive is kept in these
// two globals. SetUp empties both, since tests that run in one process would otherwise find the
// reports of the test before.
std::vector<std::string> g_texts;
std::vector<std::string> g_scannerFailures;
void recordText(const char* text) { g_texts.emplace_back(text); }
void recordScannerFailure(const char* message) { g_scannerFailures.emplace_back(message); }

class EditorForm : public qvtest::EngineFixture {
 protected:
  // The base SetUp runs first, so that the editor host and the two sinks set here stand whatever
  // that call left behind.
  void SetUp() override {
    EngineFixture::SetUp();
    qv::g_host = qv::Host::Editor;
    g_texts.clear();
    g_scannerFailures.clear();
    qv::setTextSink(recordText);
    qv::setScannerFailureSink(recordScannerFailure);
  }

  // An ASSERT in here ends only this function: the test goes on, with the failure recorded. The
  // list and the database are put in lists_, away from the working folder, so that workFiles()
  // does not count them.
  void useWordList(const std::string& bytes, const char* format) {
    const std::string list = (lists_ / "list").string();
    writeFile(list, bytes);
    ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, list.c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, format));
    ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, (lists_ / "out.pdb").c_str()));
  }

  // The working folder without the lock file, which always stays.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names = qvtest::listFiles(work_.path());
    std::erase(names, "qvmakerc.lock");
    return names;
  }

  qvtest::TempDir lists_;
};

TEST_F(EditorForm, UnknownSourceFormatIndexesNothing) {
  ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, ".xls"));
  // The 7 is there to be left alone: a refused format must return false without touching the
  // caller's index.
  size_t index = 7;
  EXPECT_FALSE(qv::sourceFormatIndex(index));
  EXPECT_EQ(index, 7u);
  EXPECT_FALSE(qv::runPipeline());
  // The report stands twice because the format is looked up twice, once by the direct call and
  // once by runPipeline. The empty progress shows that the pipeline refuses the format before its
  // first progress number.
  EXPECT_EQ(fatal(),
            (std::vector<std::string>{"undefined source format\n", "undefined source format\n"}));
  EXPECT_TRUE(progress().empty());
}

struct FailedStepCase {
  const char* name;
  const char* format;
  std::string list;
  std::string report;
};

// Without this, GoogleTest would print a failing case as the raw bytes of the struct.
void PrintTo(const FailedStepCase& c, std::ostream* os) { *os << c.name; }

class FailedStep : public EditorForm, public ::testing::WithParamInterface<FailedStepCase> {};

// Each step's false ends the pipeline: no later step runs, no database is
// written, the progress ends at Error and the working files are gone.
TEST_P(FailedStep, EndsThePipelineAtItsReport) {
  const FailedStepCase& c = GetParam();
  // With cutLong at 0 an over-long word is a report that ends the build.
  qv::g_settings.cutLong = 0;
  useWordList(c.list, c.format);
  EXPECT_FALSE(qv::runPipeline());
  EXPECT_EQ(fatal(), std::vector<std::string>{c.report});
  const int error = qv::progressNumber(qv::Progress::Error);
  // The list holds just the first number and the error, so a step that ran on after the report
  // would show as a further number between or behind them.
  EXPECT_EQ(progress(), (std::vector<int>{1, error}));
  EXPECT_FALSE(qvtest::fs::exists(lists_ / "out.pdb"));
  EXPECT_EQ(workFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStep,
    ::testing::Values(
        FailedStepCase{"Conversion", ".csv", "a,b\r\nc\"d\r\ne,f\r\n", "Error parsing at line: 2"},
        FailedStepCase{"LengthPassOfACsvList", ".csv", std::string(26, 'h') + ",d\r\n",
                       "word length is more than 25 bytes, line 1\n"},
        FailedStepCase{"LengthPassOfATabList", ".tab", std::string(26, 'h') + "\td\r\n",
                       "word length is more than 25 bytes, line 1\n"}),
    qvtest::CaseName());

TEST_F(EditorForm, ReadErrorIsHandedToTheScannerSinkAndTheConversionReturns) {
  // On Linux this file opens, but a read at its start fails because nothing is mapped at address
  // 0. That gives a read error without a broken disk.
  if (!qvtest::fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail a read";
  ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, "/proc/self/mem"));
  std::string path;
  // The step is called on its own, outside runPipeline, so the test itself removes the working
  // file named in path at the end.
  EXPECT_FALSE(qv::convertCsv(path));
  ASSERT_EQ(g_scannerFailures.size(), 1u);
  // rfind with position 0 asks whether the message starts with this text; what follows the last
  // colon is left open.
  EXPECT_EQ(g_scannerFailures[0].rfind("qvmakerc: could not read /proc/self/mem: ", 0), 0u)
      << g_scannerFailures[0];
  EXPECT_EQ(qv::g_failureMark, 1);
  EXPECT_STREQ(qv::g_settings.inputPath, "");
  qv::removeWorkingFile(path);
}

TEST_F(EditorForm, BuildLinesReachTheTextSink) {
  qv::g_host = qv::Host::Compiler;  // the itemsCount line is the compiler's
  useWordList("pear\tx\r\napple\ty\r\nfig\tz\r\n", ".tab");
  EXPECT_TRUE(qv::runPipeline());
  // Of pear, apple and fig the longest is apple, and its 5 letters are printed as 6. The three
  // lines of the list give the count of 3.
  EXPECT_EQ(g_texts, (std::vector<std::string>{"MAX WORD = apple (6)\n", "itemsCount = 3\n"}));
  EXPECT_TRUE(fatal().empty());
}

TEST_F(EditorForm, ResetPutsEveryObjectBack) {
  // Each value differs from the one expected after the reset, so a field that the reset skips
  // would fail. The line counter goes from 9 back to 1, not to 0.
  qv::g_failureMark = 1;
  qv::g_conversion.lineCounter = 9;
  qv::g_conversion.layoutChanged = 1;
  qv::g_conversion.state = qv::ScanState::SkipRest;
  qv::g_build.longestHeadword_ = 12;
  qv::g_build.entryCount_ = 3;
  qv::g_build.headwords_.assign(5, 1);
  ASSERT_TRUE(qv::g_sourceLanguage.select("Russian"));

  qv::resetEngineState();
  EXPECT_EQ(qv::g_host, qv::Host::Compiler);
  EXPECT_EQ(qv::g_failureMark, 0);
  EXPECT_EQ(qv::g_conversion.state, qv::ScanState::FieldStart);
  EXPECT_EQ(qv::g_conversion.lineCounter, 1);
  EXPECT_EQ(qv::g_conversion.layoutChanged, 0);
  EXPECT_EQ(qv::g_build.longestHeadword_, 0);
  EXPECT_EQ(qv::g_build.entryCount_, 0);
  EXPECT_TRUE(qv::g_build.headwords_.empty());
  EXPECT_TRUE(qv::g_sourceLanguage.isCState());
  EXPECT_STREQ(qv::g_settings.workFolder, "");
  for (int level = 0; level < 4; ++level) EXPECT_EQ(qv::g_build.nodeCount_[level], 0);

  // No sink is installed: reports go nowhere, and a fatal one returns.
  const size_t fatals = fatal().size();
  // The reset has also taken away the sinks that SetUp installed, so these four calls must leave
  // the recorded lists as they are. The fatal reports are compared with a count taken just before.
  qv::reportText("lost\n");
  qv::reportProgress(qv::Progress::Analyzing);
  qv::reportScannerFailure("lost");
  qv::reportFatal("lost\n");
  EXPECT_TRUE(g_texts.empty());
  EXPECT_TRUE(g_scannerFailures.empty());
  EXPECT_EQ(fatal().size(), fatals);
  EXPECT_TRUE(progress().empty());
  // The mark was 0 after the reset, so it is raised by reporting itself and does not depend on a
  // sink.
  EXPECT_EQ(qv::g_failureMark, 1);
}

}  // namespace
