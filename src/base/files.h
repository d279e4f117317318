// File helpers: joining paths, temporary and working files made without
// following links, opening input files, removal. No process-wide state.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace qv {

inline constexpr char kPathSeparator = '/';

// Joins folder, separator and name into out (of the given width). Returns
// false, with out empty, when the result does not fit.
bool joinPath(char* out, size_t width, const char* folder, const char* name);

// Makes a new, empty file in folder named prefix followed by a decimal
// number, created exclusively (an existing file or link of that name is never
// reused or followed), and returns its descriptor, open for writing (mode
// 0600), with its path in *path; -1 with *path empty when no file could be
// made. Writing through the descriptor, rather than opening the name again,
// keeps a file put in its place meanwhile from receiving the data. The file
// is tracked for removal (base/cleanup.h) until removeWorkingFile or
// untrackFile.
int createTempFile(const char* folder, const char* prefix, std::string* path);

// createTempFile as a binary output stream; nullptr when none could be made.
FILE* createTempStream(const char* folder, const char* prefix, std::string* path);

enum class WorkFileMode { Write, WriteAndRead };

// Creates a working file of a fixed name for binary writing (and reading
// back, with WriteAndRead): whatever stands at path is removed first and the
// file is created exclusively without following a link, so a link planted in
// a shared working folder can never redirect the write. nullptr when it
// cannot be created.
FILE* createWorkFile(const char* path, WorkFileMode mode = WorkFileMode::Write);

// Opens a file for binary reading; a folder counts as a file that cannot be
// opened (errno EISDIR), since reading one fails only later, part way.
FILE* openInputFile(const char* path);

// Deletes the file (a missing one is ignored), forgets it for the clean-up
// and releases the path.
void removeWorkingFile(std::string& path);

}  // namespace qv
