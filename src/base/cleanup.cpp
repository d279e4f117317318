#include "base/cleanup.h"

#include <limits.h>  // PATH_MAX
#include <unistd.h>  // unlink, _exit

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

struct Slot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};

// Plain arrays: nothing here is destroyed at exit before the handlers run.
Slot g_slots[kCleanupSlots];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int sig) {
  removeTrackedFiles();
  _exit(128 + sig);
}

void atExit() { removeTrackedFiles(); }

}  // namespace

bool trackFile(const char* path) {
  const size_t n = std::strlen(path);
  if (n == 0 || n >= PATH_MAX) return false;
  for (Slot& s : g_slots) {
    if (s.used) continue;
    std::memcpy(s.path, path, n + 1);
    // The path is whole before a handler may see the slot.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.used = 1;
    return true;
  }
  return false;
}

void untrackFile(const char* path) {
  for (Slot& s : g_slots) {
    if (s.used && std::strcmp(s.path, path) == 0) s.used = 0;
  }
}

void removeTrackedFiles() {
  for (Slot& s : g_slots) {
    if (!s.used) continue;
    ::unlink(s.path);
    s.used = 0;
  }
}

void installRunCleanup() {
  std::atexit(atExit);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the first has ended
  // the program.
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

CleanupSignalsBlocked::CleanupSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kCleanupSignals) sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, &saved_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace qv
