#include "engine/pipeline.h"

#include <fcntl.h>     // open
#include <sys/file.h>  // flock
#include <unistd.h>    // close

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/files.h"
#include "builder/builder.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"
#include "input/length_pass.h"
#include "input/sort.h"

namespace qv {

int sourceFormatIndex() {
  if (std::strcmp(g_settings.sourceFormat, ".csv") == 0) return 0;
  if (std::strcmp(g_settings.sourceFormat, ".tab") == 0) return 1;
  reportFatal("undefined source format\n");
  return -1;
}

namespace {

// Builds that share a working folder (make -j over several dictionaries) use
// fixed file names there, so one build at a time holds this lock from its
// first working file to its clean-up; the others wait for it. The lock file
// itself stays: removing it would let a waiting build lock a stale file.
class WorkFolderLock {
 public:
  WorkFolderLock() {
    char path[kPathWidth];
    if (!joinPath(path, sizeof path, g_settings.workFolder, "qvmakerc.lock")) return;
    fd_ = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~WorkFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// Files that this run's settings header line wrote are the pipeline's to
// remove, after the build and after a failure; a file the author named on
// the command line never is.
static void removeHeaderLineFiles() {
  BuildSettings& s = g_settings;
  if (s.abbrWritten) std::remove(s.abbrPath);
  if (s.aboutWritten) std::remove(s.aboutPath);
  s.abbrWritten = 0;
  s.aboutWritten = 0;
}

namespace {

// From the first file a pipeline makes to its end.
class PipelineRun {
 public:
  PipelineRun() {
    g_settings.abbrWritten = 0;
    g_settings.aboutWritten = 0;
    setFailureCleanup(removeHeaderLineFiles);
    resetDiagnostics(g_settings.inputPath, false);
    g_failureMark = 0;
  }
  ~PipelineRun() {
    removeHeaderLineFiles();
    setFailureCleanup(nullptr);
  }
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;
};

// The sorted working file at path becomes the database: the warnings about
// the word list first, the summary once the database is written.
void sortAndBuild(const std::string& path) {
  reportProgress(2);
  sortWorkingFile(path);
  if (g_failureMark) return;
  reportWarnings();
  if (buildDictionary()) reportSummary(g_build.entryCount_, g_settings.outputPath);
}

}  // namespace

void runCsvPipeline() {
  if (!checkSourceLanguage()) return;
  WorkFolderLock lock;
  PipelineRun run;
  reportProgress(1);
  std::string path = convertCsv();
  if (path.empty()) return;
  if (checkEntryLengths(path) == 1)
    sortAndBuild(path);
  else
    reportProgress(23);
  removeWorkingFile(path);
}

void runTabPipeline() {
  if (!checkSourceLanguage()) return;
  WorkFolderLock lock;
  PipelineRun run;
  reportProgress(1);
  const std::string wordList = g_settings.inputPath;
  std::string path = wordList;
  if (checkEntryLengths(path) == 1) {
    sortAndBuild(path);
    // The length pass works on a copy of a TAB word list; the author's own
    // file is never deleted, even when no copy could be made.
    if (path != wordList) removeWorkingFile(path);
  } else {
    reportProgress(23);
  }
}

}  // namespace qv
