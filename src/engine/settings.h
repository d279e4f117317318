// The build settings: the one process-wide set of values that steers a build.
//
// Who writes: setDefaultSettings (defaults), the compiler's option parser,
// the settings header line reader (applyHeaderValues), the editor before each
// build; convertCsv and checkEntryLengths rewrite inputPath to the current
// working file. Who reads: every step of the pipelines and buildDictionary.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/version.h"

namespace qv {

// Paths get the platform's path limit; the other texts keep their 64 bytes.
// Every width includes the terminating zero.
inline constexpr size_t kPathWidth = PATH_MAX;
inline constexpr size_t kTextWidth = 64;
// The identifier must fit the 32-byte database name with its closing zero.
inline constexpr size_t kMaxIdentifierLength = 31;

struct BuildSettings {
  char inputPath[kPathWidth];
  char outputPath[kPathWidth];
  char identifier[kTextWidth];
  char sourceFormat[kTextWidth];    // "." followed by the format: ".csv" or ".tab"
  char sourceLanguage[kTextWidth];  // an English language name, or empty
  char workFolder[kPathWidth];      // from TEMP, TMPDIR or the private folder
  char aboutPath[kPathWidth];
  char abbrPath[kPathWidth];
  char fontPath[kPathWidth];  // definition font
  char kbdPath[kPathWidth];
  // The word list's encoding as the author names it (--encoding=, the
  // editor's choice); empty: a byte-order mark decides, else the bytes are
  // taken as they stand.
  char encoding[kTextWidth];

  int32_t unicode;
  int32_t largeFont;
  int32_t cutLong;
  int32_t debug;
  // Threads that compress the chunks, 1 to 32; 0: one per processor the
  // process may use (at most 32).
  int32_t jobs;
  // 0: the standard compression; 1: the smallest streams (--compression=
  // best, COMPRESSION=[best]).
  int32_t compression;

  // A header flag at 1 lets the settings header line set its setting; the
  // matching command-line option clears it, so the option wins.
  int32_t identifierFromHeader;
  int32_t aboutFromHeader;
  int32_t abbrFromHeader;
  int32_t largeFontFromHeader;
  // LANGUAGE: --source_language= clears it, and so does taking it once.
  int32_t languageFromHeader;
  int32_t compressionFromHeader;
  // 1 until --unicode= is given: a source that says it is UTF-8 (a dictd or
  // StarDict dictionary) then makes the dictionary Unicode.
  int32_t unicodeFromSource;

  // A dictd or StarDict source: --merge joins the entries of one headword
  // into one; --synonyms=refer gives an alternate headword a reference to
  // the first headword in place of its own copy of the article.
  int32_t merge;
  int32_t synonymsRefer;

  // The settings header line of this run wrote the about or abbreviations
  // file. While a header flag is 1 the file at its path is used only then,
  // so one left by an earlier run never becomes a record; the pipeline
  // removes what was written, after the build or after a failure. Written
  // by applyHeaderValues; read by the builder and the pipeline. In the
  // editor the paths are always the editor's own files, used as given.
  int32_t aboutWritten;
  int32_t abbrWritten;
};

// The about and abbreviations files a build takes: the path as given (by an
// option, or by the editor), or the header line's file when this run wrote
// it; nullptr when there is none.
const char* aboutSource();
const char* abbrSource();

// The session's settings (engine/state.h).
extern BuildSettings& g_settings;

// Where the working folder is when neither TEMP nor TMPDIR names one: the
// user's own folder below it (see privateFolder).
inline constexpr char kSharedTempFolder[] = "/tmp";

// Gives every setting its default. The working folder is TEMP; when TEMP is
// not set, TMPDIR; when neither is, the user's private folder below /tmp.
// TEMP set but empty is the fatal-error report "Could not retrieve TEMP
// folder\n"; so is a private folder that cannot be used. Returns false after
// the report (only reachable when the report does not end the process).
[[nodiscard]] bool setDefaultSettings();

// Copies value into a setting of the given width. Returns false, and leaves
// the setting unchanged, when the value does not fit with its zero.
[[nodiscard]] bool setText(char* setting, size_t width, const char* value);

template <size_t N>
[[nodiscard]] bool setText(char (&setting)[N], const char* value) {
  return setText(setting, N, value);
}

// The input path names the working file at path from here on. A path too
// long for the setting is the fatal-error report "path %s is too long\n"
// and false, with the input path empty, so no later step reads the file
// that stood there before.
[[nodiscard]] bool setWorkingInput(const std::string& path);

}  // namespace qv
