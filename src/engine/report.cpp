#include "engine/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/diagnostics.h"

namespace qv {

Host g_host = Host::Compiler;
int g_failureMark = 0;

namespace {

void compilerFatal(const char* message) {
  std::printf("qvmakerc error: %s", message);
  std::fflush(stdout);
  // A report about one line names it as the author's editor numbers it.
  const std::string note = takeFatalLineNote();
  if (!note.empty()) reportNotice("%s", note.c_str());
  std::exit(1);
}

void compilerProgress(int step) {
  if (step >= 1 && step <= 6) {
    std::printf("%s\n", progressText(step));
    std::fflush(stdout);
  }
}

FatalSink g_fatalSink = nullptr;
ProgressSink g_progressSink = nullptr;
FailureCleanup g_failureCleanup = nullptr;

void runFailureCleanup() {
  if (g_failureCleanup != nullptr) g_failureCleanup();
}

}  // namespace

void reportFatal(const char* format, ...) {
  char message[kReportWidth];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  runFailureCleanup();
  if (g_fatalSink == nullptr) compilerFatal(message);
  g_failureMark = 1;
  g_fatalSink(message);
}

void setFatalSink(FatalSink sink) { g_fatalSink = sink; }

void setFailureCleanup(FailureCleanup cleanup) { g_failureCleanup = cleanup; }

void reportScannerFailure(const char* format, ...) {
  runFailureCleanup();
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(2);
}

void setProgressSink(ProgressSink sink) { g_progressSink = sink; }

void reportProgress(int step) {
  if (g_progressSink != nullptr)
    g_progressSink(step);
  else
    compilerProgress(step);
}

const char* progressText(int step) {
  switch (step) {
    case 1: return "Analyzing...";
    case 2: return "Sorting...";
    case 3: return "Creating word table...";
    case 4: return "Preparing data...";
    case 5: return "Compressing data...";
    case 22: return "Complete";
    case 23: return "Error";
    default: return step >= 6 && step <= 21 ? "Writing file..." : nullptr;
  }
}

}  // namespace qv
