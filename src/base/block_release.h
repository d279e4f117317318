// Large mappings handed back off the thread that is done with them. Ending a
// mapping of tens of megabytes takes the system a while (its pages are
// freed one by one); the step that drops the word list or a store would
// wait for that before it goes on, alone, while the other threads idle. A
// mapping released here is ended by one releasing thread kept for the
// process, while the build goes on; when no such thread can be had, it is
// ended at once.
#pragma once

#include <cstddef>

namespace qv {

// Ends the mapping [p, p + bytes), then closes fd (when >= 0) and runs
// after(arg) (when given), on the releasing thread. Nothing may touch the
// mapping once it is handed over.
void releaseMapping(void* p, size_t bytes, int fd = -1, void (*after)(int) = nullptr, int arg = 0);

// Returns once every mapping handed over so far has been ended.
void waitForReleases();

}  // namespace qv
