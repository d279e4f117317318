// The engine's session: each build begins from the same state whatever ran
// before it in the process, sinks are installed for the length of a run,
// and a build started while one runs is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "build_fixture.h"  // CaseName
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "engine_fixture.h"
#include "pipeline/check.h"
#include "pipeline/pipeline.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

constexpr char kEpoch[] = "1700000000";

// One word list and the language it is built in. The words sort apart
// under French and under the C state ("eclat" with an e acute in
// windows-1252), so a language left over from an earlier build shows.
struct ListBuild {
  const char* language;
  std::string bytes;
};

const ListBuild kFrench{"French",
                        "Zoo,z\r\n\xE9"
                        "clat,e\r\nezra,f\r\napple,a\r\neclair,d\r\n"};
const ListBuild kNone{"",
                      "Zoo,z\r\n\xE9"
                      "clat,e\r\nezra,f\r\napple,a\r\neclair,d\r\n"};
const ListBuild kRussian{"Russian", "\xE4\xE0,a\r\n\xC0\xE1,b\r\nzz,c\r\n\xE0\xE0,d\r\n"};

struct OrderCase {
  const char* name;
  ListBuild first;
  ListBuild second;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SessionTest : public qvtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
  }
  void TearDown() override {
    ::unsetenv("SOURCE_DATE_EPOCH");
    EngineFixture::TearDown();
  }

  // The settings of a compiler run for list, as its options would set them.
  void useList(const ListBuild& list, const std::string& name) {
    const std::string path = (lists_ / (name + ".csv")).string();
    writeFile(path, list.bytes);
    ASSERT_TRUE(qv::setDefaultSettings());
    ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, path.c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, (lists_ / (name + ".pdb")).c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceLanguage, list.language));
  }

  // The database of list from the compiler in a process of its own.
  std::string freshProcessBytes(const ListBuild& list, const std::string& name) {
    const std::string path = (lists_ / (name + ".csv")).string();
    writeFile(path, list.bytes);
    const std::string out = (lists_ / (name + ".fresh.pdb")).string();
    std::vector<std::string> args = {"--infile=" + path, "--outfile=" + out};
    if (list.language[0] != '\0') args.push_back(std::string("--source_language=") + list.language);
    const qvtest::RunResult r =
        qvtest::runCompiler(args, lists_.str(), work_.str(), {{"SOURCE_DATE_EPOCH", kEpoch}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return readFile(out);
  }

  std::string buildInProcess(const ListBuild& list, const std::string& name) {
    useList(list, name);
    EXPECT_TRUE(qv::runPipeline());
    EXPECT_TRUE(fatal().empty());
    return readFile(lists_ / (name + ".pdb"));
  }

  qvtest::TempDir lists_;
};

class BuildOrder : public SessionTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(BuildOrder, TwoBuildsInOneProcessGiveTheBytesOfTwoFreshProcesses) {
  const OrderCase& c = GetParam();
  const std::string first = buildInProcess(c.first, "first");
  const std::string second = buildInProcess(c.second, "second");
  EXPECT_EQ(first, freshProcessBytes(c.first, "first"));
  EXPECT_EQ(second, freshProcessBytes(c.second, "second"));
}

INSTANTIATE_TEST_SUITE_P(Languages, BuildOrder,
                         ::testing::Values(OrderCase{"FrenchThenNone", kFrench, kNone},
                                           OrderCase{"NoneThenFrench", kNone, kFrench},
                                           OrderCase{"FrenchThenRussian", kFrench, kRussian},
                                           OrderCase{"RussianThenFrench", kRussian, kFrench}),
                         qvtest::CaseName());

// What a build and a check started from inside a running build's progress
// sink gave back.
struct Nested {
  bool running = false;
  bool built = true;
  std::string checkFailure;
  int calls = 0;
};
Nested g_nested;
std::vector<int> g_steps;

void startAnotherBuild(int step) {
  g_steps.push_back(step);
  if (step != qv::progressNumber(qv::Progress::Sorting)) return;
  ++g_nested.calls;
  g_nested.running = qv::buildRunning();
  g_nested.built = qv::runPipeline();
  g_nested.checkFailure = qv::runCheck().failure;
}

TEST_F(SessionTest, BuildStartedDuringABuildIsRefusedAndTheFirstGoesOn) {
  g_nested = Nested{};
  g_steps.clear();
  useList(kFrench, "outer");
  qv::setProgressSink(startAnotherBuild);
  EXPECT_TRUE(qv::runPipeline());
  EXPECT_EQ(g_nested.calls, 1);
  EXPECT_TRUE(g_nested.running);
  EXPECT_FALSE(g_nested.built);
  EXPECT_EQ(g_nested.checkFailure, qv::kBuildRunning);
  // The refusals reported nothing and took nothing from the running build.
  EXPECT_TRUE(fatal().empty());
  EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), qv::progressNumber(qv::Progress::Error)), 0);
  EXPECT_FALSE(qv::buildRunning());
  EXPECT_EQ(readFile(lists_ / "outer.pdb"), freshProcessBytes(kFrench, "outer"));
}

void noText(const char*) {}
void noNotice(const char*) {}

TEST_F(SessionTest, CheckPutsBackTheSinksItFound) {
  useList(kFrench, "checked");
  qv::setTextSink(noText);
  qv::setNoticeSink(noNotice);
  const qv::EngineSinks before = qv::installedSinks();
  EXPECT_TRUE(qv::runCheck().passed());
  const qv::EngineSinks after = qv::installedSinks();
  EXPECT_EQ(after.fatal, before.fatal);
  EXPECT_EQ(after.scannerFailure, before.scannerFailure);
  EXPECT_EQ(after.progress, before.progress);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.notice, before.notice);
  EXPECT_FALSE(qv::buildRunning());
}

void otherFatal(const char*) {}
std::vector<int> g_buildSteps;
void recordStep(int step) { g_buildSteps.push_back(step); }

TEST_F(SessionTest, BuildWithItsOwnSinksPutsBackTheOnesBefore) {
  useList(kNone, "own");
  const qv::EngineSinks before = qv::installedSinks();
  g_buildSteps.clear();
  qv::EngineSinks mine;
  mine.progress = recordStep;
  EXPECT_TRUE(qv::runPipeline(mine));
  EXPECT_FALSE(g_buildSteps.empty());
  EXPECT_EQ(qv::installedSinks().progress, before.progress);
  EXPECT_EQ(qv::installedSinks().fatal, before.fatal);
  EXPECT_EQ(qv::installedSinks().text, before.text);
}

TEST_F(SessionTest, SinkScopesNestAndRestore) {
  const qv::EngineSinks outer = qv::installedSinks();
  {
    qv::EngineSinks mine;
    mine.fatal = otherFatal;
    const qv::SinkScope scope(mine);
    EXPECT_EQ(qv::installedSinks().fatal, &otherFatal);
    EXPECT_EQ(qv::installedSinks().progress, nullptr);
    {
      const qv::SinkScope none{qv::EngineSinks{}};
      EXPECT_EQ(qv::installedSinks().fatal, nullptr);
    }
    EXPECT_EQ(qv::installedSinks().fatal, &otherFatal);
  }
  EXPECT_EQ(qv::installedSinks().fatal, outer.fatal);
  EXPECT_EQ(qv::installedSinks().progress, outer.progress);
}

}  // namespace
