// The reader's part for the prefix table record: its depth-first structure
// of nested ranges, and each node's word and definition positions against
// the chunks.
#include <algorithm>
#include <string>

#include "reader/database_reader.h"
#include "reader/reader_text.h"

namespace qv {

using namespace reader_text;

// Fills nodes_ with the raw fields and leaves the nesting checks to parsePrefixLevel. entryCount_
// has to be settled before this runs, because it is the end of the range the level-1 nodes must
// cover. When the file has no record of this number the method returns without a fault and nodes_
// stays empty.
void DatabaseReader::parsePrefixTable() {
  if (records_.size() <= db::kPrefixTableRecord) return;
  const int number = db::kPrefixTableRecord;
  if (!records_[number].valid) {
    fault(DbFaultKind::PrefixTable, number, 0, "prefix table record", "a record in the file",
          "none");
    return;
  }
  const std::string_view rec = record(number);
  namespace t = db::prefix_table;
  namespace f = db::prefix_node;
  // record() also gives an empty view when the bytes cannot be fetched, so such a record ends here
  // as 0 bytes. The return keeps the node count from being read past the end of the record.
  if (rec.size() < t::kNodes) {
    fault(DbFaultKind::PrefixTable, number, 0, "prefix table record size",
          "at least " + num(t::kNodes) + " bytes", num(rec.size()) + " bytes");
    return;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  const size_t n = getBE16(p + t::kNodeCount);
  if (rec.size() != t::nodeAt(n))
    fault(DbFaultKind::PrefixTable, number, 0, "prefix table record size",
          num(t::nodeAt(n)) + " bytes (" + num(t::kNodes) + " + " + num(db::kPrefixEntrySize) +
              " for each of " + num(n) + " nodes)",
          num(rec.size()) + " bytes");
  // A wrong record size is reported but does not stop the reading. If the count says 10 nodes and
  // the bytes hold 7 whole ones, 7 are read; if there are bytes for 12, the count still limits it
  // to 10.
  const size_t held = std::min(n, (rec.size() - t::kNodes) / db::kPrefixEntrySize);
  nodes_.resize(held);
  for (size_t i = 0; i < held; ++i) {
    const uint8_t* e = p + t::nodeAt(i);
    DbPrefixNode& node = nodes_[i];
    std::copy(e + f::kCharacters, e + f::kCharacters + db::kPrefixLevels, node.characters.begin());
    node.count = getBE16(e + f::kCount);
    node.wordRecord = getBE16(e + f::kWordRecord);
    node.definitionRecord = getBE16(e + f::kDefinitionRecord);
    node.wordSlot = e[f::kWordSlot];
    node.definitionSlot = e[f::kDefinitionSlot];
    node.first = getBE32(e + f::kFirstEntry);
  }
  parsePrefixLevel(1, -1, 0, entryCount_, 0);
}

// Reads the nodes of one level from index next on: the level-1 nodes, or the
// children of parent, which cover the entries first to end - 1. A node with
// more than the split threshold above level 4 is followed at once by its
// children. Returns the index after the last node read.
size_t DatabaseReader::parsePrefixLevel(int level, int parent, uint32_t first, uint64_t end,
                                        size_t next) {
  const int number = db::kPrefixTableRecord;
  // Kept in 64 bits, since a damaged first entry plus a count can pass the 32-bit range.
  uint64_t covered = first;
  // Below level 1 the loop stops once the parent's range is covered, which leaves the next node to
  // the caller's level. Level 1 takes whatever nodes remain, so surplus nodes with entries push
  // covered past the entry count and are reported after the loop.
  while (next < nodes_.size() && (level == 1 || covered < end)) {
    const size_t i = next++;
    // The reference stays good across the recursive call below because nodes_ got its final size
    // before the walk began.
    DbPrefixNode& node = nodes_[i];
    node.level = level;
    node.parent = parent;
    const size_t at = db::prefix_table::nodeAt(i);
    // Made only for a fault: a sound table of a thousand nodes makes none.
    const auto name = [i, level] {
      return "prefix node " + num(i) + " (level " + num(level) + ")";
    };
    if (parent >= 0) {
      ++nodes_[parent].childCount;
      // A child repeats its parent's path and adds one character: a level-3 node must agree with
      // its parent in characters 0 and 1, while character 2 is its own.
      for (int c = 0; c < level - 1; ++c) {
        if (node.characters[c] != nodes_[parent].characters[c])
          fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCharacters + c,
                name() + " character " + num(c + 1) + " against its parent node " + num(parent),
                printableChar(nodes_[parent].characters[c]), printableChar(node.characters[c]));
      }
    }
    // Positions deeper than the node's own level must be 0. At the last level there are none left
    // and the loop does not run.
    for (int c = level; c < db::kPrefixLevels; ++c) {
      if (node.characters[c] != 0)
        fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCharacters + c,
              name() + " character " + num(c + 1), "0", printableChar(node.characters[c]));
    }
    if (node.count == 0)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCount, name() + " count",
            "at least 1", "0");
    if (node.first != covered)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kFirstEntry,
            name() + " first entry",
            num(covered) + (level == 1 || covered > first ? " (after the previous node)"
                                                          : " (its parent's first entry)"),
            num(node.first));
    const uint64_t nodeEnd = uint64_t{node.first} + node.count;
    // With a parent range ending at 50, a node with first entry 40 and count 15 ends at 55, and
    // the fault allows at most 10. The conditional in the message gives 0 when the node starts at
    // or after the end, where the subtraction would wrap.
    if (level > 1 && nodeEnd > end)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCount, name() + " count",
            "at most " + num(end > node.first ? end - node.first : 0) + " (inside parent node " +
                num(parent) + ")",
            num(node.count));
    // Continues from the node's own first entry, not from the expected one, so one shifted node
    // does not make each correct node after it a fault too.
    covered = nodeEnd;
    // The children of a split node come directly after it in the table. The call returns the index
    // behind the whole subtree, so the next turn of this loop reads a sibling. The level test
    // bounds the recursion.
    if (level < db::kPrefixLevels && node.count > db::kSplitThreshold)
      next = parsePrefixLevel(level + 1, static_cast<int>(i), node.first, nodeEnd, next);
  }
  // Catches both a gap at the end and a range that runs over. Below level 1 the fault is placed at
  // the parent node, as no single child is to blame.
  if (covered != end) {
    if (level == 1)
      fault(DbFaultKind::PrefixTable, number, 0, "level-1 nodes cover entries",
            "0 to " + num(end) + " (exclusive, the entry count)", "0 to " + num(covered));
    else
      fault(DbFaultKind::PrefixTable, number, db::prefix_table::nodeAt(static_cast<size_t>(parent)),
            "children of prefix node " + num(parent) + " cover entries",
            num(first) + " to " + num(end) + " (exclusive)", num(first) + " to " + num(covered));
  }
  return next;
}

// Binary search over chunks sorted by first entry, giving the index in the list or -1. With chunks
// covering 0 to 9 and 10 to 14, entry 12 gives 1 and entry 15 gives -1.
long DatabaseReader::chunkOf(ChunkKind kind, uint32_t e) const {
  const auto& list = chunks(kind);
  auto it = std::upper_bound(list.begin(), list.end(), e,
                             [](uint32_t v, const DbChunk& c) { return v < c.first; });
  if (it == list.begin()) return -1;
  --it;
  // The last chunk starting at or before e may still end before it, at a gap or after the last
  // chunk. The sum is made in 64 bits so that it cannot wrap.
  if (e >= uint64_t{it->first} + it->count) return -1;
  return static_cast<long>(it - list.begin());
}

void DatabaseReader::checkNodePositions() {
  const int number = db::kPrefixTableRecord;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const DbPrefixNode& node = nodes_[i];
    const size_t at = db::prefix_table::nodeAt(i);
    for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
      const bool word = kind == ChunkKind::Word;
      // Made only for a fault: a sound table of a thousand nodes makes none.
      const auto name = [&] { return "prefix node " + num(i) + " " + kindName(kind); };
      const long c = chunkOf(kind, node.first);
      // A node without entries is passed over quietly here, since parsePrefixLevel has already
      // reported its count of 0.
      if (c < 0) {
        if (node.count > 0)
          fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kFirstEntry,
                name() + " chunk",
                std::string("a ") + kindName(kind) + " chunk holding entry " + num(node.first),
                "none");
        continue;
      }
      const DbChunk& chunk = chunks(kind)[static_cast<size_t>(c)];
      const uint16_t rec = word ? node.wordRecord : node.definitionRecord;
      const uint8_t slot = word ? node.wordSlot : node.definitionSlot;
      // Record and slot are compared separately, so a node that points to the wrong place in both
      // ways gives two faults, each at the offset of its own field.
      if (rec != chunk.dataRecord)
        fault(DbFaultKind::PrefixTable, number,
              at + (word ? db::prefix_node::kWordRecord : db::prefix_node::kDefinitionRecord),
              name() + " record",
              num(chunk.dataRecord) + " (the data record holding entry " + num(node.first) + ")",
              num(rec));
      if (slot != chunk.slot)
        fault(DbFaultKind::PrefixTable, number,
              at + (word ? db::prefix_node::kWordSlot : db::prefix_node::kDefinitionSlot),
              name() + " slot",
              num(chunk.slot) + " (the chunk holding entry " + num(node.first) + ")", num(slot));
    }
  }
}

}  // namespace qv
