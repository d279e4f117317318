// What a build did to the author's word list: the changes it made, by kind,
// each with the author's line numbers, and the failures of single lines.
//
// The steps before the build (CSV scanner, length pass, sort) fill one
// process-wide collector; the pipeline hands its warning lines and closing
// summary to the notice sink (engine/report.h; standard error in the
// compiler), and the editor and --check read the same data. Line numbers are the author's: the
// lines of the word list as a text editor counts them (CR LF, LF and a lone
// CR each end one), not the lines of a working file. Every step that writes
// a working file keeps the map from its lines to the author's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/large_blocks.h"

namespace qv {

// The kinds of change. A kind added here needs its texts in diagnostics.cpp.
enum class Change : int {
  NoTab,              // a line without a TAB, skipped
  EmptyHeadword,      // an entry whose headword is empty
  HeadwordShortened,  // a headword over the limit, shortened to it
  ShortenedClash,     // a shortened headword now equal to another headword
  DefinitionCut,      // a definition over the limit, cut into parts (detail: parts)
  FieldsFolded,       // a CSV line's third and later fields folded into the definition
  ColumnHeader,       // a first line that looks like a column header
  NotCommaSeparated,  // a CSV line with a semicolon or TAB but no comma
  Utf8ForCodePage,    // a line in UTF-8 beyond ASCII, kept as it stands for a code page
  NotUtf8ForUnicode,  // a line that is not UTF-8, kept as it stands for a Unicode dictionary
};
inline constexpr int kChangeKinds = 10;

struct ChangeLine {
  uint32_t line;    // the author's line
  uint32_t detail;  // parts for DefinitionCut; 0 otherwise
};

// One line of the current working file.
struct WorkLine {
  uint32_t line;       // the author's line the entry came from
  uint32_t shortened;  // 0, or 1 + the index in shortenedHashes when the length
                       // pass shortened its headword
};

// The lines of a working file: as many as the list's, sized once and filled
// by the steps' threads, so a large block left unset where made.
using WorkLines = std::vector<WorkLine, LargeBlockAllocator<WorkLine>>;

// A fault of one line that --check went on after: a CSV quoting error, or
// an entry over a length limit under --cutlong=0.
struct QuotingError {
  uint32_t line;        // the author's line of the quote at fault, or of the entry
  uint32_t recordLine;  // the line its record began on
  std::string message;  // the build's report, "Error parsing at line: %d" and so on
};

// Headwords that compare equal under the collation of the build.
struct EqualGroup {
  std::vector<uint32_t> lines;         // the author's lines, ascending
  std::vector<std::string> headwords;  // each different spelling once
};

struct Diagnostics {
  std::string wordList;    // the author's word list, as named
  uint32_t linesRead = 0;  // its lines
  uint64_t zeroBytes = 0;  // zero bytes dropped from it (they would end a line for the loader)
  std::vector<ChangeLine> changes[kChangeKinds];

  // The current working file's lines in order; empty when not known (a step
  // run on its own). Written by the scanner, the length pass and the sort.
  WorkLines workLines;
  // The headwordHash of each shortened headword before shortening.
  std::vector<uint64_t> shortenedHashes;

  // --check: the scanner goes on after a quoting error, and the sort keeps
  // every group of equal headwords.
  bool checking = false;
  std::vector<QuotingError> quotingErrors;
  std::vector<QuotingError> overLimit;  // entries over a limit under --cutlong=0
  std::vector<EqualGroup> equalGroups;

  // The author's line of the last fatal report about one line; 0 for none.
  uint32_t fatalLine = 0;

  // What the numbers of the warnings count: the lines of the word list, or
  // the entries of a StarDict dictionary ("entry", "entries").
  const char* unit = "line";
  const char* units = "lines";
  // The text a fatal note shows for a number, where the source is not a
  // text file whose lines are its numbers; none: the line of the file.
  std::function<std::string(uint32_t)> entryText;
  // What a dictionary source's reader did, "; N headwords merged ...", put
  // into the summary after the counts of the changes.
  std::string sourceSummary;

  void add(Change kind, uint32_t line, uint32_t detail = 0) {
    changes[static_cast<int>(kind)].push_back({line, detail});
  }
  const std::vector<ChangeLine>& of(Change kind) const { return changes[static_cast<int>(kind)]; }
  // The author's line of working-file line k (0-based); k + 1 when unknown.
  uint32_t authorLine(size_t k) const {
    return k < workLines.size() ? workLines[k].line : static_cast<uint32_t>(k + 1);
  }
};

// The session's diagnostics (engine/state.h).
extern Diagnostics& g_diagnostics;

// Starts a run: everything empty, the word list named, checking as given.
void resetDiagnostics(const char* wordList, bool checking);

// The headword hash the clash test compares: the bytes without the spaces
// the loader trims, A to Z folded.
uint64_t headwordHash(const char* headword, size_t length);

// What a kind of change did, as its warning line and the summary say it:
// "lines without a TAB skipped". The editor lists the grid's rows after it.
const char* changeName(Change kind);

// The text of one kind of change after its "qvmakerc warning: " prefix:
// what changed, the count in brackets and at most maxLines lines (then how
// many more), "lines without a TAB skipped (3): lines 4, 17, 99"; "" when
// the kind has no lines.
std::string changeText(Change kind, size_t maxLines);

// "zero bytes dropped from the word list (N)"; "" when there were none.
std::string zeroBytesText();

// One "qvmakerc warning: " line per kind of change, ten lines at most each,
// and one for the zero bytes dropped.
void reportWarnings();

// "qvmakerc: N entries written from M lines read; ...; database P written".
void reportSummary(int32_t entries, const char* database);

// The counts of the changes, "lines without a TAB skipped: 3, ...", or
// "no changes".
std::string changeCounts();

// Names the author's line of a fatal report that follows about one line:
// the compiler's fatal sink takes the note and prints "qvmakerc: at line N
// of FILE: " and the line's first 60 bytes on standard error after the
// report; the editor may show it in its box.
void setFatalLine(uint32_t line);
// The note for the pending fatal line ("" for none), and forgets it.
std::string takeFatalLineNote();

// The first n bytes of the author's line (1-based) of the file, shown by
// the printable-bytes rule (base/printable.h); "" when the file or the line cannot be read.
std::string authorLineText(const char* path, uint32_t line, size_t n);

// The fatal-error report of memory that ran out while a step worked on the
// word list: "not enough memory to WHAT FILE; ...", FILE the author's word
// list (or the input path when no pipeline runs), shown printable.
void reportOutOfMemory(const char* what);

inline constexpr size_t kWarningLineCount = 10;
inline constexpr size_t kLineNoteBytes = 60;

}  // namespace qv
