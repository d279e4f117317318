/*
 * Finds words through the database's prefix table and checks that each decoded headword can be
 * found that way. A walker sorts the table's nodes into sibling lists once, then matches a word's
 * folded bytes level by level to the nodes where the walk ends. A lookup decodes the word chunks
 * from each such node's position, compares headwords under the language's collation and fetches
 * the definitions of those that match. The check goes through the same walker and chunk helpers
 * for every entry, in up to three letter cases, and collects faults instead of stopping at the
 * first.
 */
#include "reader/database_lookup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "base/locale_services.h"
#include "base/printable.h"
#include "base/text_encoding.h"

namespace qv {

namespace {

std::string num(uint64_t v) { return std::to_string(v); }

// Past its end a word reads as 0, so a short word can go on matching nodes whose character is 0.
// For a one-letter word, i = 1 gives 0.
uint8_t foldedAt(const Language& language, std::string_view word, size_t i) {
  return i < word.size() ? language.lowerByte(static_cast<uint8_t>(word[i])) : 0;
}

size_t nodeOffset(size_t node) { return db::prefix_table::nodeAt(node); }

// The chunk a node's record and slot name, or -1.
long chunkAt(const DatabaseReader& reader, ChunkKind kind, uint16_t record, uint8_t slot) {
  const auto& list = reader.chunks(kind);
  // The guess is right when every earlier record holds kChunksPerRecord chunks and the slots run
  // in order. It is trusted only if the chunk found there carries the same record and slot;
  // otherwise the whole list is searched.
  const size_t guess = size_t{record} * db::kChunksPerRecord + slot;
  if (guess < list.size() && list[guess].dataRecord == record && list[guess].slot == slot)
    return static_cast<long>(guess);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].dataRecord == record && list[i].slot == slot) return static_cast<long>(i);
  return -1;
}

// The chunk holding entry e, walking on from the chunk start as the viewer
// does from a node's position; -1 when the walk passes e or runs out.
long walkTo(const DatabaseReader& reader, ChunkKind kind, long start, uint32_t e) {
  const auto& list = reader.chunks(kind);
  if (start < 0) return -1;
  for (size_t i = static_cast<size_t>(start); i < list.size(); ++i) {
    // Chunks are taken in ascending entry order, so one that starts after e means e lies before
    // the start or in a gap.
    if (list[i].first > e) return -1;
    if (e < uint64_t{list[i].first} + list[i].count) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

// Children of all nodes share one array: those of node i lie from firstChild_[i] up to
// firstChild_[i + 1]. The extra element at the end gives the last node an upper bound too.
PrefixWalker::PrefixWalker(const DatabaseReader& reader, const Language& language)
    : reader_(reader),
      language_(language),
      firstChild_(reader.prefixNodes().size() + 1, 0),
      repeats_(reader.prefixNodes().size(), false) {
  const auto& nodes = reader.prefixNodes();
  // The level bounds keep the index level - 1 within the node's characters, and the parent test
  // keeps the count's index from going negative. Both passes must use this same test, or the
  // counts would not match the places filled.
  const auto isChild = [&](const DbPrefixNode& n) {
    return n.level != 1 && n.parent >= 0 && n.level >= 2 && n.level <= db::kPrefixLevels;
  };
  // Counted first, then placed in node order within each parent's part.
  for (const DbPrefixNode& n : nodes)
    if (isChild(n)) ++firstChild_[static_cast<size_t>(n.parent) + 1];
  // Each count was stored one place after its parent, so the running sum turns counts into starts.
  // With two children for node 0, none for node 1 and one for node 2, {0, 2, 0, 1} becomes {0, 2,
  // 2, 3}.
  for (size_t i = 1; i < firstChild_.size(); ++i) firstChild_[i] += firstChild_[i - 1];
  children_.resize(firstChild_.back());
  // The next free place for each parent; a copy, because firstChild_ must keep the starts.
  std::vector<uint32_t> placed(firstChild_.begin(), firstChild_.end() - 1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const DbPrefixNode& n = nodes[i];
    if (n.level == 1)
      roots_.push_back({n.characters[0], static_cast<int>(i)});
    else if (isChild(n))
      children_[placed[static_cast<size_t>(n.parent)]++] = {
          n.characters[static_cast<size_t>(n.level - 1)], static_cast<int>(i)};
  }
  const auto markRepeats = [&](auto begin, auto end) {
    // Sorted by key, equal keys in node order. A list of siblings is short
    // and in the table's order nearly sorted already: an insertion sort
    // (stable, and with no buffer to allocate as stable_sort takes).
    for (auto i = begin; i != end; ++i) {
      const Keyed moved = *i;
      auto j = i;
      for (; j != begin && (j - 1)->key > moved.key; --j) *j = *(j - 1);
      *j = moved;
    }
    // The first of a run of equal keys stays unmarked and each later one is marked: keys 5, 5, 5
    // mark the second and third nodes. This relies on the sort having kept equal keys in node
    // order.
    for (auto at = begin; at != end && at + 1 != end; ++at)
      if (at->key == (at + 1)->key) repeats_[static_cast<size_t>((at + 1)->node)] = true;
  };
  markRepeats(roots_.begin(), roots_.end());
  for (size_t i = 0; i + 1 < firstChild_.size(); ++i)
    markRepeats(children_.begin() + firstChild_[i], children_.begin() + firstChild_[i + 1]);
}

// Goes down into every sibling with the matching key, not just the first, and appends the nodes
// where each path stops. Candidates must be sorted by key for the binary search.
void PrefixWalker::walk(Siblings candidates, int level, std::string_view word,
                        std::vector<int>& ends) const {
  const uint8_t key = foldedAt(language_, word, static_cast<size_t>(level - 1));
  auto at = std::lower_bound(candidates.begin(), candidates.end(), key,
                             [](const Keyed& k, uint8_t v) { return k.key < v; });
  for (; at != candidates.end() && at->key == key; ++at) {
    // The size before the descent tells whether a child added anything. If none did, this node is
    // the deepest match on its path and is added itself.
    const size_t before = ends.size();
    if (level < db::kPrefixLevels) walk(childrenOf(at->node), level + 1, word, ends);
    if (ends.size() == before) ends.push_back(at->node);  // no child matches: the walk ends here
  }
}

// The first result is the node find() returns, since both take the first of equal siblings at each
// level. It is empty when no level-1 node matches.
std::vector<int> PrefixWalker::findAll(std::string_view word) const {
  std::vector<int> ends;
  walk(roots_, 1, word, ends);
  return ends;
}

int PrefixWalker::child(Siblings candidates, uint8_t key) const {
  // lower_bound stops at the first of equal keys, so a repeated sibling is never chosen here.
  const auto at = std::lower_bound(candidates.begin(), candidates.end(), key,
                                   [](const Keyed& k, uint8_t v) { return k.key < v; });
  return at != candidates.end() && at->key == key ? at->node : -1;
}

int PrefixWalker::find(std::string_view word) const {
  int node = child(roots_, foldedAt(language_, word, 0));
  if (node < 0) return -1;
  // A level without a match ends the descent and keeps the node reached so far, so a partial match
  // is still a result.
  for (int level = 2; level <= db::kPrefixLevels; ++level) {
    const int next = child(childrenOf(node), foldedAt(language_, word, level - 1));
    if (next < 0) break;
    node = next;
  }
  return node;
}

namespace {

// Looks for word among the entries of one node; false after result.error.
bool lookUnder(const DatabaseReader& reader, int nodeIndex, const std::string& wanted,
               const Language& language, LookupResult& result) {
  // Reads the node's entries [first, end), starting at the word chunk the node names. Matches
  // found before an error stay in the result.
  const DbPrefixNode& node = reader.prefixNodes()[static_cast<size_t>(nodeIndex)];
  const uint64_t end = uint64_t{node.first} + node.count;
  const auto& words = reader.chunks(ChunkKind::Word);
  long c = chunkAt(reader, ChunkKind::Word, node.wordRecord, node.wordSlot);
  if (c < 0) {
    result.error = "prefix node " + num(static_cast<uint64_t>(nodeIndex)) +
                   " names word data record " + num(node.wordRecord) + " slot " +
                   num(node.wordSlot) + ", which holds no chunk";
    return false;
  }
  std::map<long, std::vector<std::string>> definitionChunks;
  // A chunk may begin before the node's first entry or run past its last, so whole chunks are
  // decoded and entries outside the range are skipped below. A node with first 120 and count 30 in
  // a chunk that starts at 100 skips the 20 headwords before it.
  for (size_t i = static_cast<size_t>(c); i < words.size() && words[i].first < end; ++i) {
    std::vector<std::string> heads;
    std::string error;
    ++result.wordChunksDecoded;
    if (!reader.decodeChunk(ChunkKind::Word, i, heads, &error)) {
      result.error = "word chunk " + num(i) + " " + error;
      return false;
    }
    for (size_t k = 0; k < heads.size(); ++k) {
      const uint64_t e = uint64_t{words[i].first} + k;
      if (e < node.first || e >= end) continue;
      // The scan goes on after a match, because several headwords can be equal under the collation
      // and all of them are wanted.
      if (language.collateIgnoreCase(wanted.c_str(), wanted.size(), heads[k].c_str(),
                                     heads[k].size()) != 0)
        continue;
      LookupMatch m;
      m.entry = static_cast<uint32_t>(e);
      m.headword = heads[k];
      // Definition chunks are divided differently from word chunks, so the definition's chunk is
      // sought by entry number from the node's own definition position.
      const long start =
          chunkAt(reader, ChunkKind::Definition, node.definitionRecord, node.definitionSlot);
      const long d = walkTo(reader, ChunkKind::Definition, start, m.entry);
      if (d < 0) {
        result.error = "no definition chunk from prefix node " +
                       num(static_cast<uint64_t>(nodeIndex)) + "'s position on holds entry " +
                       num(e);
        return false;
      }
      // Matches are often neighbours in one definition chunk; keeping the decoded texts by chunk
      // index means each chunk is decoded once per node.
      auto it = definitionChunks.find(d);
      if (it == definitionChunks.end()) {
        std::vector<std::string> texts;
        ++result.definitionChunksDecoded;
        if (!reader.decodeChunk(ChunkKind::Definition, static_cast<size_t>(d), texts, &error)) {
          result.error = "definition chunk " + num(static_cast<uint64_t>(d)) + " " + error;
          return false;
        }
        it = definitionChunks.emplace(d, std::move(texts)).first;
      }
      // The index is in range because walkTo chose a chunk that covers the entry, and a decoded
      // chunk yields exactly the number of texts its descriptor gives.
      m.definition = it->second[m.entry - reader.chunks(ChunkKind::Definition)[d].first];
      result.matches.push_back(std::move(m));
    }
  }
  return true;
}

}  // namespace

LookupResult lookupWord(const DatabaseReader& reader, std::string_view word,
                        const Language& language) {
  // Making the walker sorts the whole prefix table, so a caller with many words should make one
  // and use the other overload.
  return lookupWord(PrefixWalker(reader, language), word);
}

LookupResult lookupWord(const PrefixWalker& walker, std::string_view word) {
  const DatabaseReader& reader = walker.reader();
  const Language& language = walker.language();
  LookupResult result;
  result.nodes = walker.findAll(word);
  if (result.nodes.empty()) return result;
  result.node = result.nodes.front();
  const std::string wanted(word);
  // An error ends the lookup at that node; later repeated nodes are not tried, and the matches so
  // far are returned with the error.
  for (int n : result.nodes)
    if (!lookUnder(reader, n, wanted, language, result)) break;
  return result;
}

namespace {

// The checks of verifyLookups over one database, step by step.
class LookupCheck {
 public:
  LookupCheck(const DatabaseReader& reader, const Language& language,
              const LookupCheckOptions& options)
      : reader_(reader),
        language_(language),
        options_(options),
        nodes_(reader.prefixNodes()),
        entries_(reader.entries()),
        walker_(reader, language),
        upper_(upperForms(language)) {}

  // Every node's characters are the folded leading characters of the
  // headwords under it.
  void checkNodeCharacters();
  // The headword of entry e, as it stands, in lower case and in upper case,
  // is found by a lookup.
  void checkEntry(size_t e);

  std::vector<DbFault> faults_;
  // Goes on counting after faults_ has reached kMaxFaults, so it can be larger than the number of
  // faults kept.
  size_t count_ = 0;
  RepeatedNodeReach reach_;

 private:
  // Upper-case forms: the inverse of the language's lower-case mapping.
  static std::array<uint8_t, 256> upperForms(const Language& language);
  // One form of the headword of entry e; true when only a later repeated
  // sibling reaches it.
  bool checkForm(size_t e, const std::string& form, size_t f);
  // The node among ends that holds entry e; -1 when none does.
  int nodeHolding(const std::vector<int>& ends, size_t e) const;
  void noteRepeatedReach(int n, const std::string& headword);

  void add(size_t offset, std::string what) {
    ++count_;
    if (faults_.size() < DatabaseReader::kMaxFaults)
      faults_.push_back(
          {db::kPrefixTableRecord, offset, std::move(what), "", "", DbFaultKind::Lookup});
  }
  std::string quoted(std::string_view text) const {
    return "'" + displayText(text, options_.encoding) + "'";
  }
  std::string prefixOf(int n) const {
    const DbPrefixNode& node = nodes_[static_cast<size_t>(n)];
    std::string prefix;
    for (int p = 0; p < node.level; ++p) prefix += static_cast<char>(node.characters[p]);
    return quoted(prefix);
  }

  const DatabaseReader& reader_;
  const Language& language_;
  const LookupCheckOptions& options_;
  const std::vector<DbPrefixNode>& nodes_;
  const std::vector<DbEntry>& entries_;
  const PrefixWalker walker_;
  const std::array<uint8_t, 256> upper_;
};

void LookupCheck::checkNodeCharacters() {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const DbPrefixNode& node = nodes_[i];
    if (node.level < 1) continue;
    size_t wrong = 0;
    std::string first;
    // Entry numbers serve as positions in entries_ here, which holds as long as no entry was left
    // out of it. The limit keeps a node that claims more entries than were decoded from reading
    // past the end.
    const uint64_t end = std::min<uint64_t>(uint64_t{node.first} + node.count, entries_.size());
    for (uint64_t e = node.first; e < end; ++e) {
      const std::string& h = entries_[e].headword;
      // A headword that ends before the node's level is free at the places
      // from its end on: the build counts it in the node in progress.
      const size_t checked = std::min<size_t>(static_cast<size_t>(node.level), h.size());
      for (size_t p = 0; p < checked; ++p) {
        const uint8_t want = foldedAt(language_, h, p);
        if (node.characters[p] == want) continue;
        // Only the first wrong entry is described and the others are counted, so a bad node gives
        // one fault. The break counts an entry once however many of its characters differ: three
        // wrong entries read as the first and 2 more.
        if (wrong++ == 0)
          first = "prefix node " + num(i) + " (level " + num(static_cast<uint64_t>(node.level)) +
                  ") character " + num(p + 1) + " against entry " + num(e) + " " + quoted(h) +
                  ": expected " + printableChar(want) + " (folded), found " +
                  printableChar(node.characters[p]);
        break;
      }
    }
    if (wrong > 1) first += " (and " + num(wrong - 1) + " more entries of the node)";
    if (wrong > 0) add(nodeOffset(i), first);
  }
}

std::array<uint8_t, 256> LookupCheck::upperForms(const Language& language) {
  std::array<uint8_t, 256> upper;
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
  // Going down from 255 lets the lowest byte win when several have the same lower-case form. If
  // 0x41 and 0xC1 both lower to 0x61, 0x41 is written last and stays. A byte that is no other
  // byte's lower case keeps itself.
  for (int b = 255; b >= 0; --b) {
    const uint8_t lo = language.lowerByte(static_cast<uint8_t>(b));
    if (lo != b) upper[lo] = static_cast<uint8_t>(b);
  }
  return upper;
}

int LookupCheck::nodeHolding(const std::vector<int>& ends, size_t e) const {
  // The order of ends is kept, so when several nodes hold the entry the one reached first is
  // returned. That lets the caller compare it with ends.front().
  for (int end : ends) {
    const DbPrefixNode& node = nodes_[static_cast<size_t>(end)];
    if (e >= node.first && e < uint64_t{node.first} + node.count) return end;
  }
  return -1;
}

void LookupCheck::noteRepeatedReach(int n, const std::string& headword) {
  // The repeated node may be an ancestor of the one where the walk ended, so the whole path up to
  // level 1 is checked. Each prefix is listed once, however many headwords lie under it.
  for (int k = n; k >= 0; k = nodes_[static_cast<size_t>(k)].parent) {
    if (!walker_.repeats(k)) continue;
    const std::string prefix = prefixOf(k);
    if (std::find(reach_.prefixes.begin(), reach_.prefixes.end(), prefix) == reach_.prefixes.end())
      reach_.prefixes.push_back(prefix);
  }
  if (reach_.example.empty()) reach_.example = quoted(headword);
}

// Follows the steps of a lookup in order: the walk, the node's range, the chunk walk, the
// collation. The first step that fails is recorded as a fault and returns false, so true means
// found, but not by way of the first node.
bool LookupCheck::checkForm(size_t e, const std::string& form, size_t f) {
  const std::string& h = entries_[e].headword;
  // Made only for a fault: showing a headword converts its text.
  const auto who = [&] {
    return "entry " + num(e) + " " + quoted(h) + (f == 0 ? "" : std::string(" as ") + quoted(form));
  };
  const std::vector<int> ends = walker_.findAll(form);
  if (ends.empty()) {
    add(0, who() + " cannot be looked up: no level-1 node for its folded first character " +
               printableChar(foldedAt(language_, form, 0)));
    return false;
  }
  const int n = nodeHolding(ends, e);
  if (n < 0) {
    const DbPrefixNode& node = nodes_[static_cast<size_t>(ends.front())];
    add(nodeOffset(static_cast<size_t>(ends.front())),
        who() + " cannot be looked up: the walk ends at prefix node " +
            num(static_cast<uint64_t>(ends.front())) + " (entries " + num(node.first) + " to " +
            num(uint64_t{node.first} + node.count - 1) + ")" +
            (ends.size() > 1
                 ? ", and " + num(ends.size() - 1) + " more repeated nodes, none of which holds it"
                 : ", which does not hold it"));
    return false;
  }
  const DbPrefixNode& node = nodes_[static_cast<size_t>(n)];
  // A position that names no chunk gives -1, which walkTo passes on, so both failures are reported
  // by the one fault below.
  const long start = chunkAt(reader_, ChunkKind::Word, node.wordRecord, node.wordSlot);
  if (walkTo(reader_, ChunkKind::Word, start, static_cast<uint32_t>(e)) < 0) {
    add(nodeOffset(static_cast<size_t>(n)) + db::prefix_node::kWordRecord,
        who() + " cannot be looked up: the word chunks from prefix node " +
            num(static_cast<uint64_t>(n)) + "'s position on do not reach it");
    return false;
  }
  if (language_.collateIgnoreCase(form.c_str(), form.size(), h.c_str(), h.size()) != 0) {
    add(nodeOffset(static_cast<size_t>(n)),
        who() + " cannot be looked up: the collation does not count " + quoted(form) +
            " equal to the headword");
    return false;
  }
  // The first end is where a viewer that takes the first matching sibling arrives, so a headword
  // held there needs no note.
  if (n == ends.front()) return false;
  // Only a later sibling with the same character leads here: a viewer that
  // stops at the first matching node misses the headword.
  noteRepeatedReach(n, h);
  // Without strict such a headword is still noted in reach_, but it is not a fault.
  if (options_.strict)
    add(nodeOffset(static_cast<size_t>(n)),
        who() + " is reached only through the repeated prefix node " +
            num(static_cast<uint64_t>(n)) + " " + prefixOf(n) +
            ": a viewer that stops at the first matching node misses it");
  return true;
}

void LookupCheck::checkEntry(size_t e) {
  const std::string& h = entries_[e].headword;
  std::string lower = h, up = h;
  for (char& ch : lower) ch = static_cast<char>(language_.lowerByte(static_cast<uint8_t>(ch)));
  for (char& ch : up) ch = static_cast<char>(upper_[static_cast<uint8_t>(ch)]);
  // Position matters: form 0 is the headword as stored, and checkForm leaves out the "as ..." part
  // of its message for it.
  const std::string* forms[] = {&h, &lower, &up};
  bool laterNode = false;
  for (size_t f = 0; f < 3; ++f) {
    const std::string& form = *forms[f];
    // Forms that come out alike are checked once, so one cause is not reported twice. For "abc"
    // the lower-case form is skipped and "ABC" is checked; for "123" only the stored form is.
    if ((f == 1 && form == h) || (f == 2 && (form == h || form == lower))) continue;
    if (checkForm(e, form, f)) laterNode = true;
  }
  // Counted once for each headword, even when more than one of its forms needs a later node.
  if (laterNode) ++reach_.headwords;
}

}  // namespace

std::vector<DbFault> verifyLookups(const DatabaseReader& reader, const Language& language,
                                   size_t* faultCount, const LookupCheckOptions& options,
                                   RepeatedNodeReach* repeated) {
  LookupCheck check(reader, language, options);
  // The node checks come first, so their faults are first in line for the limited list. Both steps
  // read the decoded entries, so the reader must have them; with none, no headword is checked.
  check.checkNodeCharacters();
  for (size_t e = 0; e < reader.entries().size(); ++e) check.checkEntry(e);
  if (repeated) *repeated = std::move(check.reach_);
  if (faultCount) *faultCount = check.count_;
  return std::move(check.faults_);
}

}  // namespace qv
