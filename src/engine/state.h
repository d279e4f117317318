// Every process-wide object of the engine, in one table. One build runs at a
// time; resetEngineState() puts all of it back to the start state. Every
// in-process test fixture calls it, and the editor calls it before each build
// (and then installs its sinks).
//
// clang-format off
//
// object            | what it is                     | lifetime            | written by                 | read by
// ------------------+--------------------------------+---------------------+----------------------------+-------------------------
// g_settings        | build settings: paths, id,     | process; defaults   | setDefaultSettings, the    | every step, both
//   settings.h      | flags, header-line flags       | by setDefault-      | compiler's options, the    | pipelines, the builder
//                   |                                | Settings            | header-line reader, the    |
//                   |                                |                     | editor; convertCsv and the |
//                   |                                |                     | length pass set inputPath  |
// g_build           | build state: stores, prefix    | process; begun by   | the builder's steps (see   | the builder's steps,
//   build_state.h   | node tables (static, ~11 MB,   | resetBuildState,    | build_state.h)             | the dumps, tests
//                   | only the used part touched),   | freed by            |                            |
//                   | records being assembled        | freeBuildState      |                            |
// g_conversion      | conversion state of the CSV    | process; reset by   | convertCsv and its scanner | the editor after a
//   csv_scanner.h   | scanner: state, quotes,        | convertCsv          |                            | conversion (lineCounter,
//                   | fields, lineCounter,           |                     |                            | layoutChanged), tests
//                   | layoutChanged                  |                     |                            |
// g_host            | the program hosting the        | process             | the editor at its start,   | the scanner, the
//   report.h        | engine: Compiler or Editor     |                     | tests                      | pipelines, the builder
// g_failureMark     | failure mark: set by every     | process; cleared by | every report; convertCsv   | convertCsv, the editor
//   report.h        | fatal or scanner report        | convertCsv          | clears it                  |
// the five sinks    | fatal, scanner failure,        | process; none in    | set...Sink; the compiler:  | the reports
//   report.h        | progress, text and notice      | the start state     | installCompilerSinks       |
//                   | sinks; the failure cleanup     |                     | (src/main/compiler_sinks); |
//                   |                                |                     | the pipelines (cleanup)    |
// g_diagnostics     | what the run did to the word   | process; reset by   | the scanner, the length    | the pipelines (warnings,
//   diagnostics.h   | list: changes by kind with the | each pipeline and   | pass, the sort; the fatal  | summary), --check, the
//                   | author's lines, the map of the | --check             | reports of one line        | compiler's fatal sink,
//                   | working file's lines to them   |                     |                            | the editor
// g_sourceLanguage  | the engine's language          | process; the C      | sortWorkingFile, from the  | the sort, the prefix
//   state.h         | selection: a Language value    | state until the     | settings' source language  | tree's fold, tests
//                   | owning its converter, collator | sort selects one    |                            |
//                   | and tables (no shared cache)   |                     |                            |
//
// clang-format on
//
// Outside the engine, in base, and not reset here: the list of installed
// locales (locale_services.cpp; built on first use, never changed after) and
// the counter behind temporary file names (files.cpp; only its uniqueness
// matters), and the table of paths that a fatal end or a signal removes
// (cleanup.cpp; fixed slots, so a signal handler can walk it; each owner
// forgets its file when it is done with it). One more object lives for
// a --check run only: the first fatal report of the check and its line
// (check.cpp; set by the check's fatal sink, read by its report). Nothing
// else in src/engine, src/input or src/builder outlives a call: every other
// object there is local or constant.
#pragma once

#include "base/locale_services.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"

namespace qv {

// The language the build sorts and folds headwords in.
extern Language g_sourceLanguage;

// Back to the start state: settings zeroed (setDefaultSettings gives them
// their defaults), build state reset and freed, prefix tables cleared,
// conversion state and failure mark at their initial values, host Compiler,
// no sinks, the C state. The longest headword seen is forgotten too.
void resetEngineState();

}  // namespace qv
