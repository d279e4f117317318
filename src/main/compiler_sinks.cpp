#include "main/compiler_sinks.h"

#include <sys/stat.h>  // fstat
#include <unistd.h>    // STDOUT_FILENO

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/diagnostics.h"
#include "engine/report.h"

namespace qvc {

namespace {

// Standard output and standard error are the same file (one terminal, or
// 2>&1 into one log).
bool sameOutput() {
  struct stat out {};
  struct stat err {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

void compilerFatal(const char* message) {
  std::printf("qvmakerc error: %s", message);
  std::fflush(stdout);
  // The system's reason, and for a report about one line that line as the
  // author's editor numbers it.
  const std::string reason = qv::takeFatalReason();
  const std::string note = qv::takeFatalLineNote();
  if (!reason.empty() || !note.empty()) {
    // A report without a line end ("Error parsing at line: 3") keeps its
    // bytes on standard output; a note to the same place starts a line.
    const size_t n = std::strlen(message);
    if ((n == 0 || message[n - 1] != '\n') && sameOutput()) std::fputc('\n', stderr);
  }
  if (!reason.empty()) compilerNotice(("qvmakerc: " + reason).c_str());
  if (!note.empty()) compilerNotice(note.c_str());
  std::exit(kExitFatal);
}

void compilerScannerFailure(const char* message) {
  std::fflush(stdout);
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::exit(kExitScannerFailure);
}

void compilerProgress(int step) {
  if (qv::isPrintedProgress(step)) {
    std::printf("%s\n", qv::progressText(step));
    std::fflush(stdout);
  }
}

void compilerText(const char* text) { std::fputs(text, stdout); }

void compilerNotice(const char* line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
}

qv::EngineSinks compilerSinks() {
  qv::EngineSinks sinks;
  sinks.fatal = compilerFatal;
  sinks.scannerFailure = compilerScannerFailure;
  sinks.progress = compilerProgress;
  sinks.text = compilerText;
  sinks.notice = compilerNotice;
  return sinks;
}

void installCompilerSinks() {
  qv::setFatalSink(compilerFatal);
  qv::setScannerFailureSink(compilerScannerFailure);
  qv::setProgressSink(compilerProgress);
  qv::setTextSink(compilerText);
  qv::setNoticeSink(compilerNotice);
}

}  // namespace qvc
