// buildDictionary end to end: the database container, the record order, the
// files left in the working folder, progress, dates and the output file.
#include "builder/builder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "build_fixture.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "main/compiler_sinks.h"
#include "reader/database_reader.h"

namespace {

using qvtest::be16;
using qvtest::be32;
using qvtest::BuildFixture;
using qvtest::readFile;
using qvtest::writeFile;
namespace fs = qvtest::fs;
using namespace std::string_literals;

// Drives whole builds and checks what they leave on disk and report. A test changes g_settings or
// plants files first, writes a word list, calls build(), and then looks at the output bytes, at
// the records cut out by splitRecords or at the fields DatabaseReader finds. Settings have to be
// in place before build(), and fatal() gathers the reports of all builds in one test. Most tests
// share these three entries, which give two prefix nodes and a single chunk of each kind, so the
// plain database has six records.
const std::vector<std::string> kThreeEntries = {"apple\tfruit", "Avocado\tfruit too",
                                                "banana\tyellow"};

class BuilderTest : public BuildFixture {};

// The six records are the header, the prefix table, the word index, the definition index, one word
// data record and one definition data record.
TEST_F(BuilderTest, SixRecordsAndTheContainerHeader) {
  ASSERT_TRUE(qv::setText(qv::g_settings.identifier, "MyDict"));
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  const std::string db = output();
  EXPECT_EQ(db.substr(0, 32), "MyDict" + std::string(26, '\0'));
  EXPECT_EQ(be16(db, 32), 0);  // attributes
  EXPECT_EQ(be16(db, 34), 1);  // version
  EXPECT_EQ(be32(db, 36), be32(db, 40));
  EXPECT_EQ(db.substr(44, 16), std::string(16, '\0'));
  EXPECT_EQ(db.substr(60, 8), "DICTGlsv");
  EXPECT_EQ(db.substr(68, 8), std::string(8, '\0'));
  ASSERT_EQ(be16(db, 76), 6);
  EXPECT_EQ(db.substr(78, 4), "\0\0\0\x80"s);  // 78 + 48 + 2
  // Each entry of the record list is 8 bytes: a 4-byte offset, then 4 bytes that stay zero.
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(db.substr(78 + 8 * k + 4, 4), std::string(4, '\0'));
  EXPECT_EQ(db.substr(126, 2), "\0\0"s);
  EXPECT_EQ(be32(db, 86), 128u + 550);  // the header record fills bytes 128 to 677
  const auto records = qvtest::splitRecords(db);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].size(), 550u);
  // A 2-byte count and 16 bytes a node. "apple" and "Avocado" share the node "a", so case does not
  // split a node.
  EXPECT_EQ(records[1].size(), 2u + 16 * 2);  // a and b
  EXPECT_EQ(records[2].size(), 110u);
  EXPECT_EQ(records[3].size(), 110u);
  // An index record repeats the first 110 bytes of its data record, the part that describes the
  // chunks; with one data record of each kind the index is just that copy.
  EXPECT_EQ(records[2], records[4].substr(0, 110));
  EXPECT_EQ(records[3], records[5].substr(0, 110));
  EXPECT_EQ(be32(records[0], 26), 3u);
}

// A list that gives no entry is no dictionary: refused, with what it held
// and the likely cause, and no database is written.
TEST_F(BuilderTest, NoEntriesAreRefused) {
  struct Case {
    std::string bytes;
    std::string held;
  };
  // A blank first line gives the same report as an empty file even though a well-formed entry
  // follows it, and so do lines without a tab.
  for (const Case& c : {Case{"", "it holds no entry"}, Case{"\r\nw\td\r\n", "it holds no entry"},
                        Case{"a b\r\nc d\r\n", "it holds no entry"}}) {
    writeWordListBytes(c.bytes);
    // Reports add up over the three builds of this loop, so the test looks for one more than
    // before, not for exactly one.
    const size_t before = fatal().size();
    EXPECT_FALSE(build());
    ASSERT_EQ(fatal().size(), before + 1);
    EXPECT_NE(fatal().back().find("gives no entry: " + c.held), std::string::npos)
        << fatal().back();
    EXPECT_NE(fatal().back().find("is it in another encoding (--encoding=) or separated by another "
                                  "character?\n"),
              std::string::npos);
    EXPECT_FALSE(outputExists());
  }
  // The editor's list is its grid: the message asks for a row.
  qv::g_host = qv::Host::Editor;
  writeWordListBytes("");
  EXPECT_FALSE(build());
  EXPECT_EQ(fatal().back(),
            "the word list gives no entry: it holds no entry; fill in a headword and its "
            "definition\n");
  EXPECT_FALSE(outputExists());
}

TEST_F(BuilderTest, OptionalRecordsFollowTheDataRecordsInTheirOrder) {
  // The s suffix keeps the closing zero byte in the string; the record must hold the file's bytes
  // unchanged, that byte included.
  const std::string about = "About this dictionary\0"s;
  const std::string abbr = "adj. adjective\r\nn. noun\0"s;
  // As this run's settings header line writes them.
  writeFile(qv::g_settings.aboutPath, about);
  writeFile(qv::g_settings.abbrPath, abbr);
  // The about and abbreviation files need these flags as well as the file; the fonts and the
  // keyboard below are set up by their files alone.
  qv::g_settings.aboutWritten = 1;
  qv::g_settings.abbrWritten = 1;
  writeFile(workFile("_fntWords.txt"), "word font");
  writeFile(qv::g_settings.fontPath, "definition font");
  // An empty file still gets a record, of zero bytes, and its number in the header.
  writeFile(qv::g_settings.kbdPath, "");
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  const auto records = qvtest::splitRecords(output());
  // Six records as in the plain database, numbered 0 to 5, then the five optional ones as 6 to 10.
  ASSERT_EQ(records.size(), 11u);
  EXPECT_EQ(records[6], about);
  EXPECT_EQ(records[7], abbr);
  EXPECT_EQ(records[8], "word font");
  EXPECT_EQ(records[9], "definition font");
  EXPECT_EQ(records[10], "");
  qv::DatabaseReader r;
  ASSERT_TRUE(r.open(outputPath().string()));
  EXPECT_EQ(r.header().aboutRecord, 6);
  EXPECT_EQ(r.header().abbreviationsRecord, 7);
  EXPECT_EQ(r.header().wordFontRecord, 8);
  EXPECT_EQ(r.header().definitionFontRecord, 9);
  EXPECT_EQ(r.header().keyboardRecord, 10);
  // The author's source files stay; the record files are gone.
  EXPECT_TRUE(fs::exists(qv::g_settings.aboutPath));
  EXPECT_FALSE(fs::exists(workFile("rec_about.bin")));
}

struct FilesCase {
  const char* name;
  int debug;
  // Compared as a whole and in sorted order, so an extra file fails the test just as a missing one
  // does.
  std::vector<std::string> files;  // the working folder after the build
};

class FilesLeftTest : public BuildFixture, public ::testing::WithParamInterface<FilesCase> {};

// Chunk file names carry the first entry and the entry count, so the three entries in one chunk
// give words_000000_00003.bin.
TEST_P(FilesLeftTest, WorkingFolderAfterTheBuild) {
  qv::g_settings.debug = GetParam().debug;
  writeFile(qv::g_settings.aboutPath, "about");
  qv::g_settings.aboutWritten = 1;
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  EXPECT_EQ(workFiles(), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Builder, FilesLeftTest,
    ::testing::Values(
        FilesCase{"WithoutDebug", 0, {"_about.txt", "_filter.txt", "_tableDebug.txt"}},
        FilesCase{"Debug",
                  1,
                  {"_about.txt", "_filter.txt", "_tableDebug.txt", "rec_0.bin", "rec_about.bin",
                   "rec_indT.bin", "rec_indW.bin", "rec_tab.bin", "rec_trans_000000.bin",
                   "rec_words_000000.bin", "trans_000000_00003.bin", "words_000000_00003.bin"}}),
    qvtest::CaseName());

TEST_F(BuilderTest, LeftoversOfAnEarlierDebugBuildNeverReachTheDatabase) {
  // A debug build of 2000 entries leaves many chunk and record files ...
  qv::g_settings.debug = 1;
  writeWordList(qvtest::toLines(qvtest::generateEntries(2000, 5)));
  ASSERT_TRUE(build());
  writeFile(qv::g_settings.kbdPath, "keyboard");
  ASSERT_TRUE(build());
  // With its source gone, a keyboard record could only come from the record file the debug build
  // left behind.
  fs::remove(qv::g_settings.kbdPath);
  // ... and files of other names that only look alike.
  const std::vector<std::string> foreign = {
      "words_notes.txt",    "rec_words_old.bin", "mywords_000000_00001.bin",
      "trans_000000_1.bin", "rec_0.bin.bak",     "1.txt"};
  // Each name misses the build's pattern in one place, such as a count of too few digits, a prefix
  // before "words_" or another extension. Clearing by a loose match would delete these files.
  for (const auto& name : foreign) writeFile(workFile(name), "keep me");

  qv::g_settings.debug = 0;
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  const auto records = qvtest::splitRecords(output());
  // The small list makes fewer data records than the large one, so an old record file picked up by
  // mistake would raise this count above six.
  EXPECT_EQ(records.size(), 6u) << "no data record or keyboard record of the earlier build";
  std::vector<std::string> expected = {"_filter.txt", "_tableDebug.txt"};
  expected.insert(expected.end(), foreign.begin(), foreign.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(workFiles(), expected);
  for (const auto& name : foreign) EXPECT_EQ(readFile(workFile(name)), "keep me") << name;
}

TEST_F(BuilderTest, ProgressStepsOfTheEditor) {
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  std::vector<int> expected;
  // Twenty steps, each reported once and in rising order; a step skipped, repeated or out of turn
  // fails the comparison.
  for (int step = 3; step <= 22; ++step) expected.push_back(step);
  EXPECT_EQ(progress(), expected);
}

TEST_F(BuilderTest, CompilerPrintsItsProgressTextsAfterTheirSteps) {
  qv::setProgressSink(qvc::compilerProgress);
  // The longest length is kept in shared state, and a line is printed only when a headword beats
  // it. From 0, "apple" counts 6 with its length byte and "Avocado" 8; "banana" counts 7 and
  // prints nothing.
  qv::g_build.longestHeadword_ = 0;
  writeWordList(kThreeEntries);
  ::testing::internal::CaptureStdout();
  // The result is kept and checked after the capture has ended, since a failure message printed
  // during it would land in the captured text.
  const bool built = build();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "MAX WORD = apple (6)\nMAX WORD = Avocado (8)\nitemsCount = 3\n"
            "Creating word table...\nPreparing data...\nCompressing data...\nWriting file...\n");
  EXPECT_TRUE(built);
}

TEST_F(BuilderTest, ExistingOutputIsReplacedNotAppendedTo) {
  writeFile(outputPath(), std::string(100000, 'x'));
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  const std::string db = output();
  const auto records = qvtest::splitRecords(db);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(db.size(), be32(db, 78 + 8 * 5) + records[5].size());
  // The old file was 100000 bytes, so a new database written over its start without cutting it
  // would still be that long.
  EXPECT_LT(db.size(), 100000u);
  EXPECT_EQ(qvtest::listFiles(out_.path()), std::vector<std::string>{"dict.pdb"});
}

TEST_F(BuilderTest, OutputThatCannotBeCreatedIsReported) {
  // The folder "missing" does not exist, and the build must not make it: the output folder is
  // expected to stay empty.
  const std::string path = (out_ / "missing" / "dict.pdb").string();
  ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, path.c_str()));
  writeWordList(kThreeEntries);
  EXPECT_FALSE(build());
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "could not create " + path + " file\n");
  EXPECT_TRUE(qvtest::listFiles(out_.path()).empty());
  // The two dumps are already written when the output fails, and they stay; the build's own files
  // do not.
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"_filter.txt", "_tableDebug.txt"}));
}

TEST_F(BuilderTest, OutputOverAFolderIsReportedAndTheFolderKept) {
  fs::create_directory(outputPath());
  // The file inside shows that the folder was neither emptied nor replaced.
  writeFile(outputPath() / "inside", "x");
  writeWordList(kThreeEntries);
  EXPECT_FALSE(build());
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], outputPath().string() + " is not a regular file\n");
  EXPECT_EQ(readFile(outputPath() / "inside"), "x");
  EXPECT_EQ(qvtest::listFiles(out_.path()), std::vector<std::string>{"dict.pdb"});
}

struct DateCase {
  const char* name;
  const char* epoch;  // nullptr: unset
  bool clock;         // the clock gives the date
  // Used only when clock is false; the cases that take the clock leave it at 0.
  uint32_t date;
};

class DateTest : public BuildFixture, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateTest, SourceDateEpochReplacesTheClock) {
  const DateCase& c = GetParam();
  // A null epoch leaves the environment untouched, while an empty string sets the variable to
  // nothing, which is a case of its own.
  if (c.epoch != nullptr) ::setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
  writeWordList(kThreeEntries);
  // The clock may move on while the build runs, so the stored date is held between a reading
  // before and one after, each shifted by the same constant as the database's date.
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr)) + 2082859196u;
  ASSERT_TRUE(build());
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr)) + 2082859196u;
  const std::string db = output();
  EXPECT_EQ(be32(db, 36), be32(db, 40));
  if (c.clock) {
    EXPECT_GE(be32(db, 36), before);
    EXPECT_LE(be32(db, 36), after);
  } else {
    EXPECT_EQ(be32(db, 36), c.date);
  }
}

// Text that is not wholly a number, a negative number and an empty value all fall back to the
// clock. Zero is a valid epoch and gives the bare constant. 1700000000 gives 3782859196, which
// still fits 32 unsigned bits.
INSTANTIATE_TEST_SUITE_P(
    Builder, DateTest,
    ::testing::Values(DateCase{"Unset", nullptr, true, 0},
                      DateCase{"Epoch", "1700000000", false, 1700000000u + 2082859196u},
                      DateCase{"Zero", "0", false, 2082859196u},
                      DateCase{"NotANumber", "17000x", true, 0},
                      DateCase{"Negative", "-5", true, 0}, DateCase{"Empty", "", true, 0}),
    qvtest::CaseName());

TEST_F(BuilderTest, SameWordListAndEpochGiveTheSameBytes) {
  ::setenv("SOURCE_DATE_EPOCH", "1234567890", 1);
  // Without the fixed epoch set above, two builds that fall in different seconds would differ in
  // their dates.
  writeWordList(qvtest::toLines(qvtest::generateEntries(3000, 9)));
  ASSERT_TRUE(build());
  const std::string first = output();
  ASSERT_TRUE(build());
  EXPECT_EQ(output(), first);
}

// The two dumps are written before any record: a file-size limit between
// the working file and a dump cuts the dump short. The short dump is
// removed, never left to mislead, and the build, which fits, goes on.
struct DumpCase {
  const char* name;
  std::vector<std::string> lines;
  // In bytes, for each file the child writes. The word list is written by the parent before the
  // limit is set.
  long long limit;
  const char* dump;
};

class DumpWriteTest : public BuildFixture, public ::testing::WithParamInterface<DumpCase> {
 protected:
  // Run in a death-test child.
  void buildUnderFileSizeLimit(long long limit) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the build can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // Lowering the hard limit cannot be undone by an ordinary process, so this must happen in a
    // child and not in the test program itself.
    const rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &r);
    const bool built = build();
    // The parent matches this text against its pattern and the exit code against 0. _exit runs no
    // destructors, so the child does not tidy away the folders that the parent looks into next.
    std::fputs(fatal().empty() ? "no report" : fatal()[0].c_str(), stderr);
    ::_exit(built ? 0 : 1);
  }
};

std::vector<DumpCase> dumpCases() {
  // Five definitions of 4000 bytes make 20000 bytes of text against a limit of 16384, yet they
  // repeat one letter and compress to very little, so the database fits.
  std::vector<std::string> longLines(5, "w\t" + std::string(4000, 'd'));
  std::vector<std::string> manyNodes;  // one node per entry, 4000 short lines
  for (int i = 0; i < 4000; ++i) manyNodes.push_back(i % 2 == 0 ? "a\tx" : "b\tx");
  return {
      {"FilterDump", longLines, 16384, "_filter.txt"},
      {"TableDump", manyNodes, 65536, "_tableDebug.txt"},
  };
}

TEST_P(DumpWriteTest, ShortDumpIsDropped) {
  const DumpCase& c = GetParam();
  writeWordList(c.lines);
  // The build happens in the child, so its globals are unchanged here; only the files it left can
  // be checked.
  EXPECT_EXIT(buildUnderFileSizeLimit(c.limit), ::testing::ExitedWithCode(0), "^no report$");
  EXPECT_FALSE(qvtest::fs::exists(workFile(c.dump)));
  EXPECT_EQ(output().substr(60, 8), "DICTGlsv");
}

INSTANTIATE_TEST_SUITE_P(Builder, DumpWriteTest, ::testing::ValuesIn(dumpCases()),
                         qvtest::CaseName());

TEST_F(BuilderTest, IdentifierLongerThanTheNameFieldIsCutToItsFirst31Bytes) {
  ASSERT_TRUE(qv::setText(qv::g_settings.identifier, std::string(40, 'i').c_str()));
  writeWordList(kThreeEntries);
  ASSERT_TRUE(build());
  // The field is 32 bytes and its last byte stays zero, so 31 of the 40 letters are kept.
  EXPECT_EQ(output().substr(0, 32), std::string(31, 'i') + '\0');
}

}  // namespace
