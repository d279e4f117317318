// A way for tests to make the allocations that grow with the word list (its
// bytes, the index of its lines, the text stores: every block of
// LargeBlockAllocator) fail as if memory had run out, one after another, so
// that each place that reserves memory shows its report. No hook is set in
// the programs.
#pragma once

#include <new>

namespace qv {

// Asked before each such allocation; true makes it throw std::bad_alloc.
using AllocationFault = bool (*)();
inline AllocationFault g_allocationFault = nullptr;

inline void checkAllocationFault() {
  if (g_allocationFault != nullptr && g_allocationFault()) throw std::bad_alloc();
}

}  // namespace qv
