// The loader and addEntry: trimming, escapes, line ends, the two definition
// record forms, the entry limits and the "MAX WORD" line.
#include "builder/entry_store.h"

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "builder/chunks.h"
#include "engine/build_state.h"
#include "engine/settings.h"

namespace {

using qvtest::BuildFixture;
using namespace std::string_literals;

std::string bytesOf(const qv::Store& v) { return std::string(v.begin(), v.end()); }

struct LoadCase {
  const char* name;
  std::string file;
  std::string headwords;    // the store with its closing 0
  std::string definitions;  // the store with its closing 0
  std::string filter;       // _filter.txt
};

std::string longText(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::vector<LoadCase> loadCases() {
  const std::string d254 = longText(254);
  const std::string d255 = longText(255);
  return {
      {"EmptyFile", "", "\0"s, "\0"s, ""},
      {"FirstLineEmpty", "\r\ncat\tfeline\r\n", "\0"s, "\0"s, ""},
      {"CatFeline", "cat\tfeline\r\n",
       "\x04"
       "cat\0"s,
       "\x07"
       "feline\0"s,
       "cat\tfeline\r\n"},
      {"SpacesAroundEverything", "  cat  \t  feline  \r\n",
       "\x04"
       "cat\0"s,
       "\x07"
       "feline\0"s,
       "  cat  \t  feline\r\n"},
      {"LeadingTabEmptyHeadword", "\tdef\r\n", "\x01\0"s,
       "\x04"
       "def\0"s,
       "\tdef\r\n"},
      {"TrailingTabEmptyDefinition", "word\t\r\n",
       "\x05"
       "word\0"s,
       "\x01\0"s, "word\t\r\n"},
      {"LineWithoutTabIsEchoedOnly", "no tab here\r\ncat\tfeline\r\n",
       "\x04"
       "cat\0"s,
       "\x07"
       "feline\0"s,
       "no tab here\r\ncat\tfeline\r\n"},
      {"Definition254ShortForm", "w\t" + d254 + "\r\n", "\x02w\0"s, "\xFF" + d254 + "\0"s,
       "w\t" + d254 + "\r\n"},
      {"Definition255LongForm", "w\t" + d255 + "\r\n", "\x02w\0"s, "\0\x01\x02"s + d255 + "\0"s,
       "w\t" + d255 + "\r\n"},
      {"LineBreakEscape", "a\\nb\tc\\nd\r\n",
       "\x05"
       "a \nb\0"s,
       "\x05"
       "c \nd\0"s,
       "a\\nb\tc\\nd\r\n"},
      {"SpacesOnlyLineSkipped", "   \r\ncat\tfeline\r\n",
       "\x04"
       "cat\0"s,
       "\x07"
       "feline\0"s,
       "cat\tfeline\r\n"},
      {"EmptyLineStopsLoading", "a\tb\r\n\r\nc\td\r\n",
       "\x02"
       "a\0"s,
       "\x02"
       "b\0"s,
       "a\tb\r\n"},
      {"LoneCrEndsLine", "a\tb\rc\td",
       "\x02"
       "a\x02"
       "c\0"s,
       "\x02"
       "b\x02"
       "d\0"s,
       "a\tb\r\nc\td\r\n"},
      {"LoneLfStaysInEntry", "a\tb\nc\td\r\n",
       "\x02"
       "a\0"s,
       "\x06"
       "b\nc\td\0"s,
       "a\tb\nc\td\r\n"},
      {"TrailingLfAndSpacesTrimmed", "a\tb \n \r\n",
       "\x02"
       "a\0"s,
       "\x02"
       "b\0"s,
       "a\tb\r\n"},
      // A line without a TAB holds no entry, however long: a comment line of
      // a TAB word list is passed over before its length counts.
      {"LongLineWithoutTabPassedOver", "a\tb\r\n" + std::string(8192, 'c') + "\r\nd\te\r\n",
       "\x02"
       "a\x02"
       "d\0"s,
       "\x02"
       "b\x02"
       "e\0"s,
       "a\tb\r\nd\te\r\n"},
      {"LinesWithoutTabOverReadBlocks",
       std::string(3 << 20, 'c') + "\r\n" + std::string(9000, 'c') + "\rd\te\r\n" +
           std::string(8192, 'c'),
       "\x02"
       "d\0"s,
       "\x02"
       "e\0"s,
       "d\te\r\n"},
      {"LastLineWithoutLineEnd", "a\tb\r\nc\td",
       "\x02"
       "a\x02"
       "c\0"s,
       "\x02"
       "b\x02"
       "d\0"s,
       "a\tb\r\nc\td\r\n"},
  };
}

class LoadTest : public BuildFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, StoresAndFilterDump) {
  const LoadCase& c = GetParam();
  writeWordListBytes(c.file);
  // An earlier build's dump, longer than any of these, is written over:
  // nothing of it may stay behind the new one.
  qvtest::writeFile(workFile("_filter.txt"), std::string(70000, 'x'));
  ASSERT_TRUE(load());
  EXPECT_EQ(bytesOf(qv::g_build.headwords_), c.headwords);
  EXPECT_EQ(bytesOf(qv::definitionRecords()), c.definitions);
  EXPECT_EQ(qvtest::readFile(workFile("_filter.txt")), c.filter);
  // The used sizes leave out the closing bytes; seekHeadword finds every record.
  EXPECT_EQ(static_cast<size_t>(qv::g_build.headwordSize_), c.headwords.size() - 1);
  EXPECT_EQ(static_cast<size_t>(qv::g_build.definitionSize_), c.definitions.size() - 1);
  size_t at = 0;
  for (int32_t k = 0; k < qv::g_build.entryCount_; ++k) {
    EXPECT_EQ(qv::seekHeadword(k), qv::g_build.headwords_.data() + at);
    at += qv::g_build.headwords_[at];
  }
  EXPECT_EQ(at, c.headwords.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Loader, LoadTest, ::testing::ValuesIn(loadCases()), qvtest::CaseName());

// Limits of a record or a line: the entry is refused with a report that
// names it, rather than wrapping a length byte or hanging the chunk cutter.
struct LimitCase {
  const char* name;
  std::string line;
  const char* report;  // start of the report; nullptr when the line loads
};

std::vector<LimitCase> limitCases() {
  return {
      {"Headword254", std::string(254, 'h') + "\tx", nullptr},
      {"Headword255", std::string(255, 'h') + "\tx", "the headword \""},
      {"Definition8188", "h\t" + std::string(8188, 'd'), nullptr},
      {"Definition8189", "h\t" + std::string(8189, 'd'), "the definition of \"h\" is 8189 bytes"},
      {"Line8191", std::string(10, 'h') + "\t" + std::string(8180, 'd'), nullptr},
      {"Line8192", std::string(10, 'h') + "\t" + std::string(8181, 'd'),
       "line 2 of the working file is 8192 bytes"},
      {"Line8192WithTabLate", std::string(9000, 'h') + "\tx",
       "line 2 of the working file is 9002 bytes"},
  };
}

class EntryLimitTest : public BuildFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EntryLimitTest, RefusedWithReport) {
  const LimitCase& c = GetParam();
  writeWordList({"a\tfirst", c.line});
  const bool loaded = load();
  if (c.report == nullptr) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(qv::g_build.entryCount_, 2);
  } else {
    EXPECT_FALSE(loaded);
    ASSERT_EQ(fatal().size(), 1u);
    EXPECT_EQ(fatal()[0].rfind(c.report, 0), 0u) << fatal()[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Loader, EntryLimitTest, ::testing::ValuesIn(limitCases()),
                         qvtest::CaseName());

class LoaderTest : public BuildFixture {};

TEST_F(LoaderTest, MissingInputIsReported) {
  ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "absent.tab").c_str()));
  EXPECT_FALSE(load());
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "'" + (work_ / "absent.tab").string() + "' no such input file\n");
}

TEST_F(LoaderTest, MaxWordPrintedOnlyForANewLongest) {
  qv::g_build.longestHeadword_ = 0;  // as in a fresh process
  writeWordList({"ab\tx", "a\ty", "abc\tz", "xyz\tw", "b\tv"});
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(load());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "MAX WORD = ab (3)\nMAX WORD = abc (4)\n");

  // The longest is kept across builds: a second load prints only longer ones.
  writeWordList({"abc\tx", "abcde\ty"});
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(load());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "MAX WORD = abcde (6)\n");
  EXPECT_EQ(qv::g_build.longestHeadword_, 6);
}

// The loader reads the file in blocks of 1 MiB: a line end split across two
// blocks is still one line end.
struct BlockEdgeCase {
  const char* name;
  std::string end;   // the line end whose first byte is the block's last byte
  int32_t entries;   // after the lines that fill the block
  std::string tail;  // end of the definition store
};

class BlockEdgeTest : public BuildFixture, public ::testing::WithParamInterface<BlockEdgeCase> {};

TEST_P(BlockEdgeTest, LineEndAcrossTwoReadBlocks) {
  const size_t block = 1 << 20;
  std::string file;
  int32_t lines = 0;
  while (file.size() + 100 + 2 < block - 50) {
    file += "w\t" + std::string(100, 'd') + "\r\n";
    ++lines;
  }
  const size_t fill = block - 1 - file.size() - 2;  // "x\t" and the fill end at block - 1
  file += "x\t" + std::string(fill, 'y') + GetParam().end + "z\tlast\r\n";
  ASSERT_EQ(file[block - 1], '\r');
  writeWordListBytes(file);
  ASSERT_TRUE(load());
  EXPECT_EQ(qv::g_build.entryCount_, lines + GetParam().entries);
  const std::string defs = bytesOf(qv::definitionRecords());
  EXPECT_EQ(defs.substr(defs.size() - GetParam().tail.size()), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(Loader, BlockEdgeTest,
                         ::testing::Values(BlockEdgeCase{"CrLf", "\r\n", 2,
                                                         "y\x05"
                                                         "last\0"s},
                                           BlockEdgeCase{"LoneCr", "\r", 2,
                                                         "y\x05"
                                                         "last\0"s},
                                           BlockEdgeCase{"CrThenEmptyLine", "\r\r\n", 1, "yy\0"s}),
                         qvtest::CaseName());

// The dump is written over in place only when it is this user's own file
// with no other name; a hard link planted there is replaced, not written
// through.
TEST_F(LoaderTest, FilterDumpHardLinkIsNotWrittenThrough) {
  const auto other = workFile("other.txt");
  qvtest::writeFile(other, "not the loader's");
  qvtest::fs::create_hard_link(other, workFile("_filter.txt"));
  writeWordList({"cat\tfeline"});
  ASSERT_TRUE(load());
  EXPECT_EQ(qvtest::readFile(other), "not the loader's");
  EXPECT_EQ(qvtest::readFile(workFile("_filter.txt")), "cat\tfeline\r\n");
}

TEST_F(LoaderTest, FilterDumpThatCannotBeMadeDoesNotStopLoading) {
  qvtest::fs::create_directory(workFile("_filter.txt"));
  writeWordList({"cat\tfeline"});
  ASSERT_TRUE(load());
  EXPECT_EQ(qv::g_build.entryCount_, 1);
}

// The loader splits the lines over its threads. What it makes must not
// depend on that: the stores, the dump, the reports in line order, the
// first stopping line, the line numbers and the chunk cut, which it makes
// from the lengths while loading, as the walk over the stores cuts it.
struct SplitCase {
  const char* name;
  std::string line;    // put at line 12500 of 20000, in the third of four parts
  const char* report;  // how the one fatal report starts; nullptr for none
};

struct Loaded {
  bool ok = false;
  std::string headwords;
  std::string definitions;
  std::vector<uint32_t> starts;
  std::string dump;
  std::string out;
  std::vector<std::string> fatal;
  std::vector<std::tuple<size_t, size_t, int32_t, int32_t>> plans[2];
};

class LoaderSplitTest : public BuildFixture, public ::testing::WithParamInterface<SplitCase> {
 protected:
  Loaded loadWith(int jobs) {
    qv::g_settings.jobs = jobs;
    qv::g_build.longestHeadword_ = 0;
    const size_t reportsBefore = fatal().size();
    ::testing::internal::CaptureStdout();
    Loaded r;
    r.ok = load();
    r.out = ::testing::internal::GetCapturedStdout();
    r.fatal.assign(fatal().begin() + static_cast<long>(reportsBefore), fatal().end());
    r.headwords = bytesOf(qv::g_build.headwords_);
    r.definitions = bytesOf(qv::definitionRecords());
    r.starts.assign(qv::g_build.headwordStarts_.begin(), qv::g_build.headwordStarts_.end());
    r.dump = qvtest::readFile(workFile("_filter.txt"));
    for (int k = 0; k < 2; ++k)
      for (const qv::ChunkPlan& c : qv::g_build.chunkPlans_[k])
        r.plans[k].emplace_back(c.offset, c.size, c.first, c.count);
    return r;
  }
};

TEST_P(LoaderSplitTest, FourThreadsMakeWhatOneMakes) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    // Headwords that grow now and then in every part, some shorter than an
    // earlier part's longest; escapes next to the TAB and the spaces.
    const std::string head = std::string(1 + (i * 7919) % 13 + i / 1600, 'a' + i % 26);
    switch (i % 5) {
      case 0: lines.push_back(head + "\tdef " + std::to_string(i) + "\\nline two"); break;
      case 1: lines.push_back("\\n" + head + " \\n\t\\n  " + std::string(i % 300, 'd')); break;
      case 2: lines.push_back("  " + head + "  \t  spaced  \n "); break;
      case 3: lines.push_back(head + "\\\\n\t" + std::string(200 + i % 900, 'e')); break;
      default: lines.push_back(i % 10 == 4 ? "no tab here" : "   "); break;
    }
  }
  lines[2000] = std::string(9000, 'x');  // passed over: does not count as a line
  lines[12500] = GetParam().line;
  writeWordList(lines);
  const Loaded one = loadWith(1);
  const Loaded four = loadWith(4);
  EXPECT_EQ(four.ok, one.ok);
  EXPECT_EQ(four.headwords, one.headwords);
  EXPECT_EQ(four.definitions, one.definitions);
  EXPECT_EQ(four.starts, one.starts);
  EXPECT_EQ(four.dump, one.dump);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.fatal, one.fatal);
  EXPECT_EQ(four.plans[0], one.plans[0]);
  EXPECT_EQ(four.plans[1], one.plans[1]);
  // The cut made while loading is the stores' own.
  qv::g_build.plannedEntries_[0] = qv::g_build.plannedEntries_[1] = -1;
  qv::countChunks(qv::ChunkKind::Word);
  qv::countChunks(qv::ChunkKind::Definition);
  const Loaded walked = [&] {
    Loaded r;
    for (int k = 0; k < 2; ++k)
      for (const qv::ChunkPlan& c : qv::g_build.chunkPlans_[k])
        r.plans[k].emplace_back(c.offset, c.size, c.first, c.count);
    return r;
  }();
  EXPECT_EQ(walked.plans[0], four.plans[0]);
  EXPECT_EQ(walked.plans[1], four.plans[1]);
  // The line passed over before it does not count: it is line 12500.
  if (GetParam().report == nullptr) {
    EXPECT_TRUE(four.fatal.empty());
  } else {
    ASSERT_EQ(four.fatal.size(), 1u);
    EXPECT_EQ(four.fatal[0].rfind(GetParam().report, 0), 0u) << four.fatal[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderSplitTest,
    ::testing::Values(SplitCase{"NoStop", "mid\tentry", nullptr},
                      SplitCase{"EmptyLineStops", "", nullptr},
                      SplitCase{"LongLineWithTab", "long\t" + std::string(9000, 'y'),
                                "line 12500 of the working file is 9005 bytes"},
                      SplitCase{"HeadwordTooLong", std::string(300, 'h') + "\tdef",
                                "the headword \"hhhh"},
                      SplitCase{"DefinitionTooLong", "w\t" + std::string(8189, 'z'),
                                "the definition of \"w\" is 8189 bytes"}),
    qvtest::CaseName());

}  // namespace
