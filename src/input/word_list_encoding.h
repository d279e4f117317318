// The word list's encoding: the first step of both pipelines, and the
// editor's conversion when it opens a word list.
//
// The database holds its text in the dictionary's encoding: UTF-8 when the
// dictionary is Unicode, otherwise the code page of its source language
// (Windows-1252 when none is set). A word list in another encoding is
// converted into it before any other step reads the list:
//
//   source encoding                 what happens
//   ------------------------------  -------------------------------------------
//   named (--encoding=, the editor)  converted; a byte-order mark of that
//                                    encoding is dropped
//   not named, byte-order mark       the mark names it (UTF-8, UTF-16LE/BE);
//                                    converted, the mark dropped
//   not named, no mark               taken as it stands, byte for byte; looks
//                                    like UTF-16: refused; valid UTF-8 beyond
//                                    ASCII for a code page, or not UTF-8 for a
//                                    Unicode dictionary: a warning
//
// A character the dictionary's encoding cannot hold, or bytes that are not
// valid in the source encoding, refuse the list: the fatal-error report
// names the first such line of the author's file and the character as
// U+XXXX (invalid bytes as 0xC3 0x28) and says what to do; before it, the
// notice sink gets at most 20 such lines and their total count. Nothing is
// ever replaced silently. Line numbers are the author's (LF, CR LF and a
// lone CR each end a line).
#pragma once

#include <string>

#include "base/text_encoding.h"

namespace qv {

class Utf8Scan;
class WorkingList;

// The encoding the dictionary of the build settings holds (unicode flag,
// source language); dictionaryEncoding(bool, const char*) in
// base/text_encoding.h names it for any pair.
std::string dictionaryEncoding();

struct WordListEncoding {
  std::string source;      // the encoding the list was read in; "" when taken as it stands
  bool fromMark = false;   // a byte-order mark named it
  bool converted = false;  // the bytes changed (a different encoding, or a mark dropped)
};

// Converts the word list at inPath into the dictionary's encoding
// (dictionaryEncoding()), in memory. sourceEncoding: a name ICU knows, or
// empty to let a byte-order mark decide or keep the bytes. bytes receives
// the list in the dictionary's encoding (byte for byte the file when nothing
// is converted); *what, when given, says what was done. Returns false after
// a fatal-error report: the file cannot be read ("could not open %s file\n"),
// the encoding is unknown, the list looks like UTF-16 without a mark, or a
// line cannot be converted. Warnings go to the notice sink.
[[nodiscard]] bool convertWordListEncoding(const char* inPath, const char* sourceEncoding,
                                           std::string& bytes, WordListEncoding* what = nullptr);

// The pipelines' step, before the CSV scanner or the length pass: reads the
// list at path with the settings' encoding (g_settings.encoding) and, when
// it must be converted, writes the converted list to a new working file
// ("enc_out" and a number, in the working folder) and sets path and the
// input path to it; *converted tells the caller the file is its to delete.
// A list that cannot be opened is left to the next step to report. Streams
// the list: memory does not grow with its size. Returns false after a
// fatal-error report.
//
// With keep, the list read in full (as it stands or converted) is kept's
// bytes on return, for the steps after this one; the converted working file
// is then written only with keep->writeFiles.
[[nodiscard]] bool convertInputEncoding(std::string& path, bool* converted,
                                        WorkingList* keep = nullptr);

// The two halves of the check of a list taken as it stands, for a list
// read another way: its first block (the first 64 KiB) does not look like
// UTF-16 (else the fatal report naming the list, and false); and the lines
// the scan of all of it found, among the diagnostics.
[[nodiscard]] bool checkListStart(const char* name, const char* bytes, size_t n);
void noteEncodingWarnings(const Utf8Scan& scan);
// The same for a list held whole, scanned on threads.
void noteEncodingWarnings(const char* bytes, size_t n);
// The block checkListStart is given.
inline constexpr size_t kListStartBlock = size_t{1} << 16;

}  // namespace qv
