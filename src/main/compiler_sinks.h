// The compiler's sinks for the engine's reports, and qvmakerc's exit codes.
// These are the only places a build's lines reach the console.
#pragma once

#include "engine/report.h"

namespace qvc {

// qvmakerc's exit codes.
inline constexpr int kExitSuccess = 0;         // built or checked, or --help, --version
inline constexpr int kExitFatal = 1;           // a fatal-error report, an unknown option, a
                                               // --check that finds a failure or a lost line
inline constexpr int kExitScannerFailure = 2;  // the word list could not be read, or no memory

// "qvmakerc error: %s" on standard output, the note of the line at fault
// (if the report was about one) on standard error, then exit with
// kExitFatal.
[[noreturn]] void compilerFatal(const char* message);
// Standard output flushed, the message and a line end on standard error,
// then exit with kExitScannerFailure.
[[noreturn]] void compilerScannerFailure(const char* message);
// The progress texts of steps 1 to 6, one per line, on standard output.
void compilerProgress(int step);
// The text as it is, on standard output.
void compilerText(const char* text);
// The line and a line end on standard error: warnings and the summary.
void compilerNotice(const char* line);

// The five sinks above, to install for the run (qv::SinkScope).
qv::EngineSinks compilerSinks();
// Installs them for good.
void installCompilerSinks();

}  // namespace qvc
