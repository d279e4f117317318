#include "engine/build_state.h"

#include <cstring>

#include "base/block_release.h"

namespace qv {

namespace {

// Static storage for the four levels (about 11 MB). Only the part a build
// uses is ever touched, so an idle table costs no memory.
PrefixNode g_level1[kLevelCapacity[0]];
PrefixNode g_level2[kLevelCapacity[1]];
PrefixNode g_level3[kLevelCapacity[2]];
PrefixNode g_level4[kLevelCapacity[3]];

template <typename T, typename A>
void release(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

}  // namespace

BuildState::BuildState() : nodes_{g_level1, g_level2, g_level3, g_level4} {}

void resetBuildState() {
  BuildState& b = g_build;
  b.headwords_.clear();
  b.headwordSize_ = 0;
  b.headwordStarts_.clear();
  b.definitions_.clear();
  b.definitionSize_ = 0;
  b.definitionSources_.clear();
  b.list_.release();
  b.entryCount_ = 0;
  for (int k = 0; k < 2; ++k) {
    b.chunkPlans_[k].clear();
    b.plannedEntries_[k] = -1;
  }
  b.recordDataSize_ = 0;
  b.aboutFound_ = 0;
  b.abbrFound_ = 0;
  b.wordFontFound_ = 0;
  b.definitionFontFound_ = 0;
  b.keyboardFound_ = 0;
  b.wordRecordCount_ = 0;
  b.definitionRecordCount_ = 0;
}

void freeBuildState() {
  BuildState& b = g_build;
  release(b.headwords_);
  release(b.headwordStarts_);
  release(b.definitions_);
  release(b.definitionSources_);
  b.list_.release();
  release(b.prefixRecord_);
  release(b.headerRecord_);
  for (int k = 0; k < 2; ++k) {
    release(b.chunkIndexRecords_[k]);
    release(b.dataRecords_[k]);
    release(b.dataRecordSizes_[k]);
    release(b.chunkPlans_[k]);
    b.plannedEntries_[k] = -1;
  }
  for (auto& record : b.optionalRecords_) release(record);
  release(b.databaseHeader_);
  // The blocks the build's steps kept for each other go back to the system.
  releaseKeptBlocks();
}

size_t heldBuildBytes() {
  const BuildState& b = g_build;
  size_t n = b.headwords_.capacity() + b.headwordStarts_.capacity() * sizeof(uint32_t) +
             b.definitions_.capacity() +
             b.definitionSources_.capacity() * sizeof(DefinitionSource) +
             b.prefixRecord_.capacity() + b.headerRecord_.capacity() + b.databaseHeader_.capacity();
  for (int k = 0; k < 2; ++k)
    n += b.chunkIndexRecords_[k].capacity() + b.dataRecords_[k].capacity() +
         b.dataRecordSizes_[k].capacity() * sizeof(uint32_t) +
         b.chunkPlans_[k].capacity() * sizeof(ChunkPlan);
  for (const auto& record : b.optionalRecords_) n += record.capacity();
  return n;
}

void releaseStores() {
  release(g_build.headwords_);
  release(g_build.headwordStarts_);
  release(g_build.definitions_);
  release(g_build.definitionSources_);
  g_build.list_.release();
}

void clearPrefixLevel(int level) {
  // Nodes past the count were never written since the table was last
  // cleared, so clearing the used part clears the whole table.
  std::memset(static_cast<void*>(g_build.nodes_[level]), 0,
              sizeof(PrefixNode) * static_cast<size_t>(g_build.nodeCount_[level]));
  g_build.nodeCount_[level] = 0;
}

}  // namespace qv
