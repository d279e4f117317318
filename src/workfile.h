// Files in the working folder: names, temporary names and removal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace qv {

inline constexpr char kPathSeparator = '/';

// Joins folder, separator and name into out (of the given width). Returns
// false, with out empty, when the result does not fit.
bool joinPath(char* out, size_t width, const char* folder, const char* name);

// The working folder and name joined, in one static buffer that the next
// call overwrites. An over-long result is reported as a fatal error and an
// empty string is returned.
const char* workPath(const char* name);

// Makes a new, empty file in folder named prefix followed by a decimal
// number, created exclusively (an existing file or link of that name is never
// reused or followed), and returns its path; an empty string when no name
// could be made.
std::string makeTempFile(const char* folder, const char* prefix);

// Creates a working file of a fixed name for binary writing: whatever stands
// at path is removed first and the file is created exclusively without
// following a link, so a link planted in a shared working folder can never
// redirect the write. nullptr when it cannot be created.
FILE* createWorkFile(const char* path);

// Deletes the file (a missing one is ignored) and releases the path.
void removeWorkingFile(std::string& path);

}  // namespace qv
