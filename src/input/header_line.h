// The settings header line: the dictionary options that travel with a CSV
// word list, on its first line.
//
//   #@!Glossaview!@#-VERSION=[1.3.5]-ID=[id]-TITLE=[title]-UNICODE=[0]
//     -LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[text]-ABBREVIATION=[text]
//     -LANGUAGE=[English]-COMPRESSION=[best] CR LF
//
// (one line). A "]" inside a value is written as the four characters
// backslash, x, 5, D, which the readers undo; in ABOUT and ABBREVIATION a
// line break is the two characters backslash and n. A line that is a
// sequence of well-formed "-KEY=[value]" fields after the marker is read
// field by field, so a key name inside an earlier value is only text; any
// other line is searched the old way: the first occurrence of "KEY="
// anywhere in it, the value one character after the "=" up to the first
// "]" or the end of the line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"
#include "format/word_list_format.h"

namespace qv {

// The editor's option values that the header line carries. Line breaks in
// the two texts are CR LF, as the editor's multi-line fields hold them.
struct EditorOptions {
  std::string id = "none";
  std::string title = "Dictionary";
  int32_t unicode = 0;
  int32_t largeFont = 0;
  int32_t debugMode = 0;
  std::string description;    // ABOUT
  std::string abbreviations;  // ABBREVIATION
  std::string language;       // LANGUAGE, an English name; empty: not written
  int32_t compression = 0;    // 1: COMPRESSION=[best]; 0: not written

  bool operator==(const EditorOptions&) const = default;
};

// Both readers take the first line up to this many bytes, far more than the
// longest line the editor writes; the compiler warns about a longer line.
inline constexpr size_t kHeaderLineCapacity = 65535;
inline constexpr size_t kEditorHeaderLineCapacity = kHeaderLineCapacity;

// The whole header line for the options, CR LF included.
std::string formatSettingsHeader(const EditorOptions& options);

// Writes formatSettingsHeader to file. False on a write error.
bool writeSettingsHeader(std::FILE* file, const EditorOptions& options);

// The value of key ("ID", "ABOUT", ...) in line, as it stands (escapes not
// undone); nullopt when the key is not found.
std::optional<std::string_view> findHeaderValue(std::string_view line, std::string_view key);

// The first line of the file, without its line end (LF, CR LF or a lone CR)
// and without a UTF-8 byte-order mark before it, cut at capacity characters;
// nullopt when the file cannot be read.
std::optional<std::string> readFirstLine(const char* path, size_t capacity);

// The first line of text[0, n), as readFirstLine takes it from a file whose
// byte-order mark has been skipped already.
std::string firstLineOf(const unsigned char* text, size_t n, size_t capacity);

// The editor's reader: sets options from the first line of the word list at
// path. Without the marker in that line the flags, ID and title get their
// defaults and the two texts stay; a key not found leaves its value. An
// unreadable file changes nothing.
void readSettingsHeader(const char* path, EditorOptions& options);

// The compiler's reader: takes ABBREVIATION, ABOUT, ID, LARGEFONT and
// LANGUAGE from the first line of the input word list, marker or not, each
// only while its header flag is 1 (LANGUAGE: once, then its flag is 0; the
// notice sink is told, and a language that is not installed is passed over
// with a warning). An ID longer than the database name holds is cut there,
// with a warning. The two texts are written, with a zero byte after them,
// to the abbreviations and about paths; a file that cannot be created is the
// fatal-error report "could not open %s file". An unreadable word list is
// skipped silently (the conversion reports it). Returns false after a fatal
// report.
[[nodiscard]] bool applyHeaderValues(BuildSettings& settings);
// The same with the first line already read; nullopt changes nothing.
[[nodiscard]] bool applyHeaderValues(BuildSettings& settings,
                                     const std::optional<std::string>& line);

// LANGUAGE alone, from the first line of the input word list when it is a
// regular file (a pipe cannot be read twice), before the steps that depend
// on the language run; applyHeaderValues takes it otherwise.
void applyHeaderLanguage(BuildSettings& settings);

// The compiler's warning for a first line cut at kHeaderLineCapacity; lineEnded
// tells whether a line end followed within the bytes read.
void warnAboutLongHeaderLine(bool lineEnded);

}  // namespace qv
