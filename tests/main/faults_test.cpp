// Faults of the machine rather than of the word list, run against the built
// compiler: each ends with one fatal-error report and exit code 1, leaves the
// previous output file as it was and leaves no partial database beside it.
//
// Permission bits do not stop root, so when the tests run as root the
// compiler runs as the user nobody; every folder it may use is opened to all
// users first, and a case takes the rights away from one of them. A full disk
// is a file-size limit (RLIMIT_FSIZE) on the compiler.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = qvtest::fs;
using qvtest::readFile;
using qvtest::writeFile;

const std::string kPrevious = "the previous database";

// The folders of one run and what a case may change in them.
struct FaultRun {
  qvtest::TempDir work;  // holds TEMP
  qvtest::TempDir cwd;   // holds the word list
  qvtest::TempDir out;   // holds the output file
  std::string temp;      // TEMP as the compiler gets it
  fs::path list;         // the word list
  long long fileSizeLimit = -1;
  fs::path locked;  // a folder or file whose rights the case took away

  fs::path output() const { return out / "x.pdb"; }
  void takeRights(const fs::path& path, fs::perms perms) {
    fs::permissions(path, perms);
    locked = path;
  }
};

struct FaultCase {
  const char* name;
  const char* format;                    // "csv" or "tab"
  std::function<void(FaultRun&)> setup;  // after the word list is written
  // After "qvmakerc error: ". @TEMP, @LIST and @OUT stand for TEMP, the word
  // list and the output file.
  std::string report;
  // The files left in TEMP, when the case fixes them.
  std::optional<std::vector<std::string>> leftInTemp = std::nullopt;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string kCouldNotOpenCsv =
    "could not open @LIST file\nuse the '--help' option for usage information\n";
const std::string kNoWorkingFile = "could not create a working file in @TEMP folder\n";

// One entry whose definition is 8000 bytes that do not repeat: its chunk
// compresses to more bytes than its working file holds.
std::string incompressibleEntry() {
  const unsigned seed = 8000;
  std::printf("incompressible definition, seed %u\n", seed);
  std::mt19937 rng(seed);
  std::string s = "w\t";
  while (s.size() < 8002) {
    const char c = static_cast<char>(rng() & 0xFF);
    if (c != '\0' && c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '\\') s += c;
  }
  return s + "\r\n";
}

std::vector<FaultCase> faultCases() {
  auto tempMissing = [](FaultRun& r) { r.temp = (r.work / "missing").string(); };
  auto tempBelowAFile = [](FaultRun& r) {
    writeFile(r.work / "file", "");
    r.temp = (r.work / "file" / "sub").string();
  };
  auto tempReadOnly = [](FaultRun& r) {
    r.takeRights(r.temp, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  };
  auto listFolder = [](FaultRun& r) {
    fs::remove(r.list);
    fs::create_directory(r.list);
  };
  auto listUnreadable = [](FaultRun& r) { r.takeRights(r.list, fs::perms::none); };
  const std::vector<std::string> nothing;
  const std::vector<std::string> lockOnly = {"qvmakerc.lock"};
  return {
      {"TempMissingCsv", "csv", tempMissing, kNoWorkingFile},
      {"TempMissingTab", "tab", tempMissing, kNoWorkingFile},
      {"TempBelowAFileCsv", "csv", tempBelowAFile, kNoWorkingFile},
      {"TempReadOnlyCsv", "csv", tempReadOnly, kNoWorkingFile, nothing},
      {"TempReadOnlyTab", "tab", tempReadOnly, kNoWorkingFile, nothing},
      {"OutputFolderReadOnly", "csv",
       [](FaultRun& r) {
         r.takeRights(r.out.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
       },
       "could not create @OUT file\n"},
      {"WordListFolderCsv", "csv", listFolder, kCouldNotOpenCsv, lockOnly},
      {"WordListFolderTab", "tab", listFolder, "could not open file @LIST", lockOnly},
      {"WordListUnreadableCsv", "csv", listUnreadable, kCouldNotOpenCsv, lockOnly},
      {"WordListUnreadableTab", "tab", listUnreadable, "could not open file @LIST", lockOnly},
      // Every working file stays below the limit; the first chunk of
      // definitions does not.
      {"SpaceRunsOutAtAChunk", "tab",
       [](FaultRun& r) {
         writeFile(r.list, incompressibleEntry());
         r.fileSizeLimit = 8600;
       },
       "could not compress @TEMP/1.bin file into @TEMP/2.bin\n"},
      // Every working and record file stays below the limit; the database,
      // with its 550-byte header record, does not.
      {"SpaceRunsOutAtTheDatabase", "csv", [](FaultRun& r) { r.fileSizeLimit = 1000; },
       "could not write @OUT file\n"},
  };
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ReportedWithTheOutputKept) {
  const FaultCase& c = GetParam();
  FaultRun r;
  for (const qvtest::TempDir* dir : {&r.work, &r.cwd, &r.out})
    fs::permissions(dir->path(), fs::perms::all);
  r.temp = r.work.str();
  r.list = r.cwd / (std::string("list.") + c.format);
  const bool csv = std::string(c.format) == "csv";
  writeFile(r.list, csv ? "cat,feline\r\nant,insect\r\n" : "cat\tfeline\r\nant\tinsect\r\n");
  writeFile(r.output(), kPrevious);
  for (const fs::path& file : {r.list, r.output()})
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  c.setup(r);

  qvtest::ChildSetup child;
  child.unprivileged = true;
  child.fileSizeLimit = r.fileSizeLimit;
  const auto result =
      qvtest::runCompiler({std::string("--source_format=") + c.format,
                           "--infile=" + r.list.string(), "--outfile=" + r.output().string()},
                          r.cwd.str(), r.temp, {}, child);
  if (!r.locked.empty()) fs::permissions(r.locked, fs::perms::owner_all, fs::perm_options::add);

  std::string report = "qvmakerc error: " + c.report;
  replaceAll(report, "@TEMP", r.temp);
  replaceAll(report, "@LIST", r.list.string());
  replaceAll(report, "@OUT", r.output().string());
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  ASSERT_GE(result.out.size(), report.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - report.size()), report) << result.out;
  EXPECT_EQ(result.out.find("qvmakerc error: "), result.out.size() - report.size());
  EXPECT_EQ(result.err, "");
  // The previous database is whole, and nothing was left beside it.
  EXPECT_EQ(qvtest::listFiles(r.out.path()), std::vector<std::string>{"x.pdb"});
  EXPECT_EQ(readFile(r.output()), kPrevious);
  if (c.leftInTemp) {
    EXPECT_EQ(qvtest::listFiles(r.temp), *c.leftInTemp);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(faultCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
