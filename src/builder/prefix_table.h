// The prefix tree over the folded headwords, its dump and its record.
#pragma once

#include <cstdint>

#include "engine/build_state.h"

namespace qv {

// Builds the four node tables from the headword store, reports the text
// "itemsCount = %d\n" (compiler only) and writes _tableDebug.txt. Returns
// false after a fatal report: the tree needs more nodes than its record can
// hold, a node holds more entries than its 16-bit count, or _tableDebug.txt
// could not be written in full.
[[nodiscard]] bool buildPrefixTree();

// Writes _tableDebug.txt from the node tables (positions not filled yet); a
// dump that cannot be created is left out. False after the fatal report of
// a dump that could not be written in full.
[[nodiscard]] bool writeTableDump();

// Total nodes of the four levels.
int32_t prefixNodeCount();

// Builds the prefix table record from the node tables into the build state
// and writes it to rec_tab.bin. Returns false after a fatal report.
//
//   +0  2       n, the number of nodes (big-endian)
//   +2  16 * n  one entry per node, depth-first:
//               +0 4 characters 1..4, +4 2 count, +6 2 word record,
//               +8 2 definition record, +10 1 word slot,
//               +11 1 definition slot, +12 4 first entry index
[[nodiscard]] bool writePrefixTable();

// Calls visit(level, node) for every node in depth-first order: each
// level-1 node, then its children, each followed at once by its own.
template <typename Visit>
void walkPrefixTree(Visit visit) {
  // The children of a level's parents lie in the next table in the order of
  // their parents, so one cursor per level walks every table from its start.
  int32_t next[4] = {0, 0, 0, 0};
  auto descend = [&](auto& self, int level, const PrefixNode& node) -> void {
    visit(level, node);
    if (level == 3) return;
    for (uint16_t c = 0; c < node.childCount_ && next[level + 1] < g_build.nodeCount_[level + 1];
         ++c)
      self(self, level + 1, g_build.nodes_[level + 1][next[level + 1]++]);
  };
  for (int32_t i = 0; i < g_build.nodeCount_[0]; ++i) descend(descend, 0, g_build.nodes_[0][i]);
}

}  // namespace qv
