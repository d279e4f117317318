// Memory that runs out while a build holds the word list: each allocation
// that grows with the list is made to fail in turn (the allocation hook of
// base/allocation_fault.h), and each failure is the report "not enough
// memory to ...", after which no working file and no database is left and
// the build's buffers are freed. Then the compiler itself under a limit of
// its address space: the report and exit code 1, never an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/allocation_fault.h"
#include "engine/build_state.h"
#include "engine/settings.h"
#include "engine_fixture.h"
#include "pipeline/check.h"
#include "pipeline/pipeline.h"
#include "test_support.h"

namespace {

using qvtest::listFiles;
using qvtest::writeFile;

int g_calls = 0;
int g_failAt = 0;

bool countAndFail() { return ++g_calls == g_failAt; }

std::string wordList(bool csv) {
  std::string list;
  for (int i = 0; i < 300; ++i) {
    const std::string word = "word" + std::to_string(1000 - i);
    list += word + (csv ? "," : "\t") + "a definition of " + word + "\r\n";
  }
  return list;
}

class OutOfMemory : public qvtest::EngineFixture,
                    public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    qv::g_allocationFault = nullptr;
    EngineFixture::TearDown();
  }

  bool build(int failAt) {
    const bool csv = std::string(GetParam()) == "csv";
    const qvtest::fs::path list = lists_ / (csv ? "list.csv" : "list.tab");
    writeFile(list, wordList(csv));
    EXPECT_TRUE(qv::setDefaultSettings());
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, list.c_str()));
    EXPECT_TRUE(qv::setText(qv::g_settings.outputPath, (out_ / "x.pdb").c_str()));
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceFormat, csv ? ".csv" : ".tab"));
    g_calls = 0;
    g_failAt = failAt;
    qv::g_allocationFault = countAndFail;
    const bool built = qv::runPipeline();
    qv::g_allocationFault = nullptr;
    return built;
  }

  qvtest::TempDir lists_;
  qvtest::TempDir out_;
};

TEST_P(OutOfMemory, EachGrowingAllocationIsReportedAndLeavesNothing) {
  ASSERT_TRUE(build(0));
  const int points = g_calls;
  std::printf("%d allocations that grow with the list\n", points);
  ASSERT_GT(points, 5);
  for (int k = 1; k <= points; ++k) {
    qvtest::fs::remove(out_ / "x.pdb");
    const size_t before = fatal().size();
    EXPECT_FALSE(build(k)) << "allocation " << k;
    ASSERT_EQ(fatal().size(), before + 1) << "allocation " << k;
    EXPECT_EQ(fatal().back().rfind("not enough memory to ", 0), 0u)
        << "allocation " << k << ": " << fatal().back();
    EXPECT_EQ(listFiles(out_.path()), std::vector<std::string>{}) << "allocation " << k;
    for (const std::string& name : listFiles(work_.path()))
      EXPECT_TRUE(name == "qvmakerc.lock" || name == "_filter.txt" || name == "_tableDebug.txt")
          << "allocation " << k << " left " << name;
    EXPECT_EQ(qv::heldBuildBytes(), 0u) << "allocation " << k;
  }
}

// --check holds the list as a build does, and fails as a build fails.
TEST_P(OutOfMemory, EachGrowingAllocationFailsTheCheck) {
  ASSERT_TRUE(build(0));
  const int points = g_calls;
  for (int k = 1; k <= points; ++k) {
    ASSERT_TRUE(qv::setDefaultSettings());
    const bool csv = std::string(GetParam()) == "csv";
    ASSERT_TRUE(
        qv::setText(qv::g_settings.inputPath, (lists_ / (csv ? "list.csv" : "list.tab")).c_str()));
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, csv ? ".csv" : ".tab"));
    g_calls = 0;
    g_failAt = k;
    qv::g_allocationFault = countAndFail;
    const qv::CheckResult result = qv::runCheck();
    qv::g_allocationFault = nullptr;
    if (g_calls < k) continue;  // the check needs fewer than the build
    EXPECT_FALSE(result.passed()) << "allocation " << k;
    EXPECT_EQ(result.failure.rfind("not enough memory to ", 0), 0u)
        << "allocation " << k << ": " << result.failure;
    EXPECT_EQ(qv::heldBuildBytes(), 0u) << "allocation " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Pipelines, OutOfMemory, ::testing::Values("tab", "csv"),
                         [](const auto& p) { return std::string(p.param); });

// The compiler under an address space too small for the list it is given:
// the report and exit code 1, no abort, no working file left.
TEST(OutOfMemoryCompiler, EndsWithTheReportAndExitCodeOne) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  std::string list;
  for (int i = 0; list.size() < (60 << 20); ++i)
    list +=
        "w" + std::to_string(i) + "\t" + std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  writeFile(cwd / "list.tab", list);
  qvtest::ChildSetup child;
  // Less than ICU and the list need together: the encoding check, which
  // holds the list, runs out.
  child.addressSpace = 100LL << 20;
  child.wallSeconds = 120;
  const auto r =
      qvtest::runCompiler({"--source_format=tab", "--infile=list.tab", "--outfile=x.pdb"},
                          cwd.str(), temp.str(), {}, child);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("qvmakerc error: not enough memory to read list.tab; close other programs "
                       "or split the word list\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_FALSE(qvtest::fs::exists(cwd / "x.pdb"));
  for (const std::string& name : listFiles(temp.path()))
    EXPECT_TRUE(name == "qvmakerc.lock" || name == "_filter.txt" || name == "_tableDebug.txt")
        << name;
}

}  // namespace
