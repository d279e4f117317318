/*
 * Makes a fuzz target's scratch folder and switches standard output and error between /dev/null
 * and duplicates of the real descriptors. prepareMute must run before mute, which uses the
 * descriptors it stores.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

namespace {

int g_devNull = -1;
int g_stdout = -1;
int g_stderr = -1;

}  // namespace

std::string makeFolder(void (*removeAtExit)()) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvfuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::atexit(removeAtExit);
  return pattern;
}

void prepareMute(bool alsoStderr) {
  g_devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  g_stdout = ::dup(STDOUT_FILENO);
  if (alsoStderr) g_stderr = ::dup(STDERR_FILENO);
  if (g_devNull < 0 || g_stdout < 0 || (alsoStderr && g_stderr < 0)) std::abort();
}

void mute(bool on) {
  // Flushed before the switch, so that buffered text still goes where it was printed.
  std::fflush(stdout);
  ::dup2(on ? g_devNull : g_stdout, STDOUT_FILENO);
  if (g_stderr >= 0) {
    std::fflush(stderr);
    ::dup2(on ? g_devNull : g_stderr, STDERR_FILENO);
  }
}

}  // namespace qvfuzz
