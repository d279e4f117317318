// Looking a headword up as the viewer does, and the checks of a database
// that need the source language.
//
// The viewer folds the leading characters of the word with the lower-case
// mapping of the language the caller passes (lowerByte), walks the prefix table to the
// deepest node whose characters match, decodes only the word chunks from the
// node's word position to the end of its range, and compares headwords under
// the case-insensitive collation (collateIgnoreCase). Pass the language the
// database was built with; the C state otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/locale_services.h"
#include "reader/database_reader.h"

namespace qv {

// The prefix tree of a read database with each node's children.
class PrefixWalker {
 public:
  PrefixWalker(const DatabaseReader& reader, const Language& language);

  // The deepest node whose characters equal the folded leading characters
  // of word (0 where the word has ended), or -1 when no level-1 node does.
  int find(std::string_view word) const;

 private:
  // Each list sorted by the node's character at its level, equal characters
  // in node order, so that a step of the walk is a binary search and the
  // first node in table order with the character wins, as in a scan.
  struct Keyed {
    uint8_t key;
    int node;
  };
  int child(const std::vector<Keyed>& candidates, uint8_t key) const;

  const DatabaseReader& reader_;
  const Language& language_;
  std::vector<Keyed> roots_;
  std::vector<std::vector<Keyed>> children_;
};

struct LookupMatch {
  uint32_t entry = 0;
  std::string headword;
  std::string definition;  // as stored: a line break is a space and a LF
};

struct LookupResult {
  int node = -1;  // the node the walk ended at
  std::vector<LookupMatch> matches;
  size_t wordChunksDecoded = 0;
  size_t definitionChunksDecoded = 0;
  std::string error;  // set when a chunk on the way could not be read
};

// Looks word up. Works on a reader opened in either mode; it decodes only
// the chunks it needs.
LookupResult lookupWord(const DatabaseReader& reader, std::string_view word,
                        const Language& language);

// The checks that need the source language, on a reader opened in
// Mode::Full: the characters of every node against the folded leading
// characters of its entries, and every headword, in its own form and its
// lower-case and upper-case forms, found by a lookup. At most kMaxFaults
// faults are listed; faultCount receives the number found.
std::vector<DbFault> verifyLookups(const DatabaseReader& reader, const Language& language,
                                   size_t* faultCount = nullptr);

}  // namespace qv
