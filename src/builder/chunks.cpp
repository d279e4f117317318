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

#include <sys/stat.h>  // fstat
#include <unistd.h>    // ftruncate

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "base/files.h"
#include "builder/entry_store.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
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

const std::vector<uint8_t>& storeOf(bool words) {
  return words ? g_build.headwords_ : g_build.definitions_;
}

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

void reportTooManyRecords(bool words, long needed) {
  reportFatal(
      "the %s chunks need %ld data records, more than the %zu a chunk index record can "
      "list (about 48 MB of text of one kind); split the word list\n",
      kindLabel(words), needed, db::kMaxDataRecordsPerKind);
}

bool cutChunks(ChunkKind kind) {
  const bool words = isWords(kind);
  std::string input;
  std::string output;
  if (!workFile(kChunkInput, input) || !workFile(kChunkOutput, output)) return false;
  // 1.bin is made once and rewritten for every chunk: a new file per chunk
  // would cost a file creation and deletion each, which dominates the cut
  // on a real file system. It is read back through the same stream, and 2.bin
  // is written through the stream that created it, so that neither name is
  // opened again after a link could have been put in its place.
  FILE* in = createWorkFile(input.c_str(), WorkFileMode::WriteAndRead);
  if (in == nullptr) {
    reportFatal("could not create %s file\n", input.c_str());
    return false;
  }
  bool ok = true;
  const uint8_t* p = storeOf(words).data();
  const int32_t entries = g_build.entryCount_;
  for (int32_t first = 0; first < entries;) {
    int32_t count = 0;
    const size_t size = takeChunk(p, entries - first, words, &count);
    // Cut to the new size after writing rather than to zero before: a file
    // emptied and rewritten is flushed to disk at once on some file systems.
    std::rewind(in);
    if (std::fwrite(p, 1, size, in) != size || std::fflush(in) != 0 ||
        ::ftruncate(::fileno(in), static_cast<off_t>(size)) != 0) {
      reportFatal("could not write %s file\n", input.c_str());
      ok = false;
      break;
    }
    std::rewind(in);
    FILE* target = createWorkFile(output.c_str());
    if (target == nullptr) {
      reportFatal("could not create %s file\n", output.c_str());
      ok = false;
      break;
    }
    const bool compressed = compressStream(in, target) >= 0;
    const bool read = std::ferror(in) == 0;
    const bool closed = std::fclose(target) == 0;
    if (!read) {
      reportFatal("could not read %s file\n", input.c_str());
      ok = false;
      break;
    }
    if (!compressed || !closed) {
      reportFatal("could not compress %s file into %s\n", input.c_str(), output.c_str());
      ok = false;
      break;
    }
    std::string chunk;
    const bool named = workFile(chunkFileName(kind, first, count).c_str(), chunk);
    noteChunkFile(kind, count);
    if (!named || std::rename(output.c_str(), chunk.c_str()) != 0) {
      if (named) reportFatal("could not rename %s file to %s\n", output.c_str(), chunk.c_str());
      ok = false;
      break;
    }
    first += count;
    p += size;
  }
  std::fclose(in);
  std::remove(input.c_str());
  return ok;
}

// The kind's chunk files in the working folder, by first entry index and
// name: one listing per packing, walked with a cursor, so that finding the
// next chunk does not grow with the number of files.
class ChunkFinder {
 public:
  explicit ChunkFinder(ChunkKind kind) {
    for (std::string& name : listWorkFolder()) {
      long first = 0;
      long count = 0;
      if (parseChunkFileName(name, kind, &first, &count))
        files_.emplace_back(first, std::move(name));
    }
    std::sort(files_.begin(), files_.end());
  }

  // The first name, in ascending order, of a chunk file starting at first;
  // nullptr when there is none. first grows from call to call.
  const std::string* take(long first) {
    while (cursor_ < files_.size() && files_[cursor_].first < first) ++cursor_;
    if (cursor_ < files_.size() && files_[cursor_].first == first) return &files_[cursor_++].second;
    return nullptr;
  }

 private:
  std::vector<std::pair<long, std::string>> files_;
  size_t cursor_ = 0;
};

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

}  // namespace

int32_t countChunks(ChunkKind kind) {
  const bool words = isWords(kind);
  const uint8_t* p = storeOf(words).data();
  int32_t chunks = 0;
  for (int32_t first = 0; first < g_build.entryCount_; ++chunks) {
    int32_t count = 0;
    p += takeChunk(p, g_build.entryCount_ - first, words, &count);
    first += count;
  }
  return chunks;
}

bool checkChunkIndexLimits() {
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    // The record open when the chunks run out is always written.
    const long needed = countChunks(kind) / static_cast<long>(db::kChunksPerRecord) + 1;
    if (needed > static_cast<long>(db::kMaxDataRecordsPerKind)) {
      reportTooManyRecords(isWords(kind), needed);
      return false;
    }
  }
  return true;
}

bool cutWordChunks() { return cutChunks(ChunkKind::Word); }

bool cutDefinitionChunks() { return cutChunks(ChunkKind::Definition); }

bool packDataRecords(ChunkKind kind, int32_t* records) {
  const bool words = isWords(kind);
  std::vector<uint8_t>& buffer = g_build.recordBuffer_;
  std::vector<uint8_t>& index = g_build.chunkIndex_;
  buffer.assign(db::kRecordHeaderSize + kRecordBufferData, 0);
  index.assign(kChunkIndexCapacity * db::kRecordHeaderSize, 0);

  ChunkFinder finder(kind);
  PositionFiller positions(words);
  long record = 0;
  long first = 0;
  size_t used = 0;
  for (;;) {
    const std::string* name = finder.take(first);
    if (name == nullptr) break;
    long chunkFirst = 0;
    long n = 0;
    parseChunkFileName(*name, kind, &chunkFirst, &n);
    if (n == 0) break;
    std::string path;
    if (!workFile(name->c_str(), path)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) break;
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) {
      std::fclose(f);
      break;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    const size_t size = length + (length & 1);
    uint8_t* header = buffer.data();
    const uint16_t slot = getBE16(header + db::data_record::kChunkCount);
    if (db::kRecordHeaderSize + used + size > db::kMaxRecordSize) {
      std::fclose(f);
      const long recordFirst =
          slot == 0 ? first : static_cast<long>(getBE32(header + db::data_record::kFirstEntry));
      reportFatal(
          "the %s data record %ld would be %zu bytes with its chunk %u (entries %ld to "
          "%ld), more than the %zu bytes a record can hold: that text compresses too "
          "poorly; shorten or split those entries\n",
          kindLabel(words), record, db::kRecordHeaderSize + used + size, slot + 1u, recordFirst + 1,
          first + n, db::kMaxRecordSize);
      return false;
    }
    addChunk(header, used, size, first, n);
    addChunk(index.data() + db::kRecordHeaderSize * static_cast<size_t>(record), used, size, first,
             n);
    const bool read =
        std::fread(buffer.data() + db::kRecordHeaderSize + used, 1, length, f) == length;
    std::fclose(f);
    if (!read) {
      reportFatal("could not read %s file\n", path.c_str());
      return false;
    }
    positions.fill(static_cast<int32_t>(first), static_cast<int32_t>(first + n),
                   static_cast<uint16_t>(record), static_cast<uint8_t>(slot));
    first += n;
    used += size;
    if (!g_settings.debug) std::remove(path.c_str());
    if (slot + 1u == db::kChunksPerRecord) {
      noteDataRecord(kind, record);
      if (!writeRecordFile(dataRecordName(kind, record).c_str(), buffer.data(),
                           db::kRecordHeaderSize + used))
        return false;
      ++record;
      used = 0;
      std::fill(buffer.begin(), buffer.end(), 0);
      if (record >= static_cast<long>(db::kMaxDataRecordsPerKind)) {
        reportTooManyRecords(words, record + 1);
        return false;
      }
    }
  }
  if (first != g_build.entryCount_) {
    reportFatal(
        "the %s chunk file of entry %ld is missing from the working folder: only %ld of "
        "%d entries could be packed\n",
        kindLabel(words), first, first, g_build.entryCount_);
    return false;
  }
  noteDataRecord(kind, record);
  if (!writeRecordFile(dataRecordName(kind, record).c_str(), buffer.data(),
                       db::kRecordHeaderSize + used))
    return false;
  const size_t count = static_cast<size_t>(record) + 1;
  if (!writeRecordFile(words ? kWordIndexFile : kDefinitionIndexFile, index.data(),
                       count * db::kRecordHeaderSize))
    return false;
  *records = static_cast<int32_t>(count);
  return true;
}

bool packWordRecords() { return packDataRecords(ChunkKind::Word, &g_build.wordRecordCount_); }

bool packDefinitionRecords() {
  return packDataRecords(ChunkKind::Definition, &g_build.definitionRecordCount_);
}

}  // namespace qv
