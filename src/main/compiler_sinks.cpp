#include "main/compiler_sinks.h"

#include <cstdio>
#include <cstdlib>

#include "engine/report.h"

namespace qvc {

void compilerFatal(const char* message) {
  std::printf("qvmakerc error: %s", message);
  std::fflush(stdout);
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

void installCompilerSinks() {
  qv::setFatalSink(compilerFatal);
  qv::setScannerFailureSink(compilerScannerFailure);
  qv::setProgressSink(compilerProgress);
  qv::setTextSink(compilerText);
}

}  // namespace qvc
