#include "engine/pipeline.h"

#include <fcntl.h>     // open
#include <sys/file.h>  // flock
#include <unistd.h>    // close

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/files.h"
#include "base/printable.h"
#include "builder/builder.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"
#include "input/length_pass.h"
#include "input/sort.h"
#include "input/word_list_encoding.h"
#include "input/working_list.h"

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

// A run killed outright (SIGKILL, the out-of-memory killer) removes nothing:
// its working copies in the working folder and its unfinished database
// beside the output stay. Each build removes those of earlier runs whose
// process is gone, and says so once.
void removeStaleTemporaries() {
  size_t removed = 0;
  for (const char* prefix : {kCsvWorkPrefix, "csv_cut_out", "enc_out"})
    removed += removeStaleTempFiles(g_settings.workFolder, prefix);
  std::string target = g_settings.outputPath;
  if (replacementTarget(g_settings.outputPath, &target) == ReplaceResult::Done) {
    const size_t slash = target.rfind(kPathSeparator);
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    removed += removeStaleTempFiles(folder.c_str(), ("." + base + ".").c_str());
  }
  if (removed > 0)
    reportNotice("qvmakerc: removed %zu %s left by earlier runs that were killed", removed,
                 removed == 1 ? "file" : "files");
}

// A failed step has made its report; the editor's progress ends at Error.
bool failedStep() {
  reportProgress(Progress::Error);
  return false;
}

// The word list converted into the dictionary's encoding, when it had to
// be: a working file of the pipeline's, removed once the next step has read
// it, or at the end of a failed run.
class ConvertedList {
 public:
  ~ConvertedList() { remove(); }
  // False after the report of a list that cannot be converted. With keep,
  // the list's bytes as the encoding check read them go on in it.
  [[nodiscard]] bool convert(std::string& path, WorkingList* keep = nullptr) {
    bool converted = false;
    if (!convertInputEncoding(path, &converted, keep)) return false;
    if (converted) path_ = path;
    return true;
  }
  void remove() {
    if (!path_.empty()) removeWorkingFile(path_);
  }

 private:
  std::string path_;
};

// The list goes from step to step in memory; in debug mode each step also
// writes the working file it names, as if the next step read it.
WorkingList workingList() {
  WorkingList list;
  list.writeFiles = g_settings.debug != 0;
  return list;
}

// The list, sorted, becomes the database: the warnings about the word list
// first, the summary once the database is written.
bool sortAndBuild(const std::string& path, WorkingList& list) {
  reportProgress(Progress::Sorting);
  if (!sortWorkingFile(path, list)) return false;
  reportWarnings();
  if (!buildDictionary(list)) return false;
  reportSummary(g_build.entryCount_, g_settings.outputPath);
  return true;
}

// A FIFO, a device or a folder at the output path is refused before any
// work is done; the writer checks again when it replaces the file.
bool checkOutputPath() {
  std::string target;
  switch (replacementTarget(g_settings.outputPath, &target)) {
    case ReplaceResult::NotARegularFile:
      reportFatal("%s is not a regular file\n", printableBytes(g_settings.outputPath).c_str());
      return false;
    case ReplaceResult::ForeignLink: reportForeignLink(target.c_str()); return false;
    default: return true;
  }
}

// Each step reports memory that runs out while it holds the list; this is
// for whatever else grows with it (the map of lines, the change lists).
template <typename Pipeline>
bool reportingOutOfMemory(Pipeline pipeline) {
  try {
    return pipeline();
  } catch (const std::bad_alloc&) {
    reportOutOfMemory("build the dictionary of");
    return failedStep();
  }
}

bool csvPipeline() {
  if (!checkSourceLanguage() || !checkOutputPath()) return failedStep();
  WorkFolderLock lock;
  PipelineRun run;
  removeStaleTemporaries();
  reportProgress(Progress::Analyzing);
  ConvertedList list;
  std::string listPath = g_settings.inputPath;
  if (!list.convert(listPath)) return failedStep();
  std::string path;
  if (!convertCsv(path)) {
    removeWorkingFile(path);
    return failedStep();
  }
  list.remove();
  WorkingList text = workingList();
  if (!checkEntryLengths(path, text)) {
    removeWorkingFile(path);
    return failedStep();
  }
  const bool built = sortAndBuild(path, text);
  removeWorkingFile(path);
  return built || failedStep();
}

bool tabPipeline() {
  if (!checkSourceLanguage() || !checkOutputPath()) return failedStep();
  WorkFolderLock lock;
  PipelineRun run;
  removeStaleTemporaries();
  reportProgress(Progress::Analyzing);
  ConvertedList list;
  WorkingList text = workingList();
  std::string converted = g_settings.inputPath;
  if (!list.convert(converted, &text)) return failedStep();
  const std::string wordList = g_settings.inputPath;
  std::string path = wordList;
  if (!checkEntryLengths(path, text)) return failedStep();
  // The author's own file is never rewritten, not even in debug mode.
  if (path == wordList) text.writeFiles = false;
  list.remove();
  const bool built = sortAndBuild(path, text);
  // The length pass works on a copy of a TAB word list; the author's own
  // file is never deleted, even when no copy could be made.
  if (path != wordList) removeWorkingFile(path);
  return built || failedStep();
}

}  // namespace

bool runCsvPipeline() { return reportingOutOfMemory(csvPipeline); }

bool runTabPipeline() { return reportingOutOfMemory(tabPipeline); }

}  // namespace qv
