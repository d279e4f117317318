// Holding entries to the length limits and cutting long ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/word_list_format.h"  // the limits

namespace qv {

class WorkingList;

// The most of a word list a build reads. A database holds at most 595 data
// records of ten chunks of 8191 bytes for each kind: 97,472,900 bytes of
// headwords and definitions together, and a list adds a TAB and a line end
// to each entry (a CSV list also its quotes and comma). A word list of more
// than 100 MiB cannot fit: it, and a pipe or a device that never ends, is
// refused as soon as that much is read, with at most about that much held.
inline constexpr int64_t kWordListLimit = int64_t{100} << 20;

// The report of a word list over kWordListLimit.
void reportWordListTooLong(const char* path);

// Holds every entry of the word list to the limits: the list's bytes in
// list when a step before has read them, otherwise the file at path. Under
// --cutlong=1 it makes a cut copy; a TAB word list is always copied, never
// changed, and a UTF-8 byte-order mark at its start and its zero bytes are
// left out of the copy. The copy's lines (or, without a copy, the list's)
// are list's lines on return. Only with list.writeFiles is the copy also
// written, as "csv_cut_out" and a number in the working folder: path and the
// input path then name it on return, and a converted working file (source
// format other than ".tab") has been deleted.
//
// Returns true when the pipeline may go on, also when the input cannot be
// opened (the sort reports it). Returns false after a fatal-error report
// (reachable when the report returns, as in the editor): an over-long entry under
// --cutlong=0, a definition of more than 99 parts, a TAB word list of more
// than kWordListLimit bytes, a copy that cannot be made or written. The copy is then gone, and so
// is a converted working file, with path emptied.
[[nodiscard]] bool checkEntryLengths(std::string& path, WorkingList& list);
// The same for the file at path alone, writing the copy.
[[nodiscard]] bool checkEntryLengths(std::string& path);

// The headword of the first line that the cut copy holds for an entry with
// this headword and a definition of definitionLength bytes: the headword
// shortened to the limit, and with the first part's label when the
// definition is cut into parts. unicode: a Unicode dictionary's cuts, on
// UTF-8 character boundaries. The editor orders its rows by it.
std::string firstCutHeadword(std::string_view headword, size_t definitionLength, bool unicode);

}  // namespace qv
