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

// Closes fd on the releasing thread. The last close of a file already
// unlinked (a database just replaced by its new version) frees its blocks
// and its cached pages, which takes a while for a large one.
void closeLater(int fd);

// Returns once every mapping handed over so far has been ended.
void waitForReleases();

// Large blocks of one build, kept for the next of its steps. A step that
// frees a block of tens of megabytes is mostly followed by one that asks
// for as much again (the sort's tables, then the stores): a block kept
// from the one is handed to the other with its pages still entered, where
// a fresh one would meet a page fault for every 4 KB of it, on every thread
// at once, all of them queueing for the system's page lists.
//
// A block of at least bytes, of the kept ones or freshly mapped (grown from
// a kept one where none is large enough); nullptr when none can be had.
void* takeBlock(size_t bytes);
// Keeps the block that takeBlock gave for bytes, or hands it to
// releaseMapping when enough are kept.
void giveBackBlock(void* p, size_t bytes);
// Hands every kept block to releaseMapping: at the end of a build.
void releaseKeptBlocks();

}  // namespace qv
