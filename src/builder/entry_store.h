// The headword and definition stores, and the loader that fills them from
// the sorted lines of the word list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "engine/build_state.h"

namespace qv {

class WorkingList;

// Longest working-file line, before its CR, that the loader takes.
inline constexpr int kMaxLineLength = 8191;
// A headword record's length byte counts itself.
inline constexpr int kMaxHeadwordLength = 254;
inline constexpr int kShortDefinitionLength = 254;  // longer ones take the 3-byte prefix
// A working file this large could overflow the 32-bit store sizes.
inline constexpr int64_t kMaxWorkingFileSize = 0x7F000000;

// Resets the build state, takes the sorted lines of list (or, when it holds
// none, reads the working file named by the input path; CR ends a line
// there, and an LF after it is passed over), echoes every loaded line to
// _filter.txt and adds its entry; both stores get their closing 0 byte. The
// list's bytes move into the build state, which reads the definitions from
// them when it makes the chunks (BuildState::definitionSources_); list is
// left empty. An empty line ends the list. Returns false after a
// fatal report: the input cannot be read, _filter.txt cannot be written in
// full (it is then dropped with a warning), a line, headword or definition is longer than a record
// can hold, or there are more entries than a database can hold.
[[nodiscard]] bool loadEntries(WorkingList& list);
// The same for the working file named by the input path.
[[nodiscard]] bool loadEntries();

// False, after its fatal report, when list is a mapped file's that changed
// while the build read it.
[[nodiscard]] bool listUnchanged(const WorkingList& list);

// After loading: a list that gave no entry is no dictionary. False after
// the fatal report, which names what the list held and the likely cause
// (another encoding, another separator).
[[nodiscard]] bool checkSomeEntries();

// Adds one entry from a zero-terminated line (changed in place): the
// line-break escape, trimming around the TAB, one record in each store.
// A line without TAB adds nothing. Returns false after a fatal report.
[[nodiscard]] bool addEntry(char* line);
// The same for a line of length bytes (no zero byte among them) followed by
// a zero byte.
[[nodiscard]] bool addEntry(char* line, size_t length);

// Writes the definition records of entries [first, first + count) at out,
// as the definition store holds them, and returns their bytes: a loaded
// list's are made from its lines (BuildState::definitionSources_).
// REQUIRES: the list was loaded by loadEntries(list) and its chunks are not
// yet made.
size_t makeDefinitionRecords(int32_t first, int32_t count, uint8_t* out);
// The whole definition store with its closing 0 byte, made from the lines
// where the loader left the definitions there.
Store definitionRecords();

// The headword record of entry k (its length byte first).
// REQUIRES: 0 <= k < entry count.
const uint8_t* seekHeadword(int32_t k);

// Length of the definition record at p (prefix included).
inline int32_t definitionRecordLength(const uint8_t* p) {
  return p[0] != 0 ? p[0] : getBE16(p + 1);
}

}  // namespace qv
