#include "engine/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

Host g_host = Host::Compiler;
int g_failureMark = 0;

namespace {

FatalSink g_fatalSink = nullptr;
ScannerFailureSink g_scannerFailureSink = nullptr;
ProgressSink g_progressSink = nullptr;
TextSink g_textSink = nullptr;
NoticeSink g_noticeSink = nullptr;
FailureCleanup g_failureCleanup = nullptr;
int g_fatalReason = 0;

void runFailureCleanup() {
  if (g_failureCleanup != nullptr) g_failureCleanup();
}

// The whole formatted text, however long.
std::string formatAll(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[kReportWidth];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

void reportFatal(const char* format, ...) {
  char message[kReportWidth];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  runFailureCleanup();
  g_failureMark = 1;
  if (g_fatalSink != nullptr) g_fatalSink(message);
}

void setFatalSink(FatalSink sink) { g_fatalSink = sink; }

void setFatalReason(int error) { g_fatalReason = error; }

const char* takeFatalReason() {
  const int error = g_fatalReason;
  g_fatalReason = 0;
  return error == 0 ? "" : std::strerror(error);
}

void setFailureCleanup(FailureCleanup cleanup) { g_failureCleanup = cleanup; }

void reportScannerFailure(const char* format, ...) {
  runFailureCleanup();
  va_list args;
  va_start(args, format);
  const std::string message = formatAll(format, args);
  va_end(args);
  g_failureMark = 1;
  if (g_scannerFailureSink != nullptr) g_scannerFailureSink(message.c_str());
}

void setScannerFailureSink(ScannerFailureSink sink) { g_scannerFailureSink = sink; }

void setProgressSink(ProgressSink sink) { g_progressSink = sink; }

void reportProgress(Progress step) {
  if (g_progressSink != nullptr) g_progressSink(progressNumber(step));
}

void reportText(const char* format, ...) {
  if (g_textSink == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatAll(format, args);
  va_end(args);
  g_textSink(text.c_str());
}

void setTextSink(TextSink sink) { g_textSink = sink; }

void reportNotice(const char* format, ...) {
  if (g_noticeSink == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string line = formatAll(format, args);
  va_end(args);
  g_noticeSink(line.c_str());
}

void setNoticeSink(NoticeSink sink) { g_noticeSink = sink; }

void resetSinks() {
  g_fatalSink = nullptr;
  g_scannerFailureSink = nullptr;
  g_progressSink = nullptr;
  g_textSink = nullptr;
  g_noticeSink = nullptr;
  g_failureCleanup = nullptr;
  g_fatalReason = 0;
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
