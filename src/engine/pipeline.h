// The two build pipelines and their table.
#pragma once

namespace qv {

// 0 for the source format ".csv", 1 for ".tab" (exact, case-sensitive).
// Anything else is the fatal-error report "undefined source format\n"; -1 is
// returned after it when the report returns.
int sourceFormatIndex();

void runCsvPipeline();
void runTabPipeline();

using Pipeline = void (*)();
inline constexpr Pipeline kPipelines[2] = {runCsvPipeline, runTabPipeline};

}  // namespace qv
