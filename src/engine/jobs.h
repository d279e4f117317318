// The threads of a build's steps (the sort and the chunk compression), which
// input and builder share.
#pragma once

namespace qv {

// --jobs= takes 1 to kMaxJobs.
inline constexpr unsigned kMaxJobs = 32;

// The threads a build uses by default: the processors this process may run
// on, at most kMaxJobs; at least 1.
unsigned defaultJobs();

}  // namespace qv
