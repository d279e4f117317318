/*
 * Formats what the engine has to say and passes it to the function pointers kept in g_engine. A
 * message whose sink is null is dropped, but the two failure reports still run the cleanup and set
 * the failure mark first. The setters, the reset and the scope classes write the same fields, so
 * whichever ran last decides where the next report goes.
 */
#include "engine/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/state.h"

namespace qv {

namespace {

EngineSinks& sinks() { return g_engine.sinks; }

// The cleanup stays installed after it has run, so a second failure report calls it again.
void runFailureCleanup() {
  if (g_engine.failureCleanup != nullptr) g_engine.failureCleanup();
}

// The whole formatted text, however long.
std::string formatAll(const char* format, va_list args) {
  va_list copy;
  // The first pass uses up the copy; args stays fresh for the second pass that a long text needs.
  va_copy(copy, args);
  char small[kReportWidth];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // The count leaves out the zero byte: 511 characters fit the 512-byte buffer, 512 take the
  // second pass.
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
  // Comes after the formatting, so the message shows its arguments as they were before the
  // cleanup.
  runFailureCleanup();
  g_failureMark = 1;
  if (sinks().fatal != nullptr) sinks().fatal(message);
}

void setFatalSink(FatalSink sink) { sinks().fatal = sink; }

void setFatalReason(int error) { g_engine.fatalReason = error; }

const char* takeFatalReason() {
  const int error = g_engine.fatalReason;
  // The reason serves one report: a second call returns "". A later strerror call may overwrite
  // the returned text, so use it at once.
  g_engine.fatalReason = 0;
  return error == 0 ? "" : std::strerror(error);
}

void setFailureCleanup(FailureCleanup cleanup) { g_engine.failureCleanup = cleanup; }

void reportScannerFailure(const char* format, ...) {
  // The cleanup runs before the formatting here, so the arguments must still be valid after it.
  runFailureCleanup();
  va_list args;
  va_start(args, format);
  const std::string message = formatAll(format, args);
  va_end(args);
  g_failureMark = 1;
  if (sinks().scannerFailure != nullptr) sinks().scannerFailure(message.c_str());
}

void setScannerFailureSink(ScannerFailureSink sink) { sinks().scannerFailure = sink; }

void setProgressSink(ProgressSink sink) { sinks().progress = sink; }

void reportProgress(Progress step) {
  if (sinks().progress != nullptr) sinks().progress(progressNumber(step));
}

void reportText(const char* format, ...) {
  // Without a sink the text is not even formatted.
  if (sinks().text == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatAll(format, args);
  va_end(args);
  sinks().text(text.c_str());
}

void setTextSink(TextSink sink) { sinks().text = sink; }

void reportNotice(const char* format, ...) {
  if (sinks().notice == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string line = formatAll(format, args);
  va_end(args);
  sinks().notice(line.c_str());
}

void setNoticeSink(NoticeSink sink) { sinks().notice = sink; }

void setLockWaitSink(LockWaitSink sink) { sinks().lockWait = sink; }

int reportLockWait(const char* folder) {
  // As a condition, -1 counts as true like 1, so callers must compare the result with 0 to see a
  // wait given up.
  if (sinks().lockWait == nullptr) return -1;
  return sinks().lockWait(folder) ? 1 : 0;
}

// The failure mark is left as it is.
void resetSinks() {
  sinks() = EngineSinks{};
  g_engine.failureCleanup = nullptr;
  g_engine.fatalReason = 0;
}

EngineSinks installedSinks() { return sinks(); }

SinkScope::SinkScope(const EngineSinks& installed) : saved_(sinks()) { sinks() = installed; }

// Puts back the whole set, so a sink changed by a single setter inside the scope is undone too.
// Nested scopes must end in reverse order.
SinkScope::~SinkScope() { sinks() = saved_; }

FailureCleanupScope::FailureCleanupScope(FailureCleanup cleanup) : saved_(g_engine.failureCleanup) {
  g_engine.failureCleanup = cleanup;
}

FailureCleanupScope::~FailureCleanupScope() { g_engine.failureCleanup = saved_; }

const char* progressText(int step) {
  switch (step) {
    case 1: return "Analyzing...";
    case 2: return "Sorting...";
    case 3: return "Creating word table...";
    case 4: return "Preparing data...";
    case 5: return "Compressing data...";
    case 22: return "Complete";
    case 23: return "Error";
    // Steps 6 to 21 share one text; 0 or 24 gives nullptr, which callers must check for.
    default: return step >= 6 && step <= 21 ? "Writing file..." : nullptr;
  }
}

}  // namespace qv
