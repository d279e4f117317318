// The CSV scanner: a CSV word list becomes the working file.
#pragma once

#include <string>

namespace qv {

// Converts the word list at the input path into a new working file
// ("csv_out" followed by a number, in the working folder), sets the input
// path to it and returns its path. Empty when the files could not be opened
// (after the fatal-error report, in the editor).
std::string convertCsv();

}  // namespace qv
