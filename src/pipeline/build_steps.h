// The steps of a build, in their order: the one list that the two
// pipelines and --check run (and that the editor's build takes its step
// names from). Each step returns false after its report.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "engine/working_list.h"

namespace qv {

struct BuilderStep;

// The source formats, as sourceFormatIndex() numbers them.
inline constexpr size_t kCsvFormat = 0;
inline constexpr size_t kTabFormat = 1;
inline constexpr size_t kDictdFormat = 2;
inline constexpr size_t kStardictFormat = 3;

// How far a run of the steps goes: a build runs them all; a check stops
// before the first step that writes the database.
enum class StepUse { Build, Check };

// The word list converted into the dictionary's encoding, when it had to
// be: a working file of the job's, removed once the next step has read it,
// or at the end of the job.
class ConvertedList {
 public:
  ~ConvertedList() { remove(); }
  // False after the report of a list that cannot be converted. With keep,
  // the list's bytes as the encoding check read them go on in it.
  [[nodiscard]] bool convert(std::string& path, WorkingList* keep = nullptr);
  void remove();

 private:
  std::string path_;
};

// What the steps of one build hand on to each other.
struct BuildJob {
  BuildJob(size_t format, StepUse use);
  ~BuildJob();  // removeWorkingFiles()
  BuildJob(const BuildJob&) = delete;
  BuildJob& operator=(const BuildJob&) = delete;

  // Removes the job's working files: the converted list, and the working
  // file the steps name unless it is the author's own TAB word list.
  void removeWorkingFiles();

  const size_t format;  // sourceFormatIndex(): 0 CSV, 1 TAB, 2 dictd, 3 StarDict
  const StepUse use;
  // The list's bytes are in memory already, in the dictionary's encoding
  // and converted (pipeline/memory_build.h): the encoding and conversion
  // steps pass, and no file at the paths below is the job's to remove.
  bool fromMemory = false;
  // The TAB word list as the length pass is given it: never rewritten or
  // removed.
  std::string wordList;
  // The working file that the steps name; the input path follows it.
  std::string path;
  // The list from step to step in memory; in a debug build each step also
  // writes the working file it names, as if the next step read it.
  WorkingList list;
  ConvertedList converted;
};

struct BuildStep {
  const char* name;
  bool (*run)(BuildJob& job);  // a step of the pipelines, or
  const BuilderStep* builder;  // one of buildDictionary's (builder/builder.h)
  bool checked;                // --check runs it too
};

// Every step of a build, in order: the list's own front steps (encoding,
// CSV conversion, length pass, sort, warnings), the builder's steps, the
// summary.
std::span<const BuildStep> buildSteps();

// Runs the steps of job.use in order until one returns false, calling
// afterStep (when given) after each that succeeded, and stopping before a
// step when stop (when given) says so. A build frees its build state at the
// end. The job's working files are removed before it returns. True when
// every step ran.
[[nodiscard]] bool runBuildSteps(BuildJob& job,
                                 const std::function<void(const BuildStep&)>& afterStep = {},
                                 const std::function<bool()>& stop = {});

}  // namespace qv
