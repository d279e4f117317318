// Files a run must not leave behind however it ends: after a fatal report, a
// scanner failure, or SIGINT, SIGTERM and SIGHUP. This is the one
// process-wide table in base, because a signal handler has to reach it: a
// fixed number of fixed-width paths, filled before the file exists, so the
// handler needs no allocation and no lock. It only unlinks and calls _exit.
#pragma once

#include <signal.h>  // sigset_t

#include <cstddef>

namespace qv {

inline constexpr size_t kCleanupSlots = 16;

// Records path for removal. False when no slot is free or the path does not
// fit; the file is then not removed for the run.
bool trackFile(const char* path);
// Forgets path: the file was removed, renamed, or is meant to stay.
void untrackFile(const char* path);

// Removes every tracked file. Async-signal-safe.
void removeTrackedFiles();

// For a program's entry: removes the tracked files when the program ends by
// exit() (a fatal report, exit codes 1 and 2), and on SIGINT, SIGTERM and
// SIGHUP removes them and ends with exit code 128 plus the signal.
void installRunCleanup();

// Blocks the three signals for the object's life, so that a file and its
// slot in the table come into being together.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked();
  ~CleanupSignalsBlocked();
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace qv
