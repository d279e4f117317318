// The engine's session: every object of the engine that outlives a call, in
// one owner, g_engine. Its settings half (settings, host, sinks) is what a
// program sets up; its per-build half (build state, conversion state,
// diagnostics, source language, failure mark) belongs to one build at a time
// and is reset by the one call that begins a build or a check (BuildRun), so
// that a build in a process that has built before gives the bytes of a
// fresh process. The old names (g_settings, g_build, ...) are references
// into it. resetEngineState() puts all of it back to the start state; every
// in-process test fixture calls it, and the editor before each Open and build.
//
// clang-format off
//
// member of g_engine | what it is                     | lifetime            | written by                 | read by
// -------------------+--------------------------------+---------------------+----------------------------+-------------------------
// settings           | build settings: paths, id,     | process; defaults   | setDefaultSettings, the    | every step, both
//   g_settings       | flags, header-line flags       | by setDefault-      | compiler's options, the    | pipelines, the builder
//   settings.h       |                                | Settings            | header-line reader, the    |
//                    |                                |                     | editor; convertCsv and the |
//                    |                                |                     | length pass set inputPath  |
// host               | the program hosting the        | process             | the editor for each run    | the scanner, the
//   g_host, report.h | engine: Compiler or Editor     |                     | (EngineRun), tests         | pipelines, the builder
// sinks              | fatal, scanner failure,        | process; none in    | SinkScope for a run or a   | the reports
//   report.h         | progress, text and notice      | the start state     | check (the compiler's main,|
//                    | sinks                          |                     | the check, each editor     |
//                    |                                |                     | Open and build), set...Sink|
// failureCleanup     | what a failed run removes      | one pipeline run    | the pipelines, through     | the reports
//   report.h         |                                |                     | FailureCleanupScope        |
// ---- per build: reset by BuildRun, and by resetEngineState ----------------------------------------------------------------
// build              | build state: stores, prefix    | one build; freed at | the builder's steps (see   | the builder's steps,
//   g_build          | node tables (static, ~11 MB,   | its end by          | build_state.h)             | the dumps, tests
//   build_state.h    | only the used part touched),   | freeBuildState      |                            |
//                    | records being assembled        |                     |                            |
// conversion         | conversion state of the CSV    | one build or Open;  | convertCsv and its scanner | the editor after a
//   g_conversion     | scanner: state, quotes,        | reset by convertCsv |                            | conversion (lineCounter,
//   conversion_      | fields, lineCounter,           | too                 |                            | layoutChanged), tests
//     state.h        | layoutChanged                  |                     |                            |
// diagnostics        | what the run did to the word   | one build or check  | the scanner, the length    | the pipelines (warnings,
//   g_diagnostics    | list: changes by kind with the |                     | pass, the sort; the fatal  | summary), --check, the
//   diagnostics.h    | author's lines, the map of the |                     | reports of one line        | compiler's fatal sink,
//                    | working file's lines to them   |                     |                            | the editor
// sourceLanguage     | the engine's language          | one build; the C    | sortWorkingFile, from the  | the sort, the prefix
//   g_sourceLanguage | selection: a Language value    | state until the     | settings' source language  | tree's fold, tests
//                    | owning its converter, collator | sort selects one    |                            |
//                    | and tables (no shared cache)   |                     |                            |
// failureMark        | set by every fatal or scanner  | one build; cleared  | every report               | convertCsv, the editor
//   g_failureMark    | report                         | by convertCsv too   |                            |
// memory             | a build from memory's texts,   | one build           | the memory pipeline        | the header line reader,
//   g_memory         | database and file rules        |                     | (pipeline/memory_build.h)  | the builder, length pass
// building           | a build or check runs          | one build           | BuildRun                   | BuildRun (refuses a
//                    |                                |                     |                            | second one), tests
//
// clang-format on
//
// Outside the session, in base, and not reset here: the list of installed
// locales (locale_services.cpp; built on first use, never changed after) and
// the counter behind temporary file names (files.cpp; only its uniqueness
// matters), and the table of paths that a fatal end or a signal removes
// (cleanup.cpp; fixed slots, so a signal handler can walk it; each owner
// forgets its file when it is done with it). One more object lives for
// a --check run only: the first fatal report of the check and its line
// (pipeline/check.cpp; set by the check's fatal sink, read by its report).
// Likewise for a background job (pipeline/memory_build.cpp): its first fatal
// report; and, for the process, the lock one job at a time holds and the
// flag that asks a background job to stop.
// Nothing else in src/engine, src/input, src/builder or src/pipeline
// outlives a call: every other object there is local or constant.
#pragma once

#include "base/locale_services.h"
#include "engine/build_state.h"
#include "engine/conversion_state.h"
#include "engine/diagnostics.h"
#include "engine/memory_target.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

struct EngineSession {
  // Set up by the program; kept from build to build.
  BuildSettings settings{};
  Host host = Host::Compiler;
  EngineSinks sinks;
  FailureCleanup failureCleanup = nullptr;

  // One build's; BuildRun resets them.
  BuildState build;
  ConversionState conversion{ScanState::FieldStart, 0, 0, 1, 0};
  Diagnostics diagnostics;
  Language sourceLanguage;
  int failureMark = 0;
  int fatalReason = 0;  // errno behind the last fatal report, 0 for none (report.h)
  MemoryTarget memory;  // set up by a build from memory after its BuildRun began
  bool building = false;
};

extern EngineSession g_engine;

// The language the build sorts and folds headwords in; the session's.
extern Language& g_sourceLanguage;

// Back to the start state: settings zeroed (setDefaultSettings gives them
// their defaults), build state reset and freed, prefix tables cleared,
// conversion state and failure mark at their initial values, host Compiler,
// no sinks, the C state. The longest headword seen is forgotten too.
// REQUIRES: no build runs (buildRunning() is false).
void resetEngineState();

// A build or a check runs in this process.
bool buildRunning();

// One build or check, from its first step to its end. Beginning resets
// every per-build object of the session (build state and prefix tables,
// conversion state, diagnostics for the word list at the input path, the
// source language back to the C state, the failure mark); the settings,
// the host and the sinks stay. While another build runs (a second build
// started from a sink of the first) nothing is reset or reported and
// begun() is false: the caller returns at once with its refusal.
class BuildRun {
 public:
  explicit BuildRun(bool checking);
  ~BuildRun();
  BuildRun(const BuildRun&) = delete;
  BuildRun& operator=(const BuildRun&) = delete;

  bool begun() const { return begun_; }

 private:
  bool begun_;
};

}  // namespace qv
