#include "main/compiler_sinks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/diagnostics.h"
#include "engine/report.h"

namespace qvc {

void compilerFatal(const char* message) {
  std::printf("qvmakerc error: %s", message);
  std::fflush(stdout);
  // A report about one line names it as the author's editor numbers it.
  const std::string note = qv::takeFatalLineNote();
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
