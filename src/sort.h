// Headword sorting of the working file.
#pragma once

#include <string>

namespace qv {

// Sorts the lines of the working file at path by headword, in place, under
// the source language's collation (which stays selected for the rest of the
// run) or the C state.
void sortWorkingFile(const std::string& path);

// The sort's comparison of two lines: only their headwords (text before the
// first TAB) take part.
int compareHeadwords(const char* a, const char* b);

}  // namespace qv
