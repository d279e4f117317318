// Browsing a read database as the viewer's list does: the headwords from
// the place a typed prefix leads to, and any one entry read from its chunks.
//
// Both work on a reader over a file (Mode::Lookup reads only the records
// they decode) or over database bytes in memory, so the command-line
// inspector and the editor's preview go through the same code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/locale_services.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"

namespace qv {

struct ListedHeadword {
  uint32_t entry = 0;
  std::string headword;  // as stored
};

struct HeadwordList {
  // The node the prefix table leads the prefix to (the deepest whose
  // characters match, the first of repeated siblings, as the viewer stops
  // at it); -1 when no level-1 node matches, and the list then starts where
  // the prefix sorts among the word chunks' first headwords.
  int node = -1;
  uint32_t first = 0;  // the entry the list starts at
  std::vector<ListedHeadword> headwords;
  size_t wordChunksDecoded = 0;
  std::string error;  // set when a chunk on the way could not be read
};

// Up to count headwords in database order from the first at or after
// prefix under the language's case-insensitive collation (the folded
// leading characters of prefix choose the node; the list starts at the first
// headword of its range that does not sort before prefix, or past the range
// when every one does). The prefix is in the database's code page.
HeadwordList listHeadwords(const DatabaseReader& reader, std::string_view prefix,
                           const Language& language, size_t count);
// The same through a walker made once for many lists in one database.
HeadwordList listHeadwords(const PrefixWalker& walker, std::string_view prefix, size_t count);

// Entry e, headword and definition (as stored), decoded from the chunks
// holding it. False, with error set, when it cannot be read.
bool readEntry(const DatabaseReader& reader, uint32_t e, DbEntry& entry, std::string* error);

}  // namespace qv
