// Chunk file: the compressed stream of one chunk, a run of whole store
// records of at most 8191 bytes.
//
// Data record rec_words_RRRRRR.bin / rec_trans_RRRRRR.bin, big-endian:
//
//   +0    2  number of chunks, 1..10 (0 in an empty last record)
//   +2    4  entry index of the record's first entry
//   +6    4  number of entries in the record
//   +10   10 * 10  chunk descriptors, slot k at 10 + 10k (unused slots zero):
//         +0 2 offset of the stream from the record's start (even)
//         +2 2 padded size (the stream's length rounded up to even)
//         +4 4 entry index of the chunk's first entry
//         +8 2 number of entries in the chunk
//   +110  the streams back to back, an odd one followed by one 0 byte
//
// Chunk index record rec_indW.bin / rec_indT.bin: the 110-byte record header
// of every data record of its kind, in record order.
#include "builder/chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "base/files.h"
#include "builder/chunk_pool.h"
#include "builder/entry_store.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/jobs.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/compressor.h"
#include "format/db_format.h"

namespace qv {

namespace {

// Chunk data a record buffer holds after its header.
constexpr size_t kRecordBufferData = 65493;
constexpr size_t kChunkIndexCapacity = 1200;

bool isWords(ChunkKind kind) { return kind == ChunkKind::Word; }

const char* kindLabel(bool words) { return words ? "word" : "definition"; }

const Store& storeOf(bool words) { return words ? g_build.headwords_ : g_build.definitions_; }

// Whole records from p while they fit one chunk; at least one record.
size_t takeChunk(const uint8_t* p, int32_t remaining, bool words, int32_t* count) {
  size_t size = 0;
  int32_t n = 0;
  while (n < remaining) {
    const size_t length = words ? p[size] : static_cast<size_t>(definitionRecordLength(p + size));
    if (size + length > db::kMaxChunkSize) break;
    size += length;
    ++n;
  }
  *count = n;
  return size;
}

std::string tooManyRecords(bool words, long needed) {
  char text[kReportWidth];
  std::snprintf(text, sizeof text,
                "the %s chunks need %ld data records, more than the %zu a chunk index record can "
                "list (about 48 MB of text of one kind); split the word list\n",
                kindLabel(words), needed, db::kMaxDataRecordsPerKind);
  return text;
}

// Gives the chunk's record and slot to every node whose first entry lies in
// [first, end). The node tables are in entry order, so each level keeps a
// cursor and every node is visited once per packing.
class PositionFiller {
 public:
  explicit PositionFiller(bool words) : words_(words) {}

  void fill(int32_t first, int32_t end, uint16_t record, uint8_t slot) {
    for (int level = 0; level < db::kPrefixLevels; ++level) {
      PrefixNode* nodes = g_build.nodes_[level];
      const int32_t count = g_build.nodeCount_[level];
      int32_t& i = cursor_[level];
      while (i < count && nodes[i].first_ < end) {
        if (nodes[i].first_ >= first) {
          if (words_) {
            nodes[i].wordRecord_ = record;
            nodes[i].wordSlot_ = slot;
          } else {
            nodes[i].definitionRecord_ = record;
            nodes[i].definitionSlot_ = slot;
          }
        }
        ++i;
      }
    }
  }

 private:
  bool words_;
  int32_t cursor_[4] = {0, 0, 0, 0};
};

// Adds a chunk to a record header (in the record buffer or the chunk index
// table); used is the chunk data before it.
void addChunk(uint8_t* header, size_t used, size_t size, long first, long count) {
  namespace r = db::data_record;
  namespace c = db::chunk_descriptor;
  const uint16_t k = getBE16(header + r::kChunkCount);
  if (k == 0) putBE32(header + r::kFirstEntry, static_cast<uint32_t>(first));
  putBE32(header + r::kEntryCount, getBE32(header + r::kEntryCount) + static_cast<uint32_t>(count));
  uint8_t* d = header + r::descriptorAt(k);
  putBE16(d + c::kOffset, static_cast<uint16_t>(db::kRecordHeaderSize + used));
  putBE16(d + c::kSize, static_cast<uint16_t>(size));
  putBE32(d + c::kFirstEntry, static_cast<uint32_t>(first));
  putBE16(d + c::kEntryCount, static_cast<uint16_t>(count));
  putBE16(header + r::kChunkCount, static_cast<uint16_t>(k + 1));
}

// Cutting depends on nothing but the record lengths, so every chunk is known
// before any is compressed.
std::vector<ChunkPlan> planChunks(ChunkKind kind) {
  const bool words = isWords(kind);
  std::vector<ChunkPlan> chunks;
  const auto& sources = g_build.definitionSources_;
  if (!words && !sources.empty()) {
    // The records the lines make, by their lengths.
    ChunkPlanner planner(chunks, db::kMaxChunkSize);
    for (const DefinitionSource& s : sources)
      planner.add(s.length <= kShortDefinitionLength ? s.length + 1u : s.length + 3u);
    planner.finish();
    return chunks;
  }
  const uint8_t* store = storeOf(words).data();
  size_t offset = 0;
  for (int32_t first = 0; first < g_build.entryCount_;) {
    int32_t count = 0;
    const size_t size = takeChunk(store + offset, g_build.entryCount_ - first, words, &count);
    chunks.push_back({offset, size, first, count});
    offset += size;
    first += count;
  }
  return chunks;
}

// The chunks of a kind, cut once for each load and kept in the build state.
const std::vector<ChunkPlan>& chunkPlan(ChunkKind kind) {
  const int k = isWords(kind) ? 0 : 1;
  BuildState& b = g_build;
  if (b.plannedEntries_[k] != b.entryCount_) {
    b.chunkPlans_[k] = planChunks(kind);
    b.plannedEntries_[k] = b.entryCount_;
  }
  return b.chunkPlans_[k];
}

// Packs the streams of one kind in entry order, ten to a data record, into
// the build state's records; in debug mode it writes each chunk file as its
// stream comes, and the data record files and the chunk index record file
// at the end, in the order a build has always made them. While the threads
// compress, add reports nothing: its failure's text is left for the caller,
// which first stops them.
class RecordPacker {
 public:
  RecordPacker(ChunkKind kind, size_t chunks)
      : kind_(kind),
        words_(isWords(kind)),
        positions_(words_),
        buffer_(db::kRecordHeaderSize + kRecordBufferData, 0),
        index_(kChunkIndexCapacity * db::kRecordHeaderSize, 0) {
    const int k = words_ ? 0 : 1;
    records_ = &g_build.dataRecords_[k];
    sizes_ = &g_build.dataRecordSizes_[k];
    records_->clear();
    sizes_->clear();
    // About what a text chunk compresses to, so the records rarely move.
    records_->reserve(chunks * 4500 + db::kRecordHeaderSize);
  }

  const std::string& failure() const { return failure_; }

  // False when the chunk file (debug mode) could not be written; a chunk
  // that does not fit the format is reported by finish, at the step where
  // it has always been reported.
  bool add(const ChunkPlan& chunk, const std::vector<uint8_t>& stream) {
    if (g_settings.debug &&
        !writeWorkingFile(chunkFileName(kind_, chunk.first, chunk.count).c_str(), stream.data(),
                          stream.size(), &failure_))
      return false;
    if (!packingFailure_.empty()) return true;
    const long first = chunk.first;
    const long n = chunk.count;
    const size_t length = stream.size();
    const size_t size = length + (length & 1);
    uint8_t* header = buffer_.data();
    const uint16_t slot = getBE16(header + db::data_record::kChunkCount);
    if (db::kRecordHeaderSize + used_ + size > db::kMaxRecordSize) {
      const long recordFirst =
          slot == 0 ? first : static_cast<long>(getBE32(header + db::data_record::kFirstEntry));
      char text[kReportWidth];
      std::snprintf(text, sizeof text,
                    "the %s data record %ld would be %zu bytes with its chunk %u (entries %ld to "
                    "%ld), more than the %zu bytes a record can hold: that text compresses too "
                    "poorly; shorten or split those entries\n",
                    kindLabel(words_), record_, db::kRecordHeaderSize + used_ + size, slot + 1u,
                    recordFirst + 1, first + n, db::kMaxRecordSize);
      packingFailure_ = text;
      return true;
    }
    addChunk(header, used_, size, first, n);
    addChunk(index_.data() + db::kRecordHeaderSize * static_cast<size_t>(record_), used_, size,
             first, n);
    std::memcpy(buffer_.data() + db::kRecordHeaderSize + used_, stream.data(), length);
    positions_.fill(chunk.first, chunk.first + chunk.count, static_cast<uint16_t>(record_),
                    static_cast<uint8_t>(slot));
    used_ += size;
    if (slot + 1u == db::kChunksPerRecord) {
      closeRecord();
      if (record_ >= static_cast<long>(db::kMaxDataRecordsPerKind)) {
        packingFailure_ = tooManyRecords(words_, record_ + 1);
      }
    }
    return true;
  }

  // The open record, also when it holds no chunk, and the chunk index
  // record; in debug mode the data record files, then the chunk index record
  // file. False after a fatal report: a record that does not fit the format
  // (after the files of the records before it), or a file.
  bool finish(int32_t* records) {
    if (packingFailure_.empty()) closeRecord();
    if (g_settings.debug) {
      size_t at = 0;
      for (size_t r = 0; r < sizes_->size(); ++r) {
        if (!writeRecordFile(dataRecordName(kind_, static_cast<long>(r)).c_str(),
                             records_->data() + at, (*sizes_)[r]))
          return false;
        at += (*sizes_)[r];
      }
    }
    if (!packingFailure_.empty()) {
      reportFatal("%s", packingFailure_.c_str());
      return false;
    }
    const size_t count = static_cast<size_t>(record_);
    if (!keepRecord(words_ ? kWordIndexFile : kDefinitionIndexFile, index_.data(),
                    count * db::kRecordHeaderSize, g_build.chunkIndexRecords_[words_ ? 0 : 1]))
      return false;
    *records = static_cast<int32_t>(count);
    return true;
  }

 private:
  void closeRecord() {
    const size_t size = db::kRecordHeaderSize + used_;
    records_->insert(records_->end(), buffer_.begin(), buffer_.begin() + static_cast<long>(size));
    sizes_->push_back(static_cast<uint32_t>(size));
    ++record_;
    used_ = 0;
    std::fill(buffer_.begin(), buffer_.begin() + static_cast<long>(size), 0);
  }

  ChunkKind kind_;
  bool words_;
  PositionFiller positions_;
  std::vector<uint8_t> buffer_;  // the record being filled
  std::vector<uint8_t> index_;   // the record headers of the kind
  Store* records_;
  std::vector<uint32_t>* sizes_;
  long record_ = 0;
  size_t used_ = 0;
  std::string failure_;         // a file that could not be written
  std::string packingFailure_;  // the report of a chunk that does not fit
};

}  // namespace

int32_t countChunks(ChunkKind kind) { return static_cast<int32_t>(chunkPlan(kind).size()); }

bool checkChunkIndexLimits() {
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    // The record open when the chunks run out is always written.
    const long needed = countChunks(kind) / static_cast<long>(db::kChunksPerRecord) + 1;
    if (needed > static_cast<long>(db::kMaxDataRecordsPerKind)) {
      reportFatal("%s", tooManyRecords(isWords(kind), needed).c_str());
      return false;
    }
  }
  return true;
}

bool makeChunkRecords() {
  const std::vector<ChunkPlan>& wordPlan = chunkPlan(ChunkKind::Word);
  const std::vector<ChunkPlan>& definitionPlan = chunkPlan(ChunkKind::Definition);
  const size_t wordChunks = wordPlan.size();
  const size_t total = wordChunks + definitionPlan.size();
  const uint8_t* stores[2] = {g_build.headwords_.data(), g_build.definitions_.data()};
  auto chunkAt = [&](size_t i) -> const ChunkPlan& {
    return i < wordChunks ? wordPlan[i] : definitionPlan[i - wordChunks];
  };
  // The workers read the stores and the plans and write only their own
  // streams; nothing else of the build is touched until they are stopped.
  const unsigned jobs =
      g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
  const CompressionLevel level =
      g_settings.compression == 1 ? CompressionLevel::Best : CompressionLevel::Standard;
  // A loaded list's definition records are made, chunk by chunk, from its
  // lines (entry_store.h).
  const bool fromLines = !g_build.definitionSources_.empty();
  CompressionPool pool(
      total, jobs, [&](size_t i, ChunkCompressor& compressor, std::vector<uint8_t>& out) {
        const ChunkPlan& c = chunkAt(i);
        if (i < wordChunks || !fromLines) {
          compressor.compress(stores[i < wordChunks ? 0 : 1] + c.offset, c.size, out, level);
          return;
        }
        thread_local std::vector<uint8_t> records;
        records.resize(c.size);
        makeDefinitionRecords(c.first, c.count, records.data());
        compressor.compress(records.data(), c.size, out, level);
      });

  RecordPacker wordPacker(ChunkKind::Word, wordPlan.size());
  RecordPacker definitionPacker(ChunkKind::Definition, definitionPlan.size());
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < total; ++i) {
    const bool words = i < wordChunks;
    RecordPacker& packer = words ? wordPacker : definitionPacker;
    if (!pool.take(i, stream)) {
      pool.stop();
      reportFatal("not enough memory to compress the %s chunks\n",
                  kindLabel(pool.failedChunk() < wordChunks));
      return false;
    }
    if (!packer.add(chunkAt(i), stream)) {
      pool.stop();
      reportFatal("%s", packer.failure().c_str());
      return false;
    }
    if (i + 1 == wordChunks) reportProgress(Progress::WordChunksCut);
  }
  if (wordChunks == 0) reportProgress(Progress::WordChunksCut);
  pool.stop();
  // The definitions were read from the list until now.
  if (fromLines && !listUnchanged(g_build.list_)) return false;
  // Everything after the compression works from the records; the stores go
  // now so that they and the database being written are never held together.
  releaseStores();
  reportProgress(Progress::DefinitionChunksCut);
  if (!wordPacker.finish(&g_build.wordRecordCount_)) return false;
  reportProgress(Progress::WordRecordsPacked);
  if (!definitionPacker.finish(&g_build.definitionRecordCount_)) return false;
  reportProgress(Progress::DefinitionRecordsPacked);
  return true;
}

}  // namespace qv
