// Every limit of the format ends the build before the database is written,
// with a report that names the limit, the figure reached and what to do; the
// previous database stays as it was and the build's files are cleared away.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "build_fixture.h"
#include "builder/chunks.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/settings.h"

namespace {

using qvtest::BuildFixture;
namespace fs = qvtest::fs;

// Feeds the build word lists that sit on or just past a size limit and compares what comes back.
// Each LimitCase pairs a setup function with the report it should cause; the parameterised test
// plants an old output file, runs the setup, builds, and then checks the report, the output
// folder, the working folder and the memory still held. An empty report marks a list that must
// still build. The two tests at the end call the loader and the chunk counter directly, without a
// whole build.
std::string repeatLine(const std::string& line, size_t n) {
  std::string s;
  s.reserve((line.size() + 2) * n);
  for (size_t i = 0; i < n; ++i) s += line + "\r\n";
  return s;
}

std::string alternating(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i % 2 == 0 ? "a\tx\r\n" : "b\tx\r\n";
  return s;
}

// Definitions of bytes that do not repeat: ten chunks of them do not fit one
// data record.
std::string incompressible(size_t entries, unsigned seed) {
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::string s;
  // Each definition record is 8003 bytes, so two never share a chunk of 8191. The bytes take 250
  // values, close to 8 bits each, so ten streams come to nearly 80000 bytes, past the 65535 a
  // record can hold.
  for (size_t i = 0; i < entries; ++i) {
    s += "w\t";
    for (size_t k = 0; k < 8000; ++k) {
      char c;
      do c = static_cast<char>(rng() & 0xFF);
      while (c == 0 || c == 9 || c == 10 || c == 13 || c == 32 || c == '\\');
      s += c;
    }
    s += "\r\n";
  }
  return s;
}

// The fixture names the case as its parameter and the case's setup takes the fixture, so one of
// them has to be declared ahead.
struct LimitCase;

class LimitTest : public BuildFixture, public ::testing::WithParamInterface<LimitCase> {
 public:
  void input(const std::string& bytes) { writeWordListBytes(bytes); }
  fs::path inputPath() const { return workFile("words.tab"); }
};

struct LimitCase {
  const char* name;
  std::function<void(LimitTest&)> setup;  // writes the working file and any other input
  std::string report;                     // "" when the build goes through
};

TEST_P(LimitTest, ReportedBeforeAnyOutput) {
  const LimitCase& c = GetParam();
  const std::string previous = "the previous database";
  // The old file must be in place before the build, or the later comparison could not show that a
  // refused build left it alone.
  qvtest::writeFile(outputPath(), previous);
  c.setup(*this);
  const bool built = build();
  if (c.report.empty()) {
    EXPECT_TRUE(built) << fatal()[0];
    // Without this a build that returned true but wrote nothing would pass.
    EXPECT_NE(output(), previous);
    return;
  }
  EXPECT_FALSE(built);
  ASSERT_EQ(fatal().size(), 1u);
  std::string expected = c.report;
  // The case table is made before any test body runs, so the path of the about file is filled in
  // here.
  const size_t at = expected.find("@ABOUT");
  if (at != std::string::npos) expected.replace(at, 6, qv::g_settings.aboutPath);
  // A trailing '*' means only the text before it is compared, for reports whose rest depends on
  // compressed sizes or paths.
  if (expected.back() == '*') {
    EXPECT_EQ(fatal()[0].rfind(expected.substr(0, expected.size() - 1), 0), 0u) << fatal()[0];
  } else {
    EXPECT_EQ(fatal()[0], expected);
  }
  EXPECT_EQ(output(), previous);
  EXPECT_EQ(qvtest::listFiles(out_.path()), std::vector<std::string>{"dict.pdb"});
  for (const std::string& name : workFiles())
    EXPECT_FALSE(qv::isBuildFileName(name) || name == "1.bin" || name == "2.bin") << name;
  // The abandoned build holds no memory.
  EXPECT_EQ(qv::heldBuildBytes(), 0u);
}

// The limits follow from 16-bit sizes. The prefix table takes 2 + 16 bytes a node: 4095 nodes give
// 65522 bytes, 4096 give 65538. An index takes 110 bytes a data record: 595 give 65450, 596 give
// 65560. 5950 full chunks fill 595 data records of ten, and the open record after them is the
// 596th.
std::vector<LimitCase> limitCases() {
  auto list = [](std::string bytes) {
    return [bytes = std::move(bytes)](LimitTest& t) { t.input(bytes); };
  };
  return {
      {"Entries1000000", list(repeatLine("a\tb", 1000000)),
       "the word list has 1000000 entries, more than the 999999 a database can hold; split the "
       "word list\n"},
      {"PrefixNodes4095", list(alternating(4095)), ""},
      {"PrefixNodes4096", list(alternating(4096)),
       "the prefix table needs 4096 nodes, more than the 4095 nodes its record can hold; split the "
       "word list\n"},
      {"NodeEntries65535", list(repeatLine("a\tx", 65535)), ""},
      {"NodeEntries65536", list(repeatLine("a\tx", 65536)),
       "the prefix node \"a\" holds 65536 entries, more than the 65535 entries a node can count; "
       "split the word list\n"},
      {"DataRecordOver65535", list(incompressible(10, 31337)),
       "the definition data record 0 would be *"},
      {"DefinitionDataRecords596", list(repeatLine("w\t" + std::string(8188, 'd'), 5950)),
       "the definition chunks need 596 data records, more than the 595 a chunk index record can "
       "list (about 48 MB of text of one kind); split the word list\n"},
      {"WordDataRecords596", list(repeatLine(std::string(254, 'h') + "\tx", 5950 * 32)),
       "the word chunks need 596 data records, more than the 595 a chunk index record can list "
       "(about 48 MB of text of one kind); split the word list\n"},
      {"OptionalRecord65535",
       [](LimitTest& t) {
         t.input("a\tb\r\n");
         qv::g_settings.aboutWritten = 1;
         qvtest::writeFile(qv::g_settings.aboutPath, std::string(65535, 'a'));
       },
       ""},
      {"OptionalRecord65536",
       [](LimitTest& t) {
         t.input("a\tb\r\n");
         qv::g_settings.aboutWritten = 1;
         qvtest::writeFile(qv::g_settings.aboutPath, std::string(65536, 'a'));
       },
       "@ABOUT is 65536 bytes, more than the 65535 bytes a record can hold; shorten it\n"},
      {"WorkingFileOver2GB",
       [](LimitTest& t) {
         const fs::path path = t.inputPath();
         qvtest::writeFile(path, "a\tb\r\n");
         fs::resize_file(path, 0x7F000001);  // sparse: nothing is read before the check
       },
       "'*"},
  };
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitTest, ::testing::ValuesIn(limitCases()), qvtest::CaseName());

class ChunkIndexBoundaryTest : public BuildFixture {};

TEST_F(ChunkIndexBoundaryTest, FiveHundredNinetyFiveRecordsFit) {
  // 5949 one-entry chunks need 595 data records, the last one open.
  writeWordListBytes(repeatLine("w\t" + std::string(8188, 'd'), 5949));
  // Loading is enough here: the chunks are counted from the loaded entries, so nothing needs
  // compressing.
  ASSERT_TRUE(load());
  EXPECT_EQ(qv::countChunks(qv::ChunkKind::Definition), 5949);
  EXPECT_TRUE(qv::checkChunkIndexLimits());
}

TEST_F(ChunkIndexBoundaryTest, NineHundredNinetyNineThousandNineHundredNinetyNineEntriesLoad) {
  writeWordListBytes(repeatLine("a\tb", 999999));
  EXPECT_TRUE(load());
}

}  // namespace
