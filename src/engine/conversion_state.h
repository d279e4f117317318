// The conversion state of the CSV scanner, kept in the engine's session
// (engine/state.h) with the rest of a build's state.
#pragma once

#include <cstdint>

namespace qv {

enum class ScanState { FieldStart, InField, SkipLine, SkipRest };

// The conversion state, one per session like all build state. beginning a
// build and convertCsv reset it and the scanner writes it; the editor reads lineCounter (to size
// its grid) and layoutChanged (for its overwrite warning) afterwards, and may clear layoutChanged
// itself.
struct ConversionState {
  ScanState state;
  int32_t inQuotes;       // the current field began with a quote not yet closed
  int32_t fieldCount;     // fields begun on the current line
  int32_t lineCounter;    // one more than the lines written to the working file
  int32_t layoutChanged;  // a third or later field was folded into a definition
};

// The session's conversion state (engine/state.h).
extern ConversionState& g_conversion;

}  // namespace qv
