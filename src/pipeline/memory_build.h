// Builds and checks of a word list held in memory (input/list_rows.h): the
// steps of the pipeline of the list's form, with the list's bytes made from
// the rows in place of the file the list would be saved to. Every database
// byte, every change and every report is that of the build of the saved
// list (qvmakerc --source_format=tab for a TAB list; the compiler's reading
// of the settings header line for a CSV list, with the editor's flags).
//
// Threads: the engine is one session (engine/state.h). Any one thread may
// run these calls, one call at a time in the process, while no other
// thread uses the engine. A background job (a check, an in-memory build)
// runs inside a BackgroundUse; whoever starts a build, an Open or a save
// takes a ForegroundUse first, which stops the background job between two
// steps and waits for it to return: the author's command never waits for
// more than one step and is never refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/report.h"  // EngineSinks
#include "input/list_rows.h"
#include "pipeline/check.h"  // CheckFigures

namespace qv {

// Whether runMemoryPipeline takes the list: not in debug mode, whose
// working files are the saved list's steps' files (the editor writes the
// list to a working file and runs the file's pipeline, as it always has),
// nor a list whose bytes begin with a byte-order mark (the file's pipeline
// converts it).
bool listBuildsInMemory(const MemoryList& list);

// The editor's build: the database of list at g_settings.outputPath, as
// runPipeline builds it from the saved list. g_settings holds
// setDefaultSettings' values, the output path and, as the input path, the
// name the reports give the list; the list's options are applied as the
// build of the saved list applies them, with the two texts kept in memory.
// False after a report (and while another build runs, at once). composer,
// when given, receives the composer whose lines the diagnostics name.
[[nodiscard]] bool runMemoryPipeline(const MemoryList& list,
                                     std::unique_ptr<ListComposer>* composer = nullptr);

// A flag a background job reads between its steps.
using CancelFlag = std::atomic<bool>;

// The database of list in memory: no file is made, read beside the optional
// records of the settings' font and keyboard paths, or removed. The
// settings are setDefaultSettings' with the list's options; the engine's
// state is the start state afterwards. False, with error set, after a
// report; cancelled when the flag stopped it.
struct MemoryDatabase {
  std::vector<uint8_t> bytes;
  std::string error;  // the first fatal report; "" when the build succeeded
  bool cancelled = false;
  bool refused = false;  // another job held the engine
};
MemoryDatabase buildDatabaseInMemory(const MemoryList& list, const CancelFlag* cancel = nullptr);

// What a check found, row by row.
enum class Finding : int {
  // The kinds of change a build makes (engine/diagnostics.h Change, in its
  // order).
  LineSkipped,
  EmptyHeadword,
  HeadwordShortened,
  ShortenedClash,
  DefinitionCut,
  FieldsFolded,
  ColumnHeader,
  NotCommaSeparated,
  Utf8ForCodePage,
  NotUtf8ForUnicode,
  QuotingError,    // a CSV quoting error; a build fails at the first
  OverLimit,       // an entry over a limit under --cutlong=0
  EqualHeadwords,  // headwords that compare equal under the language
  NoHeadword,      // a row with a definition and no headword: left out of the list
};

struct RowFinding {
  int64_t row = -1;  // the document's row, 0-based; -1: none (the header line)
  Finding kind = Finding::LineSkipped;
  uint32_t line = 0;    // the saved list's line the build names
  std::string text;     // what the build does, in the dictionary's encoding
  uint32_t detail = 0;  // DefinitionCut: its parts
  // HeadwordShortened: the headword as stored; DefinitionCut: the
  // labelled headwords of its parts, in order.
  std::vector<std::string> stored;
  std::vector<int64_t> rows;  // EqualHeadwords: every row of the group
};

struct RowCheck {
  bool cancelled = false;
  bool refused = false;  // another job held the engine
  std::vector<RowFinding> findings;
  CheckFigures figures;
  std::string failure;      // the report of the step that failed; "" for none
  std::string failureNote;  // its line, "qvmakerc: at line ..."
  int64_t failureRow = -1;
  // formatCheckReport's text, as qvmakerc --check prints it for the saved list.
  std::string report;
  bool passed = false;
};

// What a check kept for a later one that redoes only some rows
// (pipeline/row_check_update.h).
struct RowCheckCapture {
  // In: the check stops after the sort, with the findings of the rows and
  // no figures (nor a report of the figures).
  bool throughSort = false;
  // Out: every entry the sort placed, in its order.
  struct Entry {
    std::string keyAndHeadword;  // the collation key, then the stored headword
    uint64_t hash = 0;           // the clash test's (engine/diagnostics.h headwordHash)
    uint32_t keyLength = 0;
    int32_t row = -1;
    uint16_t part = 0;  // its place among the entries of its row
    bool shortened = false;
  };
  std::vector<Entry> entries;
  bool sorted = false;      // the sort ran
  bool utf8Target = false;  // the dictionary's encoding is UTF-8
};

// qvmakerc --check of the saved list, on the rows: the same findings, the
// same figures, the same report, each line's row named. Makes no file.
// The settings are setDefaultSettings' with the list's options (a check
// never writes a debug file); the engine's state is the start state
// afterwards.
RowCheck checkRows(const MemoryList& list, const CancelFlag* cancel = nullptr,
                   RowCheckCapture* capture = nullptr);

// One background job at a time, and the author's commands first.
class BackgroundUse {
 public:
  BackgroundUse();  // waits for nothing: began() is false while the engine is in use
  ~BackgroundUse();
  BackgroundUse(const BackgroundUse&) = delete;
  BackgroundUse& operator=(const BackgroundUse&) = delete;
  bool began() const { return began_; }
  // The flag the job hands its calls: set by a ForegroundUse.
  static const CancelFlag& cancelFlag();

 private:
  bool began_;
};

// The engine for the author's command: a background job is stopped and
// waited for. Scopes on one thread do not nest.
class ForegroundUse {
 public:
  ForegroundUse();
  ~ForegroundUse();
  ForegroundUse(const ForegroundUse&) = delete;
  ForegroundUse& operator=(const ForegroundUse&) = delete;
};

}  // namespace qv
