// The CSV scanner: a CSV word list becomes the working file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion_state.h"
#include "format/word_list_format.h"  // kHeaderMarker, used with the scanner

namespace qv {

// Prefix of the working files convertCsv makes in the working folder.
inline constexpr char kCsvWorkPrefix[] = "csv_out";

// Converts the word list at the input path into a new working file
// ("csv_out" followed by a number, in the working folder) whose path goes to
// path. In the compiler the settings header line is applied first.
//
// Returns true when the input path names the working file. Returns false
// after a report: a conversion error (the input path is then empty and, in
// the editor form, the working file at path holds what was written before
// the error); the word list or the working file could not be opened (path
// empty, no working file left); a read error or exhausted memory, the
// scanner failure report (the compiler's sink ends with exit code 2).
[[nodiscard]] bool convertCsv(std::string& path);

class ListComposer;
class Utf8Scan;
class WorkingList;

// The same conversion into list's bytes (those the working file would hold),
// no file made: for the editor's Open, which reads them at once. The input
// path stays.
[[nodiscard]] bool convertCsv(WorkingList& list);

// The same for the list the composer makes, into list's bytes (those the
// working file would hold), every byte also fed to scan when given; the
// header line is not applied here. Reports, diagnostics and the
// conversion state are those of the file's conversion; no file is made.
// sizeHint: about the size of the list's bytes, when known.
[[nodiscard]] bool convertCsv(ListComposer& composer, WorkingList& list, Utf8Scan* scan,
                              size_t sizeHint = 0);

}  // namespace qv
