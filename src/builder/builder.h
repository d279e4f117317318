// The database builder's single entry point.
#pragma once

#include <cstddef>
#include <span>

namespace qv {

class WorkingList;

// One step of buildDictionary. Every step returns false after its fatal
// report; in the editor the report returns and the build is abandoned there.
struct BuilderStep {
  const char* name;
  bool (*run)(WorkingList& list);
  bool checked;  // --check runs it too; the steps after it write the database
};

// The builder's steps in their order, from loading the sorted list to the
// database file. buildDictionary runs them; the pipelines' step list
// (pipeline/build_steps.h) takes them from here.
std::span<const BuilderStep> builderSteps();

// The place of the loading step in builderSteps(): the stores are filled
// after it and not yet cut into chunks.
inline constexpr size_t kLoadStep = 0;

// Runs builderSteps() on list: loads its sorted lines (loadEntries) and
// writes the database to the output path, then frees the build state. Returns false after a fatal
// report; the build's working files are then gone (unless --debug).
[[nodiscard]] bool buildDictionary(WorkingList& list);
// The same for the sorted working file named by the input path.
[[nodiscard]] bool buildDictionary();

}  // namespace qv
