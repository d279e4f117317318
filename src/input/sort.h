// Headword sorting of the working file.
#pragma once

#include <string>

namespace qv {

// Sorts the lines of the working file at path by headword, in place, under
// the source language's collation (selected into g_sourceLanguage, where it
// stays until the engine state is reset) or the C state; an unknown language
// name is a fatal-error report. Lines with equal headwords keep their order;
// lines without a TAB follow every entry, and empty lines come last. Every
// line is written back with CR LF. A file that cannot be opened is the
// fatal-error report "could not open file %s"; the file is left as it was
// after any failure before writing starts. Returns false after a fatal
// report.
[[nodiscard]] bool sortWorkingFile(const std::string& path);

// The source language is empty or a name that --help source_language lists;
// otherwise the fatal-error report naming it, and false. The pipelines check
// it before they make any file; the sort refuses such a name too.
[[nodiscard]] bool checkSourceLanguage();

// The sort's order of two lines: only their headwords take part, as the
// loader stores them (text before the first TAB, each line-break escape a
// space and a LF, without the spaces at its start and just before the TAB);
// a line without a TAB is greater than any line with one, and an empty line
// greater than both.
int compareHeadwords(const char* a, const char* b);

}  // namespace qv
