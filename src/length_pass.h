// Entry length limits and long-entry splitting.
#pragma once

#include <string>

namespace qv {

inline constexpr int kHeadwordLimit = 25;
inline constexpr int kDefinitionLimit = 8000;

// Holds every entry of the file at path to the limits. Returns 1 when the
// pipeline may go on, 0 after an over-long entry under --cutlong=0 in the
// editor. May replace path (and the input path) with a cut copy.
int checkEntryLengths(std::string& path);

}  // namespace qv
