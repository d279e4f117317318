// The build state of buildDictionary: the one process-wide object that the
// builder's steps share. One build runs at a time; resetBuildState starts a
// build and freeBuildState ends it (also after a fatal report).
//
// Who writes and who reads each field is noted beside it. The steps are the
// loader (entry_store), the prefix tree (prefix_table), the chunk cutter and
// packer (chunks), the optional and header records (header_record) and the
// database writer (database_writer), run in that order by buildDictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/large_blocks.h"
#include "engine/working_list.h"

namespace qv {

// One node of the prefix tree.
struct PrefixNode {
  uint8_t chars_[4];  // folded prefix characters; 0 past the node's level
  uint32_t count_;    // entries under the node (the record holds 16 bits; checked)
  int32_t first_;     // entry index of the node's first entry
  uint16_t childCount_;
  uint16_t wordRecord_;        // word data record of the chunk holding entry first_
  uint16_t definitionRecord_;  // definition data record of that entry
  uint8_t wordSlot_;           // slot of that chunk in its record, 0..9
  uint8_t definitionSlot_;
};

inline constexpr size_t kLevelCapacity[4] = {24000, 24000, 500000, 24000};

// Where a loaded entry's definition record comes from: the definition
// bytes of its line, the line-break escapes applied, after the record's
// length prefix (see entry_store.cpp).
struct DefinitionSource {
  const char* line;
  uint16_t lineLength;  // of the trimmed line, as the escapes read it
  uint16_t start;       // of the definition in the line
  uint16_t length;      // of the definition
};

// One chunk: a run of whole records of a store.
struct ChunkPlan {
  size_t offset;  // in the store
  size_t size;
  int32_t first;  // entry index of its first entry
  int32_t count;
};

// Cuts the records, given one by one in store order, into chunks of whole
// records of at most `limit` bytes each.
class ChunkPlanner {
 public:
  ChunkPlanner(std::vector<ChunkPlan>& plans, size_t limit) : m_plans(plans), m_limit(limit) {}
  void add(size_t length) {
    if (m_open.count > 0 && m_open.size + length > m_limit) {
      m_plans.push_back(m_open);
      m_open = {m_open.offset + m_open.size, 0, m_open.first + m_open.count, 0};
    }
    m_open.size += length;
    ++m_open.count;
  }
  void finish() {
    if (m_open.count > 0) m_plans.push_back(m_open);
    m_open = {m_open.offset + m_open.size, 0, m_open.first + m_open.count, 0};
  }

 private:
  std::vector<ChunkPlan>& m_plans;
  size_t m_limit;
  ChunkPlan m_open{0, 0, 0, 0};
};

// The text stores: as large as the list, filled once, read all over by the
// chunk threads; held as large blocks.
using Store = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;

struct BuildState {
  BuildState();  // attaches the static prefix node tables

  // Headword store: records of a length byte L (counting itself) and L - 1
  // bytes; after loading one closing 0 byte follows the used part.
  // Written by addEntry; read by the prefix tree, the chunk plans and
  // makeChunkRecords. The stores and the starts are freed (releaseStores)
  // once both kinds of chunks are compressed.
  Store headwords_;
  int32_t headwordSize_ = 0;
  // Start of every headword record, so that seekHeadword is direct.
  // Written by addEntry; read by seekHeadword.
  std::vector<uint32_t, LargeBlockAllocator<uint32_t>> headwordStarts_;

  // Definition store: records of a byte R (1..255) and R - 1 text bytes, or
  // a byte 0, R as 16-bit big-endian and R - 3 text bytes; closing 0 byte.
  // Written by addEntry; read by the chunk plans and makeChunkRecords.
  Store definitions_;
  int32_t definitionSize_ = 0;
  // A list's loader leaves the definitions in the list's lines, which it
  // keeps here, rather than copying them into the store: each chunk's
  // records are made from them as the chunk is compressed. Then the store
  // is empty but for its closing byte, and definitionSize_ is the size the
  // store would have. Written by the loader; read by makeChunkRecords;
  // freed with the stores.
  std::vector<DefinitionSource, LargeBlockAllocator<DefinitionSource>> definitionSources_;
  WorkingList list_;

  // Written by addEntry; read by every later step and the header record.
  int32_t entryCount_ = 0;

  // The chunks of each kind (0 headwords, 1 definitions) as cut from the
  // stores, kept by countChunks for makeChunkRecords so the stores are
  // walked once; valid while the entry count is plannedEntries_[kind].
  std::vector<ChunkPlan> chunkPlans_[2];
  int32_t plannedEntries_[2] = {-1, -1};

  // Largest headword record length seen since the engine state was reset
  // (resetBuildState keeps it), so "MAX WORD" reports only new records.
  // Written and read by addEntry.
  int32_t longestHeadword_ = 0;

  // Optional records found. Written by copyOptionalRecord; read by
  // writeHeaderRecord.
  int32_t aboutFound_ = 0;
  int32_t abbrFound_ = 0;
  int32_t wordFontFound_ = 0;
  int32_t definitionFontFound_ = 0;
  int32_t keyboardFound_ = 0;

  // Prefix node tables, one per level, in entry order; the storage is
  // static. Written by buildPrefixTree (all fields but the positions) and by
  // packDataRecords (the positions); read by writePrefixTable and the dump.
  PrefixNode* nodes_[4];
  int32_t nodeCount_[4] = {};

  // The records of the database, held until it is written; in debug mode
  // each is in its record file too. prefixRecord_ is written by
  // writePrefixTable, headerRecord_ by writeHeaderRecord, the chunk index
  // records and the data records by makeChunkRecords, the optional records
  // by copyOptionalRecord; all are read by writeDatabase.
  std::vector<uint8_t> prefixRecord_;
  std::vector<uint8_t> headerRecord_;
  // Indexed by kind: 0 words, 1 definitions.
  std::vector<uint8_t> chunkIndexRecords_[2];
  // The kind's data records back to back: as large as the list's share
  // compressed, so a large block.
  Store dataRecords_[2];
  std::vector<uint32_t> dataRecordSizes_[2];  // their sizes, in record order
  // About, abbreviations, word font, definition font, keyboard.
  std::vector<uint8_t> optionalRecords_[5];

  // Data records of each kind (W and T). Written by makeChunkRecords; read
  // by writeHeaderRecord and the writer.
  int32_t wordRecordCount_ = 0;
  int32_t definitionRecordCount_ = 0;

  // Database assembly. Written and read by the database writer.
  std::vector<uint8_t> databaseHeader_;
  uint32_t recordDataSize_ = 0;
};

// The session's build state (engine/state.h).
extern BuildState& g_build;

// Starts a build: empties both stores, the entry count, the record data size
// and the five optional-record flags. The longest headword keeps its value
// (resetEngineState clears it).
void resetBuildState();

// Ends a build: frees every buffer the build allocated. The prefix node
// tables keep their contents until the next build clears them.
void freeBuildState();

// Bytes the build's buffers hold (their capacities): 0 once it has ended.
size_t heldBuildBytes();

// Frees the two stores and the headword starts once the chunks are cut;
// the entry count stays.
void releaseStores();

// Clears the nodes of one level (0-based) that the previous build used, so
// that the whole table reads zero, and sets its node count to 0.
void clearPrefixLevel(int level);

}  // namespace qv
