// Setup shared by the fuzz targets that work on files and print.
#pragma once

#include <string>

namespace qvfuzz {

// A fresh folder under $TMPDIR (or /tmp); `removeAtExit` runs at exit to
// empty and remove it. Aborts when no folder can be made.
std::string makeFolder(void (*removeAtExit)());

// Readies mute(): keeps the real standard output (and standard error when
// `alsoStderr`) and opens /dev/null. Aborts when it cannot.
void prepareMute(bool alsoStderr);

// The code under test prints; the fuzzer's own output stays.
void mute(bool on);

}  // namespace qvfuzz
