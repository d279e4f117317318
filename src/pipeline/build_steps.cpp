#include "pipeline/build_steps.h"

#include <new>
#include <vector>

#include "base/block_release.h"
#include "base/files.h"
#include "builder/builder.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"
#include "input/dictionary_source.h"
#include "input/length_pass.h"
#include "input/sort.h"
#include "input/word_list_encoding.h"

namespace qv {

bool ConvertedList::convert(std::string& path, WorkingList* keep) {
  bool converted = false;
  const bool ok = convertInputEncoding(path, &converted, keep);
  // A converted file is the job's to remove, also when a later part of the
  // step failed.
  if (converted) path_ = path;
  return ok;
}

void ConvertedList::remove() {
  if (!path_.empty()) removeWorkingFile(path_);
  path_.clear();
}

BuildJob::BuildJob(size_t formatIndex, StepUse stepUse) : format(formatIndex), use(stepUse) {
  list.writeFiles = use == StepUse::Build && g_settings.debug != 0;
}

BuildJob::~BuildJob() { removeWorkingFiles(); }

void BuildJob::removeWorkingFiles() {
  converted.remove();
  if (fromMemory) return;
  // The length pass works on a copy of a TAB word list; the author's own
  // file is never deleted, even when no copy could be made.
  if (!path.empty() && (format == 0 || path != wordList)) removeWorkingFile(path);
  path.clear();
}

namespace {

// The list in the dictionary's encoding first; a TAB word list goes on in
// memory as the encoding check read it.
bool encodingStep(BuildJob& job) {
  if (job.fromMemory) return true;
  // A dictionary is read, and its text converted, in one.
  if (job.format >= kDictdFormat) return readDictionarySource(job.path, job.list);
  std::string listPath = g_settings.inputPath;
  return job.converted.convert(listPath, job.format == 0 ? nullptr : &job.list);
}

bool conversionStep(BuildJob& job) {
  if (job.format >= kDictdFormat) return true;
  if (job.format != 0 || job.fromMemory) {
    job.wordList = g_settings.inputPath;
    job.path = job.wordList;
    return true;
  }
  if (!convertCsv(job.path)) return false;
  job.converted.remove();
  return true;
}

bool lengthsStep(BuildJob& job) {
  if (!checkEntryLengths(job.path, job.list)) return false;
  if (job.format == kTabFormat) {
    // The author's own file is never rewritten, not even in debug mode.
    if (job.path == job.wordList) job.list.writeFiles = false;
    job.converted.remove();
  }
  return true;
}

bool sortStep(BuildJob& job) {
  reportProgress(Progress::Sorting);
  return sortWorkingFile(job.path, job.list);
}

// The warnings about the word list come before the database is built.
bool warningsStep(BuildJob&) {
  reportWarnings();
  return true;
}

bool summaryStep(BuildJob&) {
  reportSummary(g_build.entryCount_, g_settings.outputPath);
  return true;
}

std::vector<BuildStep> makeSteps() {
  std::vector<BuildStep> steps = {
      {"encoding", encodingStep, nullptr, true},  {"conversion", conversionStep, nullptr, true},
      {"lengths", lengthsStep, nullptr, true},    {"sort", sortStep, nullptr, true},
      {"warnings", warningsStep, nullptr, false},
  };
  for (const BuilderStep& step : builderSteps())
    steps.push_back({step.name, nullptr, &step, step.checked});
  steps.push_back({"summary", summaryStep, nullptr, false});
  return steps;
}

// A builder step as buildDictionary runs it: in a build, memory that runs
// out while the stores and records grow is its report, with the build state
// freed first; a check reports it as a check (pipeline/check.cpp).
bool runBuilderStep(BuildJob& job, const BuilderStep& step) {
  try {
    return step.run(job.list);
  } catch (const std::bad_alloc&) {
    if (job.use != StepUse::Build) throw;
    job.list.release();
    freeBuildState();
    reportOutOfMemory("build the database of");
    return false;
  }
}

}  // namespace

std::span<const BuildStep> buildSteps() {
  static const std::vector<BuildStep> steps = makeSteps();
  return steps;
}

bool runBuildSteps(BuildJob& job, const std::function<void(const BuildStep&)>& afterStep,
                   const std::function<bool()>& stop) {
  bool done = true;
  for (const BuildStep& step : buildSteps()) {
    if (job.use == StepUse::Check && !step.checked) continue;
    if (stop && stop()) {
      done = false;
      break;
    }
    const bool ok = step.builder != nullptr ? runBuilderStep(job, *step.builder) : step.run(job);
    if (!ok) {
      done = false;
      break;
    }
    if (afterStep) afterStep(step);
  }
  if (job.use == StepUse::Build) freeBuildState();
  // A check keeps its state for the panels, but not the blocks its steps
  // kept for each other.
  releaseKeptBlocks();
  job.removeWorkingFiles();
  return done;
}

}  // namespace qv
