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
  char workFolder[kPathWidth];      // from TEMP
  char aboutPath[kPathWidth];
  char abbrPath[kPathWidth];
  char fontPath[kPathWidth];  // definition font
  char kbdPath[kPathWidth];

  int32_t unicode;
  int32_t largeFont;
  int32_t cutLong;
  int32_t debug;
  // Threads that compress the chunks, 1 to 32; 0: one per processor the
  // process may use (at most 32).
  int32_t jobs;

  // A header flag at 1 lets the settings header line set its setting; the
  // matching command-line option clears it, so the option wins.
  int32_t identifierFromHeader;
  int32_t aboutFromHeader;
  int32_t abbrFromHeader;
  int32_t largeFontFromHeader;
};

extern BuildSettings g_settings;

// Gives every setting its default. Reads TEMP; a missing or empty TEMP is a
// fatal-error report "Could not retrieve TEMP folder\n". Returns false after
// that report (only reachable when the report does not end the process).
[[nodiscard]] bool setDefaultSettings();

// Copies value into a setting of the given width. Returns false, and leaves
// the setting unchanged, when the value does not fit with its zero.
bool setText(char* setting, size_t width, const char* value);

template <size_t N>
bool setText(char (&setting)[N], const char* value) {
  return setText(setting, N, value);
}

}  // namespace qv
