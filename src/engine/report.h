// Error reports, progress and text: the one way every engine step tells the
// world. The engine never prints; it hands everything to a sink.
//
// The engine knows no window type and no console. In the start state (see
// engine/state.h) no sink is installed: texts and progress go nowhere and a
// fatal report only sets the failure mark. The compiler installs sinks that
// print and end the program (src/main/compiler_sinks.h); the editor, and
// tests that drive the engine in-process, install their own. Every step
// therefore returns false after its report, as the editor form requires.
#pragma once

#include <cstddef>

namespace qv {

// Which program hosts the engine. The CSV conversion, the pipelines and the
// builder behave differently in the editor (no header line reading, step
// numbers instead of printed progress, no itemsCount line).
enum class Host { Compiler, Editor };
// The session's host (engine/state.h).
extern Host& g_host;

inline constexpr size_t kReportWidth = 512;

// Formats the message printf-style into a 512-byte buffer (longer messages
// are cut there), sets the failure mark and hands the message to the fatal
// sink. The compiler's sink prints "qvmakerc error: %s" on standard output
// and ends the program with exit code 1; any other sink returns.
void reportFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's reason (an errno value) for the fatal report that follows,
// such as "No space left on device" for a write: the message keeps its own
// words, and the compiler prints the reason on standard error beside it.
void setFatalReason(int error);
// The pending reason's text ("" for none), and forgets it.
const char* takeFatalReason();

using FatalSink = void (*)(const char* message);
// nullptr: no sink (the start state).
void setFatalSink(FatalSink sink);

// Runs when a fatal report (or the scanner failure report) is made, before
// its sink: a pipeline removes there what must not outlive a failed run,
// also when the sink ends the program. nullptr for none.
using FailureCleanup = void (*)();
void setFailureCleanup(FailureCleanup cleanup);

// The conversion's failure mark (set by every fatal or scanner report); the
// session's (engine/state.h).
extern int& g_failureMark;

// Reading the word list failed or memory ran out in the scanner. Formats the
// message (any length), sets the failure mark and hands it to the scanner
// failure sink; the compiler's prints it and a line end on standard error
// and ends with exit code 2. The scanner returns false after it.
void reportScannerFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

using ScannerFailureSink = void (*)(const char* message);
void setScannerFailureSink(ScannerFailureSink sink);  // nullptr: no sink

// The progress steps of a build, in order. The editor shows every step; the
// compiler prints the texts of Analyzing to WordRecordsPacked.
enum class Progress {
  Analyzing = 1,
  Sorting,
  WordTableBuilt,
  WordChunksCut,
  DefinitionChunksCut,
  WordRecordsPacked,
  DefinitionRecordsPacked,
  PrefixTableWritten,
  AboutRecordCopied,
  AbbrRecordCopied,
  WordFontRecordCopied,
  DefinitionFontRecordCopied,
  KeyboardRecordCopied,
  HeaderRecordWritten,
  FixedRecordsAppended,
  DefinitionIndexAppended,
  WordRecordsAppended,
  DefinitionRecordsAppended,
  AboutRecordAppended,
  AbbrAndFontRecordsAppended,
  DefinitionFontRecordAppended,
  Complete,
  Error,
};

// Steps are numbered 1 to 23 for the sinks.
inline constexpr int progressNumber(Progress step) { return static_cast<int>(step); }

// The progress text of a step number ("Analyzing..." for 1, ..., "Complete"
// for 22, "Error" for 23); nullptr outside 1..23.
const char* progressText(int step);
inline const char* progressText(Progress step) { return progressText(progressNumber(step)); }

// Steps the compiler prints: 1 to 6.
inline constexpr bool isPrintedProgress(int step) { return step >= 1 && step <= 6; }

using ProgressSink = void (*)(int step);
void setProgressSink(ProgressSink sink);  // nullptr: no sink
void reportProgress(Progress step);

// Lines the compiler shows on its standard output during a build ("MAX WORD
// = ...", "itemsCount = ...", the echo of an empty word-list line).
// Formatted printf-style (any length) and handed to the text sink.
void reportText(const char* format, ...) __attribute__((format(printf, 1, 2)));

using TextSink = void (*)(const char* text);
void setTextSink(TextSink sink);  // nullptr: no sink

// What the build tells the author about the word list: the warning lines
// and the closing summary (engine/diagnostics.h), and the line at fault
// after a fatal report about one line. One line each, without a line end;
// the compiler prints them on standard error.
void reportNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

using NoticeSink = void (*)(const char* line);
void setNoticeSink(NoticeSink sink);  // nullptr: no sink

// While another build holds the working folder's lock: called about every
// 100 ms with the folder until the lock is free; false gives the wait up,
// and the build with it. Without a sink a build waits as long as it takes.
using LockWaitSink = bool (*)(const char* folder);
void setLockWaitSink(LockWaitSink sink);  // nullptr: no sink
// False when the sink gave the wait up; no sink: -1, the caller blocks.
int reportLockWait(const char* folder);

// Puts the sinks back to the start state (no sink); part of resetEngineState.
void resetSinks();

// The sinks as one unit; nullptr: no sink.
struct EngineSinks {
  FatalSink fatal = nullptr;
  ScannerFailureSink scannerFailure = nullptr;
  ProgressSink progress = nullptr;
  TextSink text = nullptr;
  NoticeSink notice = nullptr;
  LockWaitSink lockWait = nullptr;
};

// The sinks installed now.
EngineSinks installedSinks();

// Installs sinks for the length of a build (or a check, or a program's
// run) and puts back the ones that were there when it ends. Scopes nest.
class SinkScope {
 public:
  explicit SinkScope(const EngineSinks& sinks);
  ~SinkScope();
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  EngineSinks saved_;
};

// Sets the failure cleanup for the length of a pipeline run and puts the
// one before back when it ends.
class FailureCleanupScope {
 public:
  explicit FailureCleanupScope(FailureCleanup cleanup);
  ~FailureCleanupScope();
  FailureCleanupScope(const FailureCleanupScope&) = delete;
  FailureCleanupScope& operator=(const FailureCleanupScope&) = delete;

 private:
  FailureCleanup saved_;
};

}  // namespace qv
