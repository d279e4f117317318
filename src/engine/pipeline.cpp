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

bool sourceFormatIndex(size_t& index) {
  if (std::strcmp(g_settings.sourceFormat, ".csv") == 0) {
    index = 0;
    return true;
  }
  if (std::strcmp(g_settings.sourceFormat, ".tab") == 0) {
    index = 1;
    return true;
  }
  reportFatal("undefined source format\n");
  return false;
}

bool runPipeline() {
  size_t index = 0;
  return sourceFormatIndex(index) && kPipelines[index]();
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
  }
  ~PipelineRun() {
    removeHeaderLineFiles();
    setFailureCleanup(nullptr);
  }
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;
};

// A failed step has made its report; the editor's progress ends at Error.
bool failedStep() {
  reportProgress(Progress::Error);
  return false;
}

// The sorted working file at path becomes the database: the warnings about
// the word list first, the summary once the database is written.
bool sortAndBuild(const std::string& path) {
  reportProgress(Progress::Sorting);
  if (!sortWorkingFile(path)) return false;
  reportWarnings();
  if (!buildDictionary()) return false;
  reportSummary(g_build.entryCount_, g_settings.outputPath);
  return true;
}

}  // namespace

bool runCsvPipeline() {
  if (!checkSourceLanguage()) return failedStep();
  WorkFolderLock lock;
  PipelineRun run;
  reportProgress(Progress::Analyzing);
  std::string path;
  if (!convertCsv(path)) {
    removeWorkingFile(path);
    return failedStep();
  }
  if (!checkEntryLengths(path)) {
    removeWorkingFile(path);
    return failedStep();
  }
  const bool built = sortAndBuild(path);
  removeWorkingFile(path);
  return built || failedStep();
}

bool runTabPipeline() {
  if (!checkSourceLanguage()) return failedStep();
  WorkFolderLock lock;
  PipelineRun run;
  reportProgress(Progress::Analyzing);
  const std::string wordList = g_settings.inputPath;
  std::string path = wordList;
  if (!checkEntryLengths(path)) return failedStep();
  const bool built = sortAndBuild(path);
  // The length pass works on a copy of a TAB word list; the author's own
  // file is never deleted, even when no copy could be made.
  if (path != wordList) removeWorkingFile(path);
  return built || failedStep();
}

}  // namespace qv
