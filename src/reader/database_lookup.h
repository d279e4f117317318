// Looking a headword up as the viewer does, and the checks of a database
// that need the source language.
//
// The viewer folds the leading characters of the word with the lower-case
// mapping of the language the caller passes (lowerByte), walks the prefix table to the
// deepest node whose characters match, decodes only the word chunks from the
// node's word position to the end of its range, and compares headwords under
// the case-insensitive collation (collateIgnoreCase). Pass the language the
// database was built with; the C state otherwise.
//
// Under a collation that mixes accented and plain first letters (French
// puts "a", "â", "a" ... in turn) the build opens several sibling nodes with
// one character. The walk follows every sibling whose character matches,
// in table order, and looks for the word under each node it ends at.
#pragma once

#include <cstdint>
#include <span>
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
  // of word (0 where the word has ended), taking the first matching sibling
  // at each level, as a viewer that stops at the first node does; -1 when
  // no level-1 node matches.
  int find(std::string_view word) const;

  // Every node a walk that follows each matching sibling ends at, in table
  // order; find(word) is the first of them. Empty when no level-1 node
  // matches.
  std::vector<int> findAll(std::string_view word) const;

  // True for a node whose character an earlier sibling already has.
  bool repeats(int node) const { return repeats_[static_cast<size_t>(node)]; }

  const DatabaseReader& reader() const { return reader_; }
  const Language& language() const { return language_; }

 private:
  // Each list sorted by the node's character at its level, equal characters
  // in node order, so that a step of the walk is a binary search and the
  // first node in table order with the character wins, as in a scan; the
  // repeated siblings of a character follow it in table order.
  struct Keyed {
    uint8_t key;
    int node;
  };
  using Siblings = std::span<const Keyed>;
  Siblings childrenOf(int node) const {
    const auto i = static_cast<size_t>(node);
    return Siblings(children_).subspan(firstChild_[i], firstChild_[i + 1] - firstChild_[i]);
  }
  int child(Siblings candidates, uint8_t key) const;
  void walk(Siblings candidates, int level, std::string_view word, std::vector<int>& ends) const;

  const DatabaseReader& reader_;
  const Language& language_;
  std::vector<Keyed> roots_;
  // Every node's children in one list, node after node (a list of lists
  // would be an allocation for each node, at every start of a lookup):
  // node i's are children_[firstChild_[i]] to children_[firstChild_[i + 1]].
  std::vector<Keyed> children_;
  std::vector<uint32_t> firstChild_;
  std::vector<bool> repeats_;
};

struct LookupMatch {
  uint32_t entry = 0;
  std::string headword;
  std::string definition;  // as stored: a line break is a space and a LF
};

struct LookupResult {
  int node = -1;           // the first node the walk ended at
  std::vector<int> nodes;  // every node it ended at, in table order
  std::vector<LookupMatch> matches;
  size_t wordChunksDecoded = 0;
  size_t definitionChunksDecoded = 0;
  std::string error;  // set when a chunk on the way could not be read
};

// Looks word up. Works on a reader opened in either mode; it decodes only
// the chunks it needs.
LookupResult lookupWord(const DatabaseReader& reader, std::string_view word,
                        const Language& language);
// The same through a walker made once for many lookups in one database.
LookupResult lookupWord(const PrefixWalker& walker, std::string_view word);

struct LookupCheckOptions {
  // A headword that only a later repeated node reaches is a fault: for a
  // viewer that stops at the first matching node.
  bool strict = false;
  // The database's encoding: headwords in the texts are shown in UTF-8
  // (displayText); empty shows their bytes.
  std::string encoding;
};

// Headwords that a lookup finds only under a later repeated sibling node.
struct RepeatedNodeReach {
  size_t headwords = 0;
  std::vector<std::string> prefixes;  // of the repeated nodes met, each once, shown
  std::string example;                // one such headword, shown
};

// The checks that need the source language, on a reader opened in
// Mode::Full: the characters of every node against the folded leading
// characters of its entries, and every headword, in its own form and its
// lower-case and upper-case forms, found by a lookup. At most kMaxFaults
// faults are listed; faultCount receives the number found. Headwords only a
// later repeated node reaches are counted in *repeated (faults as well
// under options.strict).
std::vector<DbFault> verifyLookups(const DatabaseReader& reader, const Language& language,
                                   size_t* faultCount = nullptr,
                                   const LookupCheckOptions& options = {},
                                   RepeatedNodeReach* repeated = nullptr);

}  // namespace qv
