// Faults of the machine rather than of the word list, run against the built
// compiler: each ends with one fatal-error report and exit code 1, leaves the
// previous output file as it was and leaves no partial database beside it.
//
// Permission bits do not stop root, so when the tests run as root the
// compiler runs as the user nobody; every folder it may use is opened to all
// users first, and a case takes the rights away from one of them. A full disk
// is a file-size limit (RLIMIT_FSIZE) on the compiler.
#include <gtest/gtest.h>
#include <sys/stat.h>       // mkfifo, mknod
#include <sys/sysmacros.h>  // makedev
#include <sys/wait.h>       // waitpid
#include <unistd.h>         // fork, geteuid, lchown

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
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
  // What stands at the output path when it is no file: it must stay as it is.
  fs::file_type special = fs::file_type::none;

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
  std::vector<std::string> extraArgs = {};
  // The system's reason, on standard error after "qvmakerc: "; empty when
  // the report stands alone.
  std::string reason = "";
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string kCouldNotOpenCsv =
    "could not open @LIST file\nuse the '--help' option for usage information\n";
const std::string kNoWorkingFile = "could not create a working file in @TEMP folder\n";
// The system's reasons beside them.
const std::string kNoEntry = "No such file or directory";
const std::string kDenied = "Permission denied";
const std::string kTooLarge = "File too large";
const std::string kIsAFolder = "Is a directory";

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
  const std::vector<std::string> dumpsAndLock = {"_filter.txt", "_tableDebug.txt", "qvmakerc.lock"};
  auto outputFifo = [](FaultRun& r) {
    fs::remove(r.output());
    ASSERT_EQ(::mkfifo(r.output().c_str(), 0666), 0);
    r.special = fs::file_type::fifo;
  };
  // The node of the null device, made in the output folder.
  auto outputDevice = [](FaultRun& r) {
    fs::remove(r.output());
    if (::mknod(r.output().c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
      GTEST_SKIP() << "mknod is not permitted here";
    r.special = fs::file_type::character;
  };
  auto outputFolder = [](FaultRun& r) {
    fs::remove(r.output());
    fs::create_directory(r.output());
    fs::permissions(r.output(), fs::perms::all);
    r.special = fs::file_type::directory;
  };
  auto linkToFifo = [](FaultRun& r) {
    fs::remove(r.output());
    ASSERT_EQ(::mkfifo((r.out / "fifo").c_str(), 0666), 0);
    fs::create_symlink("fifo", r.output());
    r.special = fs::file_type::symlink;
  };
  return {
      {"TempMissingCsv", "csv", tempMissing, kNoWorkingFile, std::nullopt, {}, kNoEntry},
      {"TempMissingTab", "tab", tempMissing, kNoWorkingFile, std::nullopt, {}, kNoEntry},
      {"TempBelowAFileCsv",
       "csv",
       tempBelowAFile,
       kNoWorkingFile,
       std::nullopt,
       {},
       "Not a directory"},
      {"TempReadOnlyCsv", "csv", tempReadOnly, kNoWorkingFile, nothing, {}, kDenied},
      {"TempReadOnlyTab", "tab", tempReadOnly, kNoWorkingFile, nothing, {}, kDenied},
      {"OutputFolderReadOnly",
       "csv",
       [](FaultRun& r) {
         r.takeRights(r.out.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
       },
       "could not create @OUT file\n",
       std::nullopt,
       {},
       kDenied},
      {"WordListFolderCsv", "csv", listFolder, kCouldNotOpenCsv, lockOnly, {}, kIsAFolder},
      {"WordListFolderTab",
       "tab",
       listFolder,
       "could not open file @LIST",
       lockOnly,
       {},
       kIsAFolder},
      {"WordListUnreadableCsv", "csv", listUnreadable, kCouldNotOpenCsv, lockOnly, {}, kDenied},
      {"WordListUnreadableTab",
       "tab",
       listUnreadable,
       "could not open file @LIST",
       lockOnly,
       {},
       kDenied},
      {"WordListMissingCsv",
       "csv",
       [](FaultRun& r) { fs::remove(r.list); },
       kCouldNotOpenCsv,
       lockOnly,
       {},
       kNoEntry},
      {"WordListMissingTab",
       "tab",
       [](FaultRun& r) { fs::remove(r.list); },
       "could not open file @LIST",
       lockOnly,
       {},
       kNoEntry},
      // Every working file stays below the limit; the chunk file of the
      // definitions, which only a debug build writes, does not.
      {"SpaceRunsOutAtAChunkInDebugMode",
       "tab",
       [](FaultRun& r) {
         writeFile(r.list, incompressibleEntry());
         r.fileSizeLimit = 8600;
       },
       "could not write @TEMP/trans_000000_00001.bin file\n",
       std::nullopt,
       {"--debug"},
       kTooLarge},
      // Every working and record file stays below the limit; the database,
      // with its 550-byte header record, does not.
      // An optional file that is there but cannot be read is no missing one.
      {"AboutFileUnreadable",
       "csv",
       [](FaultRun& r) {
         writeFile(r.cwd / "about.txt", "about it");
         r.takeRights(r.cwd / "about.txt", fs::perms::none);
       },
       "could not open about.txt file\n",
       dumpsAndLock,
       {"--aboutfile=about.txt"},
       kDenied},
      {"SpaceRunsOutAtTheDatabase",
       "csv",
       [](FaultRun& r) { r.fileSizeLimit = 1000; },
       "could not write @OUT file\n",
       dumpsAndLock,
       {},
       kTooLarge},
      // Something other than a file at the output path is never replaced.
      // Refused before any work: not even the folder lock is made.
      {"OutputIsAFifo", "csv", outputFifo, "@OUT is not a regular file\n", nothing},
      {"OutputIsADevice", "tab", outputDevice, "@OUT is not a regular file\n", nothing},
      {"OutputIsAFolder", "csv", outputFolder, "@OUT is not a regular file\n"},
      {"OutputIsALinkToAFifo", "csv", linkToFifo, "@OUT is not a regular file\n"},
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
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;

  qvtest::ChildSetup child;
  child.unprivileged = true;
  child.fileSizeLimit = r.fileSizeLimit;
  std::vector<std::string> args = {std::string("--source_format=") + c.format,
                                   "--infile=" + r.list.string(),
                                   "--outfile=" + r.output().string()};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  const auto result = qvtest::runCompiler(args, r.cwd.str(), r.temp, {}, child);
  if (!r.locked.empty()) fs::permissions(r.locked, fs::perms::owner_all, fs::perm_options::add);

  std::string report = "qvmakerc error: " + c.report;
  replaceAll(report, "@TEMP", r.temp);
  replaceAll(report, "@LIST", r.list.string());
  replaceAll(report, "@OUT", r.output().string());
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  ASSERT_GE(result.out.size(), report.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - report.size()), report) << result.out;
  EXPECT_EQ(result.out.find("qvmakerc error: "), result.out.size() - report.size());
  EXPECT_EQ(result.err, c.reason.empty() ? "" : "qvmakerc: " + c.reason + "\n");
  // The previous database is whole, and nothing was left beside it.
  std::vector<std::string> beside = {"x.pdb"};
  if (r.special == fs::file_type::symlink) beside.insert(beside.begin(), "fifo");
  EXPECT_EQ(qvtest::listFiles(r.out.path()), beside);
  if (r.special == fs::file_type::none)
    EXPECT_EQ(readFile(r.output()), kPrevious);
  else
    EXPECT_EQ(fs::symlink_status(r.output()).type(), r.special);
  if (c.leftInTemp) {
    EXPECT_EQ(qvtest::listFiles(r.temp), *c.leftInTemp);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(faultCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A run ended by a signal at a point where it has working files: every one of
// them goes, the previous database stays, and the exit code is 128 plus the
// signal. The run is held at its point by a FIFO that gives no more input.
struct InterruptCase {
  const char* name;
  int signal;
  const char* format;  // "csv" or "tab"
  // Where the run is held: "list" (the word list is a FIFO that gives some
  // entries and no end) or "about" (the about file is a FIFO that no one
  // writes, opened once the records are made).
  const char* heldBy;
  const char* madeFirst;  // a file name prefix in TEMP that shows the point is reached
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptedRun : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedRun, LeavesNoWorkingFile) {
  const InterruptCase& c = GetParam();
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  const bool csv = std::string(c.format) == "csv";
  const fs::path list = cwd / (std::string("list.") + c.format);
  const fs::path output = cwd / "x.pdb";
  writeFile(output, kPrevious);
  const std::string entries =
      csv ? "cat,feline\r\nant,insect\r\n" : "cat\tfeline\r\nant\tinsect\r\n";
  std::vector<std::string> args = {std::string("--source_format=") + c.format,
                                   "--infile=" + list.string(), "--outfile=" + output.string()};
  std::optional<qvtest::PipeFeeder> feeder;
  if (std::string(c.heldBy) == "list") {
    // More than the settings header line may take, which is read first.
    std::string block;
    while (block.size() < 8192) block += entries;
    feeder.emplace(list, block, qvtest::Feed::OnceAndHold);
  } else {
    writeFile(list, entries);
    const fs::path about = cwd / "about.txt";
    ASSERT_EQ(::mkfifo(about.c_str(), 0600), 0);
    args.push_back("--aboutfile=" + about.string());
  }
  qvtest::ChildSetup child;
  child.wallSeconds = 60;
  qvtest::RunningProgram run(QVMAKERC_PATH, args, cwd.str(), {{"TEMP", work.str()}}, child);
  bool reached = false;
  for (int i = 0; i < 20000 && !reached; ++i) {
    for (const std::string& name : qvtest::listFiles(work.path()))
      reached = reached || name.rfind(c.madeFirst, 0) == 0;
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.signal(c.signal);
  const auto result = run.wait();
  feeder.reset();
  ASSERT_TRUE(reached) << "no " << c.madeFirst << " file appeared: " << result.out;
  EXPECT_EQ(result.exitCode, 128 + c.signal) << result.out;
  std::vector<std::string> left = qvtest::listFiles(work.path());
  std::erase_if(left, [](const std::string& name) {
    return name == "qvmakerc.lock" || name == "_filter.txt" || name == "_tableDebug.txt";
  });
  EXPECT_EQ(left, std::vector<std::string>{});
  std::vector<std::string> beside = {"x.pdb"};
  if (std::string(c.heldBy) == "about") beside.insert(beside.begin(), "about.txt");
  beside.insert(beside.begin(), std::string("list.") + c.format);
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(qvtest::listFiles(cwd.path()), beside);
  EXPECT_EQ(readFile(output), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedRun,
    ::testing::Values(
        InterruptCase{"SigintWhileConverting", SIGINT, "csv", "list", "csv_out"},
        // The list stays in memory: the lock shows the build has begun.
        InterruptCase{"SigtermWhileReadingTab", SIGTERM, "tab", "list", "qvmakerc.lock"},
        // The working copy stands in the folder by then (the records are
        // held in memory).
        InterruptCase{"SighupWhileBuilding", SIGHUP, "csv", "about", "_tableDebug.txt"},
        InterruptCase{"SigtermWhileBuildingTab", SIGTERM, "tab", "about", "_tableDebug.txt"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A link at the output path stays a link: the file it leads to, through a
// chain of relative links, is replaced by the database, written beside that
// file and renamed there.
TEST(OutputLink, TheFileItLeadsToIsReplaced) {
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  fs::create_directories(cwd / "real" / "deep");
  writeFile(cwd / "real" / "deep" / "db.pdb", kPrevious);
  fs::create_symlink("deep/db.pdb", cwd / "real" / "step.pdb");
  fs::create_symlink("real/step.pdb", cwd / "x.pdb");
  writeFile(cwd / "list.csv", "cat,feline\r\n");
  const auto result =
      qvtest::runCompiler({"--infile=list.csv", "--outfile=x.pdb"}, cwd.str(), work.str());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(fs::is_symlink(cwd / "x.pdb"));
  EXPECT_TRUE(fs::is_symlink(cwd / "real" / "step.pdb"));
  const std::string db = readFile(cwd / "real" / "deep" / "db.pdb");
  ASSERT_GT(db.size(), 68u);
  EXPECT_EQ(db.substr(60, 8), "DICTGlsv");
  EXPECT_EQ(qvtest::listFiles(cwd / "real" / "deep"), std::vector<std::string>{"db.pdb"});
  EXPECT_EQ(qvtest::listFiles(cwd / "real"), (std::vector<std::string>{"deep", "step.pdb"}));
}

}  // namespace

namespace {

// In a sticky folder that everyone may write to, a link of another user is
// never followed, by the compiler nor by qvdump's export, so that it cannot
// redirect the write onto a file of the author's; the author's own links,
// and those of the folder's owner, are.
TEST(OutputLink, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  qvtest::TempDir shared;
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  const fs::path victim = cwd / "victim.pdb";
  writeFile(victim, kPrevious);
  writeFile(cwd / "list.csv", "cat,feline\r\n");
  const fs::path link = shared / "x.pdb";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);

  const auto built = qvtest::runCompiler({"--infile=list.csv", "--outfile=" + link.string()},
                                         cwd.str(), work.str());
  EXPECT_EQ(built.exitCode, 1) << built.out;
  EXPECT_NE(built.out.find("qvmakerc error: " + link.string() +
                           " is a link of another user in a shared folder; it is not followed"),
            std::string::npos)
      << built.out;
  EXPECT_EQ(readFile(victim), kPrevious);
  EXPECT_TRUE(fs::is_symlink(link));

  // The same list built to a file of the author's, then exported through
  // the link.
  ASSERT_EQ(qvtest::runCompiler({"--infile=list.csv", "--outfile=own.pdb"}, cwd.str(), work.str())
                .exitCode,
            0);
  const auto exported = qvtest::runProgram(
      QVDUMP_PATH, {"export", "own.pdb", "--outfile=" + link.string()}, cwd.str(), {});
  EXPECT_EQ(exported.exitCode, 2) << exported.err;
  EXPECT_NE(exported.err.find(link.string() + " is a link of another user in a shared folder"),
            std::string::npos)
      << exported.err;
  EXPECT_EQ(readFile(victim), kPrevious);
  EXPECT_EQ(qvtest::listFiles(shared.path()), std::vector<std::string>{"x.pdb"});

  // The author's own link in the same folder is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  const auto own = qvtest::runCompiler({"--infile=list.csv", "--outfile=" + link.string()},
                                       cwd.str(), work.str());
  EXPECT_EQ(own.exitCode, 0) << own.out;
  EXPECT_EQ(readFile(victim).substr(60, 8), "DICTGlsv");
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace

namespace {

// A read-only database is replaced by one just as read-only, not by one of
// the mode a new file gets.
TEST(OutputMode, AReadOnlyDatabaseStaysReadOnly) {
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.csv", "cat,feline\r\n");
  writeFile(cwd / "x.pdb", kPrevious);
  fs::permissions(cwd / "x.pdb",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto r =
      qvtest::runCompiler({"--infile=list.csv", "--outfile=x.pdb"}, cwd.str(), work.str());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(cwd / "x.pdb").substr(60, 8), "DICTGlsv");
  struct stat st {};
  ASSERT_EQ(::stat((cwd / "x.pdb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A report without a line end keeps its bytes on standard output; when
// standard error goes to the same place, the note after it starts a line of
// its own.
TEST(ReportLines, TheNoteAfterAReportWithoutALineEndStartsALine) {
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  writeFile(cwd / "list.csv", "a,b\r\n\"c,d");
  const auto apart = qvtest::runCompiler({"--infile=list.csv"}, cwd.str(), work.str());
  EXPECT_EQ(apart.exitCode, 1);
  EXPECT_EQ(apart.out.substr(apart.out.size() - 40), "qvmakerc error: Error parsing at line: 2")
      << apart.out;
  EXPECT_EQ(apart.err.rfind("qvmakerc: at line 2 of ", 0), 0u) << apart.err;
  const auto together =
      qvtest::runProgram("/bin/sh", {"-c", "exec \"$0\" --infile=list.csv 2>&1", QVMAKERC_PATH},
                         cwd.str(), {{"TEMP", work.str()}});
  EXPECT_EQ(together.exitCode, 1);
  EXPECT_NE(together.out.find("qvmakerc error: Error parsing at line: 2\nqvmakerc: at line 2 of "),
            std::string::npos)
      << together.out;
}

}  // namespace

namespace {

// A debug dump that cannot be written whole is removed with one warning, and
// a build that fits goes on: here _filter.txt, as large as the list, meets a
// file-size limit that the compressed database stays under.
TEST(DebugDumps, OneThatCannotBeWrittenIsDropped) {
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  std::string list;
  for (int i = 0; list.size() < 400000; ++i)
    list += "word" + std::to_string(100000 + i) + "\tthe same definition again and again\r\n";
  writeFile(cwd / "list.tab", list);
  qvtest::ChildSetup child;
  child.fileSizeLimit = 200000;
  const auto r =
      qvtest::runCompiler({"--source_format=tab", "--infile=list.tab", "--outfile=x.pdb"},
                          cwd.str(), work.str(), {}, child);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string warning = "qvmakerc warning: could not write the debug file " +
                              (work / "_filter.txt").string() +
                              " (File too large); it was removed and the build goes on without it";
  EXPECT_NE(r.err.find(warning + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning), r.err.rfind(warning)) << r.err;
  EXPECT_EQ(qvtest::listFiles(work.path()),
            (std::vector<std::string>{"_tableDebug.txt", "qvmakerc.lock"}));
  EXPECT_EQ(readFile(cwd / "x.pdb").substr(60, 8), "DICTGlsv");
  EXPECT_LT(fs::file_size(cwd / "x.pdb"), 200000u);
}

}  // namespace

namespace {

std::string tempName(const std::string& prefix, long pid, int count) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%010ld%d", pid, count);
  return prefix + digits;
}

// A run killed outright (SIGKILL) removes nothing. The next build removes
// the temporary files of runs whose process is gone, the working copy in
// TEMP and the unfinished database beside the output, and says so once; a
// file of a process that still runs stays.
TEST(KilledRun, ItsLeftoversGoWithTheNextBuild) {
  qvtest::TempDir work;
  qvtest::TempDir cwd;
  const fs::path list = cwd / "list.csv";
  std::string block;
  while (block.size() < 8192) block += "cat,feline\r\nant,insect\r\n";
  {
    qvtest::PipeFeeder feeder(list, block, qvtest::Feed::OnceAndHold);
    qvtest::ChildSetup child;
    child.wallSeconds = 60;
    qvtest::RunningProgram run(QVMAKERC_PATH, {"--infile=list.csv", "--outfile=x.pdb"}, cwd.str(),
                               {{"TEMP", work.str()}}, child);
    bool reached = false;
    for (int i = 0; i < 20000 && !reached; ++i) {
      for (const std::string& name : qvtest::listFiles(work.path()))
        reached = reached || name.rfind("csv_out", 0) == 0;
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.signal(SIGKILL);
    EXPECT_EQ(run.wait().exitCode, 128 + SIGKILL);
    ASSERT_TRUE(reached);
  }
  fs::remove(list);
  writeFile(list, "cat,feline\r\n");
  // A process that has ended, as the kernel's killer leaves it.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  writeFile(cwd / tempName(".x.pdb.", dead, 7), "half a database");
  const std::string live = tempName("csv_cut_out", ::getpid(), 1);
  writeFile(work / live, "in use");

  const auto r =
      qvtest::runCompiler({"--infile=list.csv", "--outfile=x.pdb"}, cwd.str(), work.str());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string said = "qvmakerc: removed 2 files left by earlier runs that were killed\n";
  EXPECT_EQ(r.err.find(said), 0u) << r.err;
  EXPECT_EQ(r.err.find(said), r.err.rfind(said));
  EXPECT_EQ(qvtest::listFiles(cwd.path()), (std::vector<std::string>{"list.csv", "x.pdb"}));
  EXPECT_EQ(qvtest::listFiles(work.path()),
            (std::vector<std::string>{"_filter.txt", "_tableDebug.txt", live, "qvmakerc.lock"}));
}

}  // namespace
