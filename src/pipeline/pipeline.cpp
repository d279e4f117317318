#include "pipeline/pipeline.h"

#include <fcntl.h>     // open
#include <sys/file.h>  // flock
#include <unistd.h>    // close

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "base/file_env.h"
#include "base/files.h"
#include "base/printable.h"
#include "engine/build_files.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "input/csv_scanner.h"  // kCsvWorkPrefix
#include "input/header_line.h"  // applyHeaderLanguage
#include "input/sort.h"         // checkSourceLanguage
#include "pipeline/build_steps.h"
#include "pipeline/run_guards.h"

namespace qv {

// --merge and --synonyms=refer change what a dictionary's reader makes; a
// word list has no reader to change.
static bool wordListFormat(size_t& index, size_t format) {
  if (g_settings.merge || g_settings.synonymsRefer) {
    reportFatal("--merge and --synonyms=refer are for a dictd or StarDict source\n");
    return false;
  }
  index = format;
  return true;
}

bool sourceFormatIndex(size_t& index) {
  if (std::strcmp(g_settings.sourceFormat, ".csv") == 0) return wordListFormat(index, kCsvFormat);
  if (std::strcmp(g_settings.sourceFormat, ".tab") == 0) return wordListFormat(index, kTabFormat);
  if (std::strcmp(g_settings.sourceFormat, ".dictd") == 0) {
    index = kDictdFormat;
    return true;
  }
  if (std::strcmp(g_settings.sourceFormat, ".stardict") == 0) {
    index = kStardictFormat;
    return true;
  }
  reportFatal("undefined source format\n");
  return false;
}

bool runPipeline() {
  // Refused before the format is looked at: a report now would reach the
  // running build's sinks and its failure cleanup.
  if (buildRunning()) return false;
  size_t index = 0;
  return sourceFormatIndex(index) && kPipelines[index]();
}

bool runPipeline(const EngineSinks& sinks) {
  const SinkScope scope(sinks);
  return runPipeline();
}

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
  PipelineRun() : cleanup_(removeHeaderLineFiles) {
    g_settings.abbrWritten = 0;
    g_settings.aboutWritten = 0;
  }
  ~PipelineRun() { removeHeaderLineFiles(); }
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;

 private:
  FailureCleanupScope cleanup_;
};

}  // namespace

// A run killed outright (SIGKILL, the out-of-memory killer) removes nothing:
// its working copies in the working folder and its unfinished database
// beside the output stay. Each build removes those of earlier runs whose
// process is gone, and says so once.
void removeStaleTemporaries() {
  size_t removed = 0;
  for (const char* prefix : {kCsvWorkPrefix, "csv_cut_out", "enc_out", "dict_out"})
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

namespace {

// A failed step has made its report; the editor's progress ends at Error.
bool failedStep() {
  reportProgress(Progress::Error);
  return false;
}

}  // namespace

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

namespace {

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

// The steps of the pipeline of the source format, from the first file they
// make to the clean-up.
bool runSteps(size_t format) {
  BuildRun build(false);
  if (!build.begun()) return false;
  // A CSV list's settings header line's language steers the conversion and
  // the sort.
  if (format == 0 && g_host == Host::Compiler) applyHeaderLanguage(g_settings);
  if (!checkSourceLanguage() || !checkOutputPath()) return failedStep();
  WorkFolderLock lock;
  if (lock.givenUp()) return failedStep();
  PipelineRun run;
  removeStaleTemporaries();
  reportProgress(Progress::Analyzing);
  BuildJob job(format, StepUse::Build);
  return runBuildSteps(job) || failedStep();
}

}  // namespace

bool runCsvPipeline() {
  return reportingOutOfMemory([] { return runSteps(0); });
}

bool runTabPipeline() {
  return reportingOutOfMemory([] { return runSteps(1); });
}

bool runDictdPipeline() {
  return reportingOutOfMemory([] { return runSteps(kDictdFormat); });
}

bool runStardictPipeline() {
  return reportingOutOfMemory([] { return runSteps(kStardictFormat); });
}

}  // namespace qv
