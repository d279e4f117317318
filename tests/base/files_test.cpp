// Creating working files in a folder that others may write to, and opening
// word lists.
#include "base/files.h"

#include <fcntl.h>  // fcntl, O_DIRECT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/block_release.h"
#include "base/cleanup.h"
#include "base/file_env.h"
#include "test_support.h"

namespace {

namespace fs = qvtest::fs;
using qvtest::readFile;
using qvtest::writeFile;

// What stands at the path before createWorkFile makes its file there.
struct PlantCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& target)> plant;
  bool created;  // false: nothing can be created there
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlantCase> plantCases() {
  return {
      {"Nothing", [](const fs::path&, const fs::path&) {}, true},
      {"OldFile", [](const fs::path& at, const fs::path&) { writeFile(at, "old contents"); }, true},
      {"LinkToAFile",
       [](const fs::path& at, const fs::path& target) {
         writeFile(target, "target");
         fs::create_symlink(target, at);
       },
       true},
      {"DanglingLink",
       [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }, true},
      {"HardLinkToAFile",
       [](const fs::path& at, const fs::path& target) {
         writeFile(target, "target");
         fs::create_hard_link(target, at);
       },
       true},
      {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, false},
  };
}

class CreateWorkFile : public ::testing::TestWithParam<PlantCase> {};

TEST_P(CreateWorkFile, NewFileOrNothingAndTheTargetUntouched) {
  const PlantCase& c = GetParam();
  qvtest::TempDir work;
  qvtest::TempDir outside;
  const fs::path at = work / "rec_0.bin";
  const fs::path target = outside / "target";
  c.plant(at, target);
  const bool targetExisted = fs::exists(target);

  for (qv::WorkFileMode mode : {qv::WorkFileMode::Write, qv::WorkFileMode::WriteAndRead}) {
    FILE* f = qv::createWorkFile(at.c_str(), mode);
    if (!c.created) {
      EXPECT_EQ(f, nullptr);
      EXPECT_TRUE(fs::is_directory(at));
      continue;
    }
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fputs("new", f), 1);
    if (mode == qv::WorkFileMode::WriteAndRead) {
      std::rewind(f);
      char back[4] = {};
      EXPECT_EQ(std::fread(back, 1, 3, f), 3u);
      EXPECT_STREQ(back, "new");
    }
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_FALSE(fs::is_symlink(at));
    EXPECT_EQ(readFile(at), "new");
  }
  if (targetExisted)
    EXPECT_EQ(readFile(target), "target");
  else
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

INSTANTIATE_TEST_SUITE_P(Plants, CreateWorkFile, ::testing::ValuesIn(plantCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CreateTempFile, NewPrivateFilesWithThePrefix) {
  qvtest::TempDir work;
  std::string first;
  std::string second;
  const int a = qv::createTempFile(work.str().c_str(), "csv_out", &first);
  const int b = qv::createTempFile(work.str().c_str(), "csv_out", &second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(::write(a, "x", 1), 1);
  ::close(a);
  ::close(b);
  EXPECT_EQ(readFile(first), "x");
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(fs::path(path).parent_path(), work.path());
    EXPECT_EQ(fs::path(path).filename().string().rfind("csv_out", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(CreateTempFile, MissingFolderGivesNoFileAndNoPath) {
  qvtest::TempDir work;
  std::string path = "stale";
  EXPECT_EQ(qv::createTempFile((work / "missing").c_str(), "csv_out", &path), -1);
  EXPECT_EQ(path, "");
  EXPECT_EQ(qv::createTempStream((work / "missing").c_str(), "csv_out", &path), nullptr);
  EXPECT_EQ(path, "");
}

TEST(OpenInputFile, FolderCountsAsAFileThatCannotBeOpened) {
  qvtest::TempDir dir;
  writeFile(dir / "list.csv", "a,b\r\n");
  FILE* f = qv::openInputFile((dir / "list.csv").c_str());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  errno = 0;
  EXPECT_EQ(qv::openInputFile(dir.str().c_str()), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(qv::openInputFile((dir / "missing.csv").c_str()), nullptr);
}

TEST(ReadWholeFile, RegularFilesOnly) {
  qvtest::TempDir dir;
  const std::string bytes = std::string("a\0b\r\n", 5) + std::string(200000, 'x');
  writeFile(dir / "db.pdb", bytes);
  std::string got = "stale";
  EXPECT_EQ(qv::readWholeFile((dir / "db.pdb").c_str(), got), qv::ReadResult::Done);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(qv::readWholeFile(dir.str().c_str(), got), qv::ReadResult::NotARegularFile);
  EXPECT_EQ(got, "");
  errno = 0;
  EXPECT_EQ(qv::readWholeFile((dir / "missing").c_str(), got), qv::ReadResult::CannotOpen);
  EXPECT_EQ(errno, ENOENT);
}

// The new contents arrive whole with an ordinary file's mode; a link at the
// path stays and the file it leads to is replaced; a folder is refused; a
// failure leaves nothing beside the file.
TEST(ReplaceFile, WholeOrNotAtAll) {
  qvtest::TempDir dir;
  const fs::path at = dir / "out.pdb";
  writeFile(dir / "target", "target");
  fs::create_symlink(dir / "target", at);
  EXPECT_EQ(qv::replaceFile(at.string(), {"head", "", "records"}), qv::ReplaceResult::Done);
  EXPECT_TRUE(fs::is_symlink(at));
  EXPECT_EQ(readFile(dir / "target"), "headrecords");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(at.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  errno = 0;
  EXPECT_EQ(qv::replaceFile((dir / "missing" / "out.pdb").string(), {"x"}),
            qv::ReplaceResult::CannotCreate);
  EXPECT_EQ(errno, ENOENT);
  fs::create_directory(dir / "folder");
  writeFile(dir / "folder" / "inside", "kept");
  EXPECT_EQ(qv::replaceFile((dir / "folder").string(), {"x"}), qv::ReplaceResult::NotARegularFile);
  EXPECT_EQ(readFile(dir / "folder" / "inside"), "kept");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);  // out.pdb and target: no temporary left behind
}

// Writes as the real system makes them, but refusing those made straight
// from memory (O_DIRECT) as some file systems do, or making the first of
// them short; it notes whether any was made.
class DirectWrites : public qv::FileEnv {
 public:
  enum class Mode { AsTheSystem, Refused, FirstShort };
  explicit DirectWrites(Mode mode) : mode_(mode) {}
  ssize_t write(int fd, const void* bytes, size_t size) override {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_DIRECT) != 0) {
      direct = true;
      if (mode_ == Mode::Refused) {
        errno = EINVAL;
        return -1;
      }
      if (mode_ == Mode::FirstShort && !cut_) {
        cut_ = true;
        size = 1000;
      }
    }
    return FileEnv::write(fd, bytes, size);
  }
  bool direct = false;

 private:
  Mode mode_;
  bool cut_ = false;
};

// A large file (a database of a long list) arrives whole whichever way its
// blocks are written: parts of odd sizes, across the blocks of a direct
// write and ending between them.
// The file replaced is freed off the caller's thread: held open over the
// rename, then closed there, so no descriptor stays behind.
TEST(ReplaceFile, TheReplacedFileIsClosedAfterwards) {
  const auto openFiles = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
  qvtest::TempDir dir;
  const fs::path at = dir / "out.pdb";
  writeFile(at, std::string(1 << 20, 'o'));
  qv::waitForReleases();
  const size_t before = openFiles();
  for (const char* text : {"first", "second"}) {
    ASSERT_EQ(qv::replaceFile(at.string(), {text}), qv::ReplaceResult::Done);
    EXPECT_EQ(readFile(at), text);
  }
  qv::waitForReleases();
  EXPECT_EQ(openFiles(), before);
}

TEST(ReplaceFile, LargeFileWholeWhereverItsBlocksGo) {
  qvtest::TempDir dir;
  const fs::path at = dir / "out.pdb";
  std::vector<std::string> parts;
  std::string whole;
  for (size_t n : {size_t{78}, size_t{3}, size_t{0}, size_t{1} << 20, size_t{4096}, size_t{777777},
                   size_t{5}}) {
    std::string part(n, '\0');
    for (size_t i = 0; i < n; ++i) part[i] = static_cast<char>('a' + (i * 7 + n) % 26);
    whole += part;
    parts.push_back(part);
  }
  using Mode = DirectWrites::Mode;
  for (Mode mode : {Mode::AsTheSystem, Mode::Refused, Mode::FirstShort}) {
    DirectWrites env(mode);
    {
      const qv::FileEnvScope scope(env);
      ASSERT_EQ(qv::replaceFile(at.string(), {parts[0], parts[1], parts[2], parts[3], parts[4],
                                              parts[5], parts[6]}),
                qv::ReplaceResult::Done);
    }
    EXPECT_TRUE(readFile(at) == whole) << static_cast<int>(mode);
    std::printf("mode %d: %s\n", static_cast<int>(mode),
                env.direct ? "direct writes made" : "no direct writes on this file system");
  }
  // A small file is written as it always was.
  DirectWrites small(Mode::Refused);
  {
    const qv::FileEnvScope scope(small);
    ASSERT_EQ(qv::replaceFile(at.string(), {"small"}), qv::ReplaceResult::Done);
  }
  EXPECT_FALSE(small.direct);
  EXPECT_EQ(readFile(at), "small");
}

}  // namespace

// A temporary file (the database's, beside the output) is in the clean-up
// table from the moment it exists: a program that installed the clean-up
// removes it when a signal or exit() ends it, and keeps it once it is
// forgotten (renamed into place).
void makeTempFileThenEnd(const std::string& folder, int sig, bool forget) {
  qv::installRunCleanup();
  std::string path;
  const int fd = qv::createTempFile(folder.c_str(), ".x.pdb.", &path);
  if (fd < 0) ::_exit(99);
  if (forget) qv::untrackFile(path.c_str());
  if (sig != 0) ::raise(sig);
  std::exit(1);
}

TEST(RunCleanup, TemporaryFileGoesWhenTheRunEnds) {
  const struct {
    int sig;
    bool forget;
    int exitCode;
    size_t left;
  } cases[] = {{SIGTERM, false, 128 + SIGTERM, 0},
               {SIGINT, false, 128 + SIGINT, 0},
               {SIGHUP, false, 128 + SIGHUP, 0},
               {0, false, 1, 0},
               {SIGTERM, true, 128 + SIGTERM, 1}};
  for (const auto& c : cases) {
    qvtest::TempDir dir;
    EXPECT_EXIT(makeTempFileThenEnd(dir.str(), c.sig, c.forget),
                ::testing::ExitedWithCode(c.exitCode), "")
        << "signal " << c.sig;
    EXPECT_EQ(qvtest::listFiles(dir.path()).size(), c.left) << "signal " << c.sig;
  }
}

namespace {

// The working folder when neither TEMP nor TMPDIR is set: the user's own.
struct PrivateFolderCase {
  const char* name;
  std::function<void(const fs::path& at)> plant;  // what stands there first
  const char* why;                                // "" when the folder is used
};

void PrintTo(const PrivateFolderCase& c, std::ostream* os) { *os << c.name; }

std::vector<PrivateFolderCase> privateFolderCases() {
  return {
      {"Missing", [](const fs::path&) {}, ""},
      {"OwnFolder", [](const fs::path& at) { fs::create_directory(at); }, ""},
      {"LinkToAFolder",
       [](const fs::path& at) {
         fs::create_directory(at.parent_path() / "elsewhere");
         fs::create_directory_symlink(at.parent_path() / "elsewhere", at);
       },
       "it is a link"},
      {"DanglingLink",
       [](const fs::path& at) { fs::create_symlink(at.parent_path() / "absent", at); },
       "it is a link"},
      {"File", [](const fs::path& at) { writeFile(at, ""); }, "it is not a folder"},
  };
}

class PrivateFolder : public ::testing::TestWithParam<PrivateFolderCase> {};

TEST_P(PrivateFolder, MadeForTheUserAloneOrRefused) {
  qvtest::TempDir base;
  const fs::path expected = base / ("qvmakerc-" + std::to_string(::geteuid()));
  GetParam().plant(expected);
  std::string path;
  std::string why;
  const bool usable = qv::privateFolder(base.str().c_str(), &path, &why);
  EXPECT_EQ(path, expected.string());
  EXPECT_EQ(why, GetParam().why);
  EXPECT_EQ(usable, why.empty());
  if (std::string(GetParam().name) == "Missing") {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PrivateFolder, ::testing::ValuesIn(privateFolderCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PrivateFolderOwner, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  qvtest::TempDir base;
  const fs::path at = base / "qvmakerc-0";
  fs::create_directory(at);
  ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
  std::string path;
  std::string why;
  EXPECT_FALSE(qv::privateFolder(base.str().c_str(), &path, &why));
  EXPECT_EQ(why, "it belongs to another user");
}

}  // namespace
