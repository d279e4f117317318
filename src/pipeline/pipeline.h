// The two build pipelines and their table.
#pragma once

#include <cstddef>

#include "engine/report.h"  // EngineSinks

namespace qv {

// The pipeline of the source format: index 0 for ".csv", 1 for ".tab", 2
// for ".dictd", 3 for ".stardict" (exact, case-sensitive). Anything else is the fatal-error report
// "undefined source format\n" and false, with index untouched.
[[nodiscard]] bool sourceFormatIndex(size_t& index);

// Each returns false after the report of a failed step (the editor form;
// the compiler's fatal sink ends the program first). While another build
// runs in the process (one started from a sink of a running build) each
// returns false at once, reporting nothing and changing nothing; then
// buildRunning() (engine/state.h) is true.
[[nodiscard]] bool runCsvPipeline();
[[nodiscard]] bool runTabPipeline();
// A dictd or StarDict dictionary, read into a TAB list first.
[[nodiscard]] bool runDictdPipeline();
[[nodiscard]] bool runStardictPipeline();

using Pipeline = bool (*)();
inline constexpr Pipeline kPipelines[4] = {runCsvPipeline, runTabPipeline, runDictdPipeline,
                                           runStardictPipeline};

// The pipeline of the source format run; false after a report, an unknown
// source format included.
[[nodiscard]] bool runPipeline();
// The same with sinks installed for the length of the build; the ones that
// were installed before are back afterwards.
[[nodiscard]] bool runPipeline(const EngineSinks& sinks);

}  // namespace qv
