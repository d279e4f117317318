// Headword sorting of the word list's lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Language;
class WorkingList;

// Sorts the lines of the list by headword under the source language's
// collation (selected into g_sourceLanguage, where it stays until the
// engine state is reset) or the C state; an unknown language name is a
// fatal-error report. Lines with equal headwords keep their order; lines
// without a TAB follow every entry, and empty lines come last. The lines
// are list's lines when a step before has indexed them, otherwise those of
// the working file at path; a file that cannot be opened is the fatal-error
// report "could not open file %s". With list.writeFiles the file at path is
// rewritten in place in the new order, every line with CR LF; it is left as
// it was after any failure before writing starts. Returns false after a
// fatal report.
[[nodiscard]] bool sortWorkingFile(const std::string& path, WorkingList& list);
// The same for the working file at path alone, rewritten in place.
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

// The sort's order of entries with these headwords (each the text before
// its line's first TAB, as the length pass leaves it) under language,
// selected as the build selects it: the indexes of the headwords in sorted
// order, equal headwords in index order. The editor sorts its rows by it,
// so that they stand as the database lists them. Throws std::bad_alloc.
std::vector<uint32_t> headwordOrder(const std::vector<std::string_view>& headwords,
                                    const Language& language);

// What the sort saw of one entry, told in sorted order: a check that is
// later redone row by row keeps it. line: the entry's line in the list the
// sort was given (before sorting); key: its collation key; headword: as the
// loader keeps it; hash: the one the clash test compares (of the headword
// before shortening when the length pass shortened it).
struct SortedEntry {
  uint32_t line;
  std::string_view key;
  std::string_view headword;
  uint64_t hash;
  bool shortened;
};
using SortedEntrySink = std::function<void(const SortedEntry&)>;

// While in scope, the sort tells sink every entry it sorted (one scope at
// a time, on the engine's thread).
class SortedEntryScope {
 public:
  explicit SortedEntryScope(SortedEntrySink sink);
  ~SortedEntryScope();
  SortedEntryScope(const SortedEntryScope&) = delete;
  SortedEntryScope& operator=(const SortedEntryScope&) = delete;
};

}  // namespace qv
