// Prefix table record rec_tab.bin, every multi-byte value big-endian:
//
//   +0  2       n = number of nodes of all four levels
//   +2  16 * n  prefix table entries in depth-first order:
//       +0   1  character 1
//       +1   1  character 2 (0 at level 1)
//       +2   1  character 3 (0 at levels 1 and 2)
//       +3   1  character 4 (0 at levels 1 to 3)
//       +4   2  count of entries under the node
//       +6   2  word data record of the node's first entry
//       +8   2  definition data record of the node's first entry
//       +10  1  word slot
//       +11  1  definition slot
//       +12  4  first entry index (0-based)
#include "builder/prefix_table.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/byte_order.h"
#include "base/files.h"
#include "base/locale_services.h"
#include "builder/entry_store.h"
#include "engine/build_files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "format/db_format.h"

namespace qv {

namespace {

// Lies outside the folded byte range 0 to 255, so the first entry of a run matches no key and
// opens a node. 0 could not serve, because it is the real key of a headword that has no character
// at the level.
constexpr int kNoKey = -1;

// Cuts the entry list into runs that share a folded prefix, one level at a time. Each level reads
// the nodes of the level above, so buildLevel1 must run first and then buildLevel for 1, 2 and 3.
// A node covers the entries first_ to first_ + count_ - 1, and only neighbouring entries are
// joined: a character that returns after a different one gets a second node.
struct TreeBuilder {
  uint8_t fold_[256];
  bool full_ = false;  // a table reached its capacity; the count is a lower bound

  TreeBuilder() {
    for (int c = 0; c < 256; ++c) fold_[c] = g_sourceLanguage.lowerByte(static_cast<uint8_t>(c));
  }

  // Opens a node in the level's table, or marks the tree as too large.
  PrefixNode* open(int level, const uint8_t* chars, int32_t first) {
    int32_t& n = g_build.nodeCount_[level];
    // Tested before the slot is taken, so a full table is never written past its end and
    // nodeCount_ still counts only filled nodes.
    if (static_cast<size_t>(n) == kLevelCapacity[level]) {
      full_ = true;
      return nullptr;
    }
    PrefixNode& node = g_build.nodes_[level][n++];
    for (int i = 0; i < 4; ++i) node.chars_[i] = i <= level ? chars[i] : 0;
    node.first_ = first;
    // The entry that opens the node is counted here; callers add only the entries that follow.
    // childCount_ is not set here, and buildLevel increments it later.
    node.count_ = 1;
    return &node;
  }

  void buildLevel1() {
    clearPrefixLevel(0);
    int key = kNoKey;
    PrefixNode* last = nullptr;
    const uint8_t* p = g_build.headwords_.data();
    // p[0] is the length of the stored headword including the length byte itself, so adding it
    // reaches the next headword, and a value of 1 means an empty one, filed under key 0.
    for (int32_t k = 0; k < g_build.entryCount_; p += p[0], ++k) {
      const int c = p[0] > 1 ? fold_[p[1]] : 0;
      if (c == key) {
        ++last->count_;
        continue;
      }
      const uint8_t chars[4] = {static_cast<uint8_t>(c), 0, 0, 0};
      if ((last = open(0, chars, k)) == nullptr) return;
      key = c;
    }
  }

  // level is 1..3 (0-based); the character looked at is the headword's
  // (level + 1)-th.
  void buildLevel(int level) {
    // Comes before the full_ test so that each level is cleared even when an earlier one ran out
    // of room.
    clearPrefixLevel(level);
    if (full_) return;
    const int32_t parents = g_build.nodeCount_[level - 1];
    for (int32_t j = 0; j < parents; ++j) {
      PrefixNode& parent = g_build.nodes_[level - 1][j];
      // Small nodes stay leaves. Their childCount_ is not raised, so walkPrefixTree takes nothing
      // from the next table for them.
      if (parent.count_ <= static_cast<uint32_t>(db::kSplitThreshold)) continue;
      int key = kNoKey;
      PrefixNode* current = nullptr;
      uint8_t chars[4] = {parent.chars_[0], parent.chars_[1], parent.chars_[2], 0};
      const int32_t end = parent.first_ + static_cast<int32_t>(parent.count_);
      for (int32_t k = parent.first_; k < end; ++k) {
        const uint8_t* p = seekHeadword(k);
        int c;
        // True when the headword has no character at this level: at level 1 the headword "a" has
        // p[0] = 2, and 2 - 1 <= 1. Such an entry joins the node already open under this parent,
        // whatever its character, and opens a node with character 0 only when it comes first. So
        // a, ab, a gives a 0 node with 1 entry and a b node with 2.
        if (p[0] - 1 <= level) {
          if (key != kNoKey) {
            ++current->count_;
            continue;
          }
          c = 0;
        } else {
          c = fold_[p[level + 1]];
          if (c == key) {
            ++current->count_;
            continue;
          }
        }
        chars[level] = static_cast<uint8_t>(c);
        if ((current = open(level, chars, k)) == nullptr) return;
        // Raised only after open succeeded, so the child counts of a level add up to the nodes in
        // the next table. walkPrefixTree finds children by these counts alone.
        ++parent.childCount_;
        key = c;
      }
    }
  }
};

// Text-mode output of the dump: every LF becomes CR LF.
void appendText(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so one call adds at most 127 characters before CRs are inserted.
void appendText(std::string& out, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length, or a negative value on error, which appends nothing.
  // Going by length rather than to the first NUL keeps the rest of a line in which %c printed a
  // character 0.
  for (int i = 0; i < n && i < static_cast<int>(sizeof line) - 1; ++i) {
    if (line[i] == '\n') out += '\r';
    out += line[i];
  }
}

// Checks the node total first, then every node's count. With full set, the total covers only the
// nodes stored before building stopped, hence "at least" in the message.
bool checkPrefixLimits(bool full) {
  const int32_t total = prefixNodeCount();
  if (full || static_cast<size_t>(total) > db::kMaxPrefixNodes) {
    reportFatal(
        "the prefix table needs %s%d nodes, more than the %zu nodes its record can hold; "
        "split the word list\n",
        full ? "at least " : "", total, db::kMaxPrefixNodes);
    return false;
  }
  for (int level = 0; level < db::kPrefixLevels; ++level) {
    for (int32_t i = 0; i < g_build.nodeCount_[level]; ++i) {
      const PrefixNode& node = g_build.nodes_[level][i];
      if (node.count_ <= db::kMaxNodeEntries) continue;
      // Four characters and a terminator; a character 0 in the node ends the printed prefix early.
      char prefix[5] = {};
      for (int c = 0; c <= level; ++c) prefix[c] = static_cast<char>(node.chars_[c]);
      reportFatal(
          "the prefix node \"%s\" holds %u entries, more than the %u entries a node can "
          "count; split the word list\n",
          prefix, node.count_, db::kMaxNodeEntries);
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t prefixNodeCount() {
  return g_build.nodeCount_[0] + g_build.nodeCount_[1] + g_build.nodeCount_[2] +
         g_build.nodeCount_[3];
}

bool buildPrefixTree() {
  TreeBuilder builder;
  builder.buildLevel1();
  if (g_host == Host::Compiler) reportText("itemsCount = %d\n", g_build.entryCount_);
  for (int level = 1; level < db::kPrefixLevels; ++level) builder.buildLevel(level);
  // The dump is written before the limits are checked, so it is attempted for a tree that is then
  // refused too.
  if (!writeTableDump()) return false;
  return checkPrefixLimits(builder.full_);
}

bool writeTableDump() {
  std::string out;
  const int32_t deepest = g_build.nodeCount_[3];
  for (int32_t i = 0; i < deepest; ++i) {
    const PrefixNode& n = g_build.nodes_[3][i];
    // Level 4 is the last, so a node still above the threshold cannot be split further. It is only
    // noted at the head of the dump; the build goes on.
    if (n.count_ <= static_cast<uint32_t>(db::kSplitThreshold)) continue;
    appendText(out, "\nNot supported: ");
    appendText(out, "\n%c%c%c%c from=%06ld num=%06ld", n.chars_[0], n.chars_[1], n.chars_[2],
               n.chars_[3], static_cast<long>(n.first_) + 1, static_cast<long>(n.count_));
    appendText(out, "\n---------------");
  }
  walkPrefixTree([&out](int level, const PrefixNode& n) {
    // The dump counts entries from 1, whereas first_ and the record count from 0: first_ = 0
    // prints as 000001.
    const long from = static_cast<long>(n.first_) + 1;
    const long num = static_cast<long>(n.count_);
    const long childs = static_cast<long>(n.childCount_);
    const uint8_t* c = n.chars_;
    switch (level) {
      case 0:
        appendText(out, "\n\t%c from=%06ld num=%06ld childs=%06ld", c[0], from, num, childs);
        break;
      case 1:
        appendText(out, "\n\t\t%c%c from=%06ld num=%06ld childs=%06ld", c[0], c[1], from, num,
                   childs);
        break;
      case 2:
        appendText(out, "\n\t\t\t%c%c%c from=%06ld num=%06ld childs=%06ld", c[0], c[1], c[2], from,
                   num, childs);
        break;
      default:
        appendText(out, "\n\t\t\t\t%c%c%c%c from=%06ld num=%06ld childs=000000", c[0], c[1], c[2],
                   c[3], from, num);
        break;
    }
  });
  std::string path;
  if (!workFile(kTableDump, path)) return false;
  if (g_memory.noWorkingFiles) return true;
  FILE* f = createWorkFile(path.c_str());
  if (f == nullptr) return true;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Saved before fclose, which may change errno.
  int error = errno;
  // fclose flushes what stdio still buffers, so a write error may show up only here even when
  // fwrite took every byte.
  if (std::fclose(f) != 0) {
    error = errno;
  } else if (written) {
    return true;
  }
  dropDump(path, error);
  return true;
}

// Relies on buildPrefixTree having returned true, since the node total and each count are narrowed
// to 16 bits here. The record and slot positions must also be in the nodes by now, as they are
// copied as they stand.
bool writePrefixTable() {
  const int32_t n = prefixNodeCount();
  std::vector<uint8_t>& record = g_build.prefixRecord_;
  namespace f = db::prefix_node;
  // Sized exactly for the tree: 3 nodes take 2 + 3 * 16 = 50 bytes, the last entry starting at
  // offset 34.
  record.assign(db::prefix_table::nodeAt(static_cast<size_t>(n)), 0);
  putBE16(record.data() + db::prefix_table::kNodeCount, static_cast<uint16_t>(n));
  uint8_t* p = record.data() + db::prefix_table::kNodes;
  // p is captured by reference and moves on one entry per visit, so the order of the walk is the
  // order of the entries in the record.
  walkPrefixTree([&p](int, const PrefixNode& node) {
    for (int i = 0; i < db::kPrefixLevels; ++i) p[f::kCharacters + i] = node.chars_[i];
    putBE16(p + f::kCount, static_cast<uint16_t>(node.count_));
    putBE16(p + f::kWordRecord, node.wordRecord_);
    putBE16(p + f::kDefinitionRecord, node.definitionRecord_);
    p[f::kWordSlot] = node.wordSlot_;
    p[f::kDefinitionSlot] = node.definitionSlot_;
    putBE32(p + f::kFirstEntry, static_cast<uint32_t>(node.first_));
    p += db::kPrefixEntrySize;
  });
  return keepRecord(kPrefixRecordFile, record.data(), record.size(), record);
}

}  // namespace qv
