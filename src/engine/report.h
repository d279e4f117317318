// Error reports and progress: the one way every engine step tells the world.
//
// The engine knows no window type. The compiler uses the default sinks
// (print, exit); the editor, and tests that drive the engine in-process,
// install their own. Every step therefore returns after reportFatal, as the
// editor form of the report requires.
#pragma once

#include <cstddef>

namespace qv {

// Which program hosts the engine. The CSV conversion, the pipelines and the
// builder behave differently in the editor (no header line reading, step
// numbers instead of printed progress, no itemsCount line).
enum class Host { Compiler, Editor };
extern Host g_host;

inline constexpr size_t kReportWidth = 512;

// Formats the message printf-style into a 512-byte buffer (longer messages
// are cut there) and hands it to the fatal sink. The compiler's sink prints
// "qvmakerc error: %s" on standard output and ends the program with exit
// code 1. An installed sink receives the message; the failure mark is set and
// reportFatal returns.
void reportFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

using FatalSink = void (*)(const char* message);
// nullptr restores the compiler's sink.
void setFatalSink(FatalSink sink);

// Runs when a fatal report (or the scanner failure report) is made, before
// its sink: a pipeline removes there what must not outlive a failed run,
// also when the sink ends the program. nullptr for none.
using FailureCleanup = void (*)();
void setFailureCleanup(FailureCleanup cleanup);

// The conversion's failure mark (set by a returning fatal report).
extern int g_failureMark;

// Reading the word list failed or memory ran out in the scanner: prints the
// message and a line end on standard error and ends with exit code 2.
[[noreturn]] void reportScannerFailure(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Progress steps 1 to 23 of an editor build. The compiler's sink prints the
// six progress texts for steps 1 to 6 and ignores the others.
using ProgressSink = void (*)(int step);
void setProgressSink(ProgressSink sink);  // nullptr restores the compiler's sink
void reportProgress(int step);

// The progress text of a step ("Analyzing..." for 1, ..., "Complete" for 22,
// "Error" for 23); nullptr outside 1..23.
const char* progressText(int step);

}  // namespace qv
