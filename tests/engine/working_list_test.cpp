// The front of a build in memory against the same steps on disk: each step
// of the disk form reads back the file the step before wrote, so the two
// must load the same entries, and in debug mode the memory form must write
// the files the disk form writes.
#include "engine/working_list.h"

#include <fcntl.h>  // open
#include <gtest/gtest.h>
#include <unistd.h>  // truncate, sysconf

#include <algorithm>
#include <string>
#include <vector>

#include "builder/chunks.h"
#include "builder/entry_store.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "engine_fixture.h"
#include "input/length_pass.h"
#include "input/sort.h"
#include "input/word_list_encoding.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
namespace fs = qvtest::fs;
using qvtest::listFiles;
using qvtest::readFile;
using qvtest::writeFile;

std::vector<std::string> g_reports;
void recordReport(const char* message) { g_reports.emplace_back(message); }

struct FrontCase {
  const char* name;
  const char* format;  // ".tab": the author's list; ".csv": a converted working file
  std::string bytes;
  int cutLong = 1;
  int unicode = 0;
  const char* language = "";
};

void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }

// What the loader made of the list, and what the steps wrote.
struct Loaded {
  bool ok = false;
  std::vector<std::string> reports;
  qv::Store headwords;
  qv::Store definitions;
  std::string filter;
  std::vector<uint32_t> authorLines;  // of the sorted lines, where the map is kept
  std::vector<uint32_t> changes;      // every kind's lines and details, kind by kind
  std::string copy;                   // the length pass's file ("" when none)
  std::string sorted;                 // the sort's file
  std::vector<std::string> files;     // the working folder afterwards
};

class FrontInMemory : public qvtest::EngineFixture,
                      public ::testing::WithParamInterface<FrontCase> {
 protected:
  enum class Form { Disk, Memory, MemoryWritingFiles };

  Loaded run(Form form) {
    const FrontCase& c = GetParam();
    qv::resetEngineState();
    g_reports.clear();
    qv::setFatalSink(&recordReport);
    EXPECT_TRUE(qv::setDefaultSettings());
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceFormat, c.format));
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, c.language));
    qv::g_settings.cutLong = c.cutLong;
    // A large list is read in parts on threads, on any machine.
    qv::g_settings.jobs = 4;
    qv::g_settings.unicode = c.unicode;
    for (const std::string& name : listFiles(work_.path())) fs::remove(work_ / name);
    const bool tab = std::string(c.format) == ".tab";
    const fs::path input = tab ? lists_ / "list.tab" : work_ / "csv_out1";
    writeFile(input, c.bytes);
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, input.c_str()));

    Loaded r;
    qv::WorkingList list;
    list.writeFiles = form == Form::MemoryWritingFiles;
    std::string path = input.string();
    bool converted = false;
    bool ok = qv::convertInputEncoding(path, &converted, form == Form::Disk ? nullptr : &list);
    ok = ok &&
         (form == Form::Disk ? qv::checkEntryLengths(path) : qv::checkEntryLengths(path, list));
    if (ok && path != input.string()) r.copy = readFile(path);
    ok = ok && (form == Form::Disk ? qv::sortWorkingFile(path) : qv::sortWorkingFile(path, list));
    if (ok && (form != Form::Memory || !tab)) r.sorted = readFile(path);
    ok = ok && (form == Form::Disk ? qv::loadEntries() : qv::loadEntries(list));
    r.ok = ok;
    r.reports = g_reports;
    r.headwords = qv::g_build.headwords_;
    r.definitions = qv::definitionRecords();
    r.filter = readFile(work_ / "_filter.txt");
    for (const qv::WorkLine& l : qv::g_diagnostics.workLines) r.authorLines.push_back(l.line);
    for (const std::vector<qv::ChangeLine>& kind : qv::g_diagnostics.changes) {
      r.changes.push_back(static_cast<uint32_t>(kind.size()));
      for (const qv::ChangeLine& change : kind) {
        r.changes.push_back(change.line);
        r.changes.push_back(change.detail);
      }
    }
    // Numbered names differ from run to run: the names without their numbers.
    for (std::string name : listFiles(work_.path())) {
      while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
      r.files.push_back(name);
    }
    return r;
  }

  qvtest::TempDir lists_;
};

// The same entries, dump and map to the author's lines as the disk form.
void expectSameLoad(const Loaded& form, const Loaded& disk) {
  EXPECT_TRUE(form.ok) << ::testing::PrintToString(form.reports);
  EXPECT_EQ(form.headwords, disk.headwords);
  EXPECT_EQ(form.definitions, disk.definitions);
  EXPECT_EQ(form.filter, disk.filter);
  EXPECT_EQ(form.authorLines, disk.authorLines);
  EXPECT_EQ(form.changes, disk.changes);
}

TEST_P(FrontInMemory, LoadsWhatTheStepsOnDiskLoad) {
  const Loaded disk = run(Form::Disk);
  ASSERT_TRUE(disk.ok) << ::testing::PrintToString(disk.reports);
  ASSERT_GT(disk.headwords.size(), 1u);

  const Loaded memory = run(Form::Memory);
  expectSameLoad(memory, disk);
  // Nothing but the dump: no copy, no converted file.
  const bool tab = std::string(GetParam().format) == ".tab";
  EXPECT_EQ(memory.files, (tab ? std::vector<std::string>{"_filter.txt"}
                               : std::vector<std::string>{"_filter.txt", "csv_out"}));

  const Loaded debug = run(Form::MemoryWritingFiles);
  expectSameLoad(debug, disk);
  EXPECT_EQ(debug.copy, disk.copy);
  EXPECT_EQ(debug.sorted, disk.sorted);
  EXPECT_EQ(debug.files, disk.files);
}

std::string longText(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "word" + std::to_string(i % 97) + " ";
  s.resize(n);
  return s;
}

std::vector<FrontCase> frontCases() {
  const std::string def = longText(20000);
  // An escape that a cut at 8000 bytes would split, and one across 16000.
  std::string escaped = def;
  escaped.replace(7999, 2, "\\n");
  escaped.replace(15999, 2, "\\n");
  const std::string utf16 = "\xFF\xFE" + std::string(
                                             "c\0a\0t\0\t\0c\0h\0\xE9\0\r\0\n\0"
                                             "a\0n\0t\0\t\0f\0o\0u\0r\0m\0i\0\r\0\n\0",
                                             36);
  // Large enough to be mapped rather than read: escapes at the ends of
  // headwords and definitions, where the trimming meets them, and the
  // longest headword (its report) holding one.
  std::string mapped;
  for (int i = 0; mapped.size() <= qv::kMappedListBytes; ++i) {
    const std::string n = std::to_string(i);
    mapped += "\\nw" + n + "\\n\t\\n d" + n + "\\n" + longText(static_cast<size_t>(i % 300)) +
              "\\n\r\n" + "  \\n \\\\n" + n + "\t" + longText(40) + "\\\\\\n\r\n";
  }
  mapped += std::string(60, 'x') + "\\nlongest\tdefinition\r\n";
  // Large enough to be read in parts: the lines the pass must see for
  // itself all over it, and in the first part a column header after a
  // byte-order mark.
  std::string parts = "\xEF\xBB\xBFword\tdefinition\r\n";
  for (int i = 0; parts.size() <= 3 * qv::kMappedListBytes; ++i) {
    const std::string n = std::to_string(i);
    parts += "w" + n + "\t" + longText(static_cast<size_t>(i % 200)) + "\n";
    if (i % 101 == 0) parts += "  \tno headword " + n + "\r";
    if (i % 103 == 0) parts += "a comment " + n + "\r\n   \r\n";
    if (i % 107 == 0) parts += std::string(30, 'h') + n + "\tlong headword\r\n";
    if (i % 109 == 0) parts += "d" + n + "\t" + longText(8100) + "\r\n";
    if (i % 113 == 0) parts += "z" + n + "\tzero\0byte\r\n"s;
  }
  return {
      {"LargeEnoughToBeMapped", ".tab", mapped},
      {"LargeEnoughToBeReadInParts", ".tab", parts},
      {"CsvLargeEnoughToBeReadInParts", ".csv", parts.substr(3), 1},
      {"LineEndsZeroBytesAndBlankLines", ".tab",
       "\xEF\xBB\xBF"
       "zeta\tlast\rbeta\tsec\0ond\nalpha \t first\r\n\r\n  gamma\tthird\\nmore\r"
       "delta\t\0\ncomment only\n   \nhead\\nword\tx\r\nomega\tno line end"s},
      {"CutHeadwordsAndDefinitions", ".tab",
       std::string(40, 'h') + "\t" + def + "\r\nshort\t" + escaped + "\r\n" + std::string(30, 'h') +
           "\tsame start\r\nmid\tdefinition\r\n"},
      {"LongCommentLineIsPassedOver", ".tab",
       "b\tsecond\r\n" + std::string(9000, 'c') + "\r\na\tfirst\r\n"},
      {"ConvertedFromUtf16ByItsMark", ".tab", utf16, 1, 0, "French"},
      {"UnicodeCutsOnCharacterBoundaries", ".tab",
       std::string(24, 'u') + "\xC3\xA9\xC3\xA9\t" + longText(7999) + "\xC3\xA9" + def + "\r\n", 1,
       1},
      {"CsvWorkingFileSortedInPlace", ".csv", "b\ttwo\r\na\tone\r\n\r\nc\tthree\r\n", 0},
      {"CsvWorkingFileCut", ".csv", "b\t" + def + "\r\na\tone\r\n", 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Lists, FrontInMemory, ::testing::ValuesIn(frontCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A mapped list that another program cuts short while the build reads it:
// its bytes past the new end read as zero bytes instead of ending the
// process, and the list says so.
TEST(MappedList, ReadsPastTheEndOfAFileCutShortAsZerosAndSaysSo) {
  qvtest::TempDir dir;
  const fs::path path = dir / "list.tab";
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const std::string bytes(3 * page + 100, 'a');
  for (bool cut : {false, true}) {
    writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    qv::WorkingList list;
    ASSERT_TRUE(list.map(fd, bytes.size()));
    ::close(fd);
    EXPECT_EQ(list.data()[bytes.size()], '\0') << "the byte after the list";
    if (cut) {
      ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    }
    size_t as = 0;
    for (size_t i = 0; i < bytes.size(); ++i) as += list.data()[i] == 'a' ? 1 : 0;
    EXPECT_EQ(as, cut ? 100 : bytes.size());
    EXPECT_EQ(list.changedWhileRead(), cut);
    list.release();
    EXPECT_FALSE(list.changedWhileRead());
  }
}

// The steps of a build over a list cut short, or written over, after it was
// mapped: the loader refuses what it read. Untouched, the same steps load it.
class CutList : public qvtest::EngineFixture {};

TEST_F(CutList, TheLoaderRefusesAMappedListCutShortWhileItWasRead) {
  qvtest::TempDir lists;
  const fs::path input = lists / "list.tab";
  std::string bytes;
  for (int i = 0; bytes.size() <= qv::kMappedListBytes; ++i)
    bytes += "word" + std::to_string(i) + "\t" + longText(200) + "\r\n";
  enum class Change { None, Cut, Written };
  for (Change change : {Change::None, Change::Cut, Change::Written}) {
    const bool cut = change != Change::None;
    g_reports.clear();
    qv::resetEngineState();
    qv::setFatalSink(&recordReport);
    ASSERT_TRUE(qv::setDefaultSettings());
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, ".tab"));
    writeFile(input, bytes);
    ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, input.c_str()));
    qv::WorkingList list;
    std::string path = input.string();
    bool converted = false;
    ASSERT_TRUE(qv::convertInputEncoding(path, &converted, &list));
    ASSERT_TRUE(qv::checkEntryLengths(path, list));
    ASSERT_TRUE(qv::sortWorkingFile(path, list));
    if (change == Change::Cut) {
      ASSERT_EQ(::truncate(input.c_str(), 1000), 0);
    }
    if (change == Change::Written) {
      // The same size, one byte other, a moment later.
      std::string other = bytes;
      other[0] = 'W';
      ::usleep(20000);
      writeFile(input, other);
    }
    EXPECT_EQ(qv::loadEntries(list), !cut);
    if (cut) {
      ASSERT_EQ(g_reports.size(), 1u);
      EXPECT_EQ(g_reports[0],
                input.string() + " changed while the build read it; build it again\n");
    } else {
      EXPECT_EQ(qv::g_build.entryCount_,
                static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), '\t')));
    }
  }
}

// The loader leaves the definitions in the mapped list, read again as the
// chunks are made: a list changed after it was loaded is refused then.
TEST_F(CutList, TheChunksRefuseAMappedListChangedAfterItWasLoaded) {
  qvtest::TempDir lists;
  const fs::path input = lists / "list.tab";
  std::string bytes;
  for (int i = 0; bytes.size() <= qv::kMappedListBytes; ++i)
    bytes += "word" + std::to_string(i) + "\t" + longText(200) + "\r\n";
  for (bool cut : {false, true}) {
    g_reports.clear();
    qv::resetEngineState();
    qv::setFatalSink(&recordReport);
    ASSERT_TRUE(qv::setDefaultSettings());
    ASSERT_TRUE(qv::setText(qv::g_settings.sourceFormat, ".tab"));
    writeFile(input, bytes);
    ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, input.c_str()));
    qv::WorkingList list;
    std::string path = input.string();
    bool converted = false;
    ASSERT_TRUE(qv::convertInputEncoding(path, &converted, &list));
    ASSERT_TRUE(qv::checkEntryLengths(path, list));
    ASSERT_TRUE(qv::sortWorkingFile(path, list));
    ASSERT_TRUE(qv::loadEntries(list));
    if (cut) {
      ASSERT_EQ(::truncate(input.c_str(), 1000), 0);
    }
    EXPECT_EQ(qv::makeChunkRecords(), !cut);
    if (cut) {
      ASSERT_EQ(g_reports.size(), 1u);
      EXPECT_EQ(g_reports[0],
                input.string() + " changed while the build read it; build it again\n");
    }
    qv::freeBuildState();
  }
}

}  // namespace
