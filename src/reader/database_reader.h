// The database reader: parses a dictionary database as the viewer does and
// lists every inconsistency it meets.
//
// It is written from the format alone and shares no code with the builder,
// so a round trip through it checks the builder rather than repeating it.
// Every read is bounds-checked against the bytes in hand: whatever the file
// holds, the reader never reads past a buffer and never throws.
//
// What it checks: the container (header, type, creator, record list, offsets
// inside the file and in order, 16-bit record sizes); the header record
// (constants, record numbering, reserved fields, flags, CRC-32); the prefix
// table (size, depth-first structure with nested, contiguous ranges whose
// counts add up, and each node's word and definition positions); the two
// chunk index records against the record headers of their data records; every
// data record (chunk counts, descriptors, offsets, padding, contiguous entry
// ranges); and every chunk, decoded to exactly its entries with its whole
// stream. Checks that need the source language (the folded characters of the
// nodes, reachability by lookup) are not the reader's: see database_lookup.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/printable.h"  // printableBytes, for the fault texts of callers
#include "format/db_format.h"

namespace qv {

// One inconsistency. record is the record number, or kFileLevel for the
// database header and the record list, whose offsets count from the start of
// the file; otherwise offset counts from the start of the record.
// What a fault is about, for a caller that acts on it rather than shows it.
enum class DbFaultKind {
  Unreadable,       // the file cannot be opened or read, or is no regular file
  TooShort,         // shorter than the database header
  ForeignType,      // the type is not the dictionary type
  ForeignCreator,   // the creator is not the dictionary creator
  Container,        // name, record list, record offsets and sizes
  HeaderRecord,     // the header record's own fields, CRC and entry count
  RecordNumbering,  // record numbers in the header record against the records present
  ChunkIndex,       // a chunk index record
  DataRecord,       // a data record header or chunk descriptor
  PrefixTable,      // the prefix table record and its nodes
  Chunk,            // a chunk that does not decode into its entries
  Lookup,           // a headword the prefix table does not lead a lookup to
};

struct DbFault {
  static constexpr int kFileLevel = -1;
  int record = kFileLevel;
  size_t offset = 0;
  std::string what;
  std::string expected;
  std::string found;
  DbFaultKind kind = DbFaultKind::Container;

  // "record 4, offset 10: chunk count: expected 1 to 10, found 12", or
  // "file offset 76: ..." at file level.
  std::string text() const;
};

// The 78-byte database header.
struct DbContainer {
  std::string name;  // up to the first 0 byte of the 32-byte field
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationDate = 0;  // seconds since 1904 plus the 14396-second skew
  uint32_t modificationDate = 0;
  uint32_t backupDate = 0;
  uint32_t modificationNumber = 0;
  uint32_t appInfo = 0;
  uint32_t sortInfo = 0;
  std::string type;     // four bytes as they stand
  std::string creator;  // four bytes as they stand
  uint32_t uniqueIdSeed = 0;
  uint32_t nextRecordList = 0;
  uint16_t recordCount = 0;
};

// One entry of the record list. A record whose offset is unusable (inside
// the record list, past the end or out of order) is not valid and has size 0.
struct DbRecord {
  uint32_t offset = 0;
  uint8_t attributes = 0;
  uint32_t uniqueId = 0;  // 24 bits
  size_t size = 0;        // up to the next record's offset, or the end of the file
  bool valid = false;
};

// The header record (record 0), as stored.
struct DbHeaderRecord {
  bool present = false;  // false when record 0 is missing or shorter than 550 bytes
  uint32_t constant0 = 0;
  uint16_t constant4 = 0;
  uint16_t prefixTableRecord = 0;
  uint16_t wordIndexRecord = 0;
  uint16_t definitionIndexRecord = 0;
  uint16_t firstWordDataRecord = 0;
  uint16_t firstDefinitionDataRecord = 0;
  uint16_t aboutRecord = 0;
  uint16_t abbreviationsRecord = 0;
  uint16_t definitionFontRecord = 0;
  uint16_t wordFontRecord = 0;
  uint16_t keyboardRecord = 0;
  uint32_t entryCount = 0;
  uint32_t unicode = 0;
  uint32_t largeFont = 0;
  uint32_t storedCrc = 0;
  uint32_t computedCrc = 0;
  bool crcHolds() const { return present && storedCrc == computedCrc; }
};

// One prefix table entry, with the level and parent that its place in the
// depth-first order gives it.
struct DbPrefixNode {
  std::array<uint8_t, 4> characters{};
  uint16_t count = 0;
  uint16_t wordRecord = 0;  // counted from 0 within the word data records
  uint16_t definitionRecord = 0;
  uint8_t wordSlot = 0;
  uint8_t definitionSlot = 0;
  uint32_t first = 0;  // entry index of the first entry
  int level = 0;       // 1 to 4; 0 for a node the structure does not reach
  int parent = -1;     // index of the parent node, -1 at level 1
  int childCount = 0;
};

struct DbChunkDescriptor {
  uint16_t offset = 0;  // from the start of the data record
  uint16_t size = 0;    // padded to even
  uint32_t first = 0;
  uint16_t count = 0;
};

// The 110-byte record header of a data record (and an entry of a chunk index
// record).
struct DbRecordHeader {
  uint16_t chunkCount = 0;
  uint32_t first = 0;
  uint32_t entryCount = 0;
  std::array<DbChunkDescriptor, db::kChunksPerRecord> chunks{};
};

// Where one chunk lies and what it holds, as its data record's header says.
// Kept small: a lookup lists every chunk of the database.
struct DbChunk {
  uint32_t first = 0;
  uint16_t dataRecord = 0;  // counted from 0 within its kind
  uint16_t count = 0;
  uint16_t offset = 0;       // of its stream in the data record
  uint16_t storedSize = 0;   // padded size in the data record
  uint32_t decodedSize = 0;  // 0 until decoded
  uint8_t slot = 0;
  bool inRecord = false;  // the descriptor lies where it should, inside its record
  bool decoded = false;   // decoded soundly to exactly count entries
};

struct DbEntry {
  std::string headword;
  std::string definition;  // as stored: a line break is a space and a LF
  uint32_t index = 0;      // the entry index, when read from a database
};

class DatabaseReader {
 public:
  // Whether open and parse decode every chunk. Structure leaves the chunks
  // for decodeChunk, so a lookup decodes only what it needs. Lookup goes
  // further: the chunk descriptors come from the chunk index records, so no
  // data record is touched until a chunk of it is decoded (a data record's
  // own header is not compared with its index entry, nor each node's
  // position with the chunk that holds its first entry; verify does both).
  enum class Mode { Full, Structure, Lookup };

  // Reads and parses the file. Returns false when the file cannot be read;
  // faults() then holds one fault that says why. A file that can be read
  // returns true, however unsound: see faults().
  bool open(const std::string& path, Mode mode = Mode::Full);

  // Parses bytes in memory (copied).
  void parse(const uint8_t* data, size_t size, Mode mode = Mode::Full);
  // Parses an open file, keeping it: in Mode::Lookup only the header, the
  // tables and then the records of the chunks a lookup decodes are ever
  // read; the other modes read it whole first. False, with the fault that
  // says why, when it cannot be read (whole).
  bool parse(std::shared_ptr<const PieceFile> file, Mode mode = Mode::Full);
  // Parses bytes that the caller keeps alive (a database built in memory)
  // where they lie, without a copy; bytes() and record() point into them.
  void parse(std::shared_ptr<const std::vector<uint8_t>> bytes, Mode mode = Mode::Full);

  // Every inconsistency met, in the order met. Past kMaxFaults further
  // faults are only counted.
  static constexpr size_t kMaxFaults = 1000;
  const std::vector<DbFault>& faults() const { return faults_; }
  size_t faultCount() const { return faultCount_; }
  bool sound() const { return faultCount_ == 0; }

  // The entries in database order (Mode::Full). On an unsound database
  // this holds, in order, the entries whose headword and definition could
  // both be decoded; index says which entry each one is.
  const std::vector<DbEntry>& entries() const { return entries_; }
  // Every chunk decoded and both kinds hold the claimed entry count, so that
  // entries()[e] is entry e (Mode::Full).
  bool entriesComplete() const { return entriesComplete_; }

  // The memory the entries may take (Mode::Full): 64 MB and 8 bytes for each
  // byte of the file, which a database the compiler makes stays within. A
  // database whose entries would take more (a few KB can claim millions of
  // entries) is decoded only that far: entriesTooLarge, with no entries.
  static constexpr uint64_t kEntryMemoryBase = uint64_t{64} << 20;
  static constexpr uint64_t kEntryMemoryPerFileByte = 8;
  uint64_t entryMemoryBudget() const;
  bool entriesTooLarge() const { return entriesTooLarge_; }

  std::span<const uint8_t> bytes() const { return {bytes_.data, bytes_.size}; }
  const DbContainer& container() const { return container_; }
  const std::vector<DbRecord>& records() const { return records_; }
  // The bytes of record k; empty for a missing or invalid record.
  std::string_view record(size_t k) const;

  const DbHeaderRecord& header() const { return header_; }
  const std::vector<DbPrefixNode>& prefixNodes() const { return nodes_; }
  // The record headers in the chunk index records (records 2 and 3).
  const std::vector<DbRecordHeader>& index(ChunkKind kind) const {
    return kind == ChunkKind::Word ? wordIndex_ : definitionIndex_;
  }
  // The chunks of a kind in entry order, from the data records' headers.
  const std::vector<DbChunk>& chunks(ChunkKind kind) const {
    return kind == ChunkKind::Word ? wordChunks_ : definitionChunks_;
  }
  // Record number of data record r of a kind.
  size_t dataRecordNumber(ChunkKind kind, size_t r) const;

  // The optional records present, by their header field; empty when absent.
  std::string_view aboutRecord() const { return optionalRecord(header_.aboutRecord); }
  std::string_view abbreviationsRecord() const {
    return optionalRecord(header_.abbreviationsRecord);
  }
  std::string_view wordFontRecord() const { return optionalRecord(header_.wordFontRecord); }
  std::string_view definitionFontRecord() const {
    return optionalRecord(header_.definitionFontRecord);
  }
  std::string_view keyboardRecord() const { return optionalRecord(header_.keyboardRecord); }

  // The entry count the header record claims, or, without a usable header
  // record, the entries the word chunks claim.
  uint32_t entryCount() const { return entryCount_; }

  // Index of the chunk of a kind that holds entry e, or -1.
  long chunkOf(ChunkKind kind, uint32_t e) const;

  // Decodes one chunk and splits it into its texts (headwords, or
  // definitions as stored). Returns false, with error set, when the chunk
  // does not decode to exactly its entries with its whole stream. The texts
  // are appended; decodedSize, when given, receives the decoded byte count.
  bool decodeChunk(ChunkKind kind, size_t chunk, std::vector<std::string>& texts,
                   std::string* error, size_t* decodedSize = nullptr) const;

 private:
  void reset();
  void fault(DbFaultKind kind, int record, size_t offset, std::string what, std::string expected,
             std::string found);
  void parseContainer();
  void parseHeaderRecord();
  void parseIndexRecord(ChunkKind kind);
  // The data records of a kind, record by record: present and long enough,
  // the header as the chunk index record has it, the chunk count, the first
  // entry, each chunk descriptor, the unused descriptors, the size.
  void parseDataRecords(ChunkKind kind);
  struct DataRecordCheck;
  bool dataRecordPresent(DataRecordCheck& c, bool* stop);
  void checkHeaderAgainstIndex(const DataRecordCheck& c);
  size_t checkChunkCount(const DataRecordCheck& c, const DbRecordHeader& h);
  void checkRecordStart(const DataRecordCheck& c, const DbRecordHeader& h, size_t chunkCount,
                        uint64_t nextEntry);
  // The faults of a chunk descriptor that is not sound; chunk.inRecord is
  // cleared where it does not lie inside its record.
  __attribute__((cold, noinline)) void descriptorFaults(const DataRecordCheck& c,
                                                        const DbChunkDescriptor& d, size_t k,
                                                        size_t used, uint64_t nextEntry,
                                                        DbChunk& chunk);
  void checkUnusedDescriptors(const DataRecordCheck& c, size_t chunkCount);
  void checkHeaderNumbering();
  void parsePrefixTable();
  size_t parsePrefixLevel(int level, int parent, uint32_t first, uint64_t end, size_t next);
  void checkNodePositions();
  void decodeAll();
  std::string_view optionalRecord(uint16_t number) const;
  // The bytes of record k as they stand in the buffer, read or not.
  std::string_view recordBytes(size_t k) const;
  // Reads the bytes from offset on from a file opened for Mode::Lookup;
  // true when they are in hand (always, for bytes in memory).
  bool readPiece(size_t offset, size_t size) const;

  void parseBytes(Mode mode);

  // The bytes parsed: a copy of the reader's own, or a mapping it shares.
  // A copied reader points into its own copy.
  struct Bytes {
    std::vector<uint8_t> copy;
    std::shared_ptr<const PieceFile> file;
    std::shared_ptr<const std::vector<uint8_t>> shared;
    const uint8_t* data = nullptr;
    size_t size = 0;

    Bytes() = default;
    Bytes(const Bytes& other)
        : copy(other.copy), file(other.file), shared(other.shared), size(other.size) {
      data = file != nullptr || shared != nullptr ? other.data : copy.data();
    }
    Bytes& operator=(const Bytes& other) {
      if (this != &other) *this = Bytes(other);
      return *this;
    }
    Bytes(Bytes&&) noexcept = default;  // a moved vector keeps its buffer
    Bytes& operator=(Bytes&&) noexcept = default;
  };
  Bytes bytes_;
  std::vector<DbFault> faults_;
  size_t faultCount_ = 0;
  DbContainer container_;
  std::vector<DbRecord> records_;
  DbHeaderRecord header_;
  std::vector<DbPrefixNode> nodes_;
  std::vector<DbRecordHeader> wordIndex_;
  std::vector<DbRecordHeader> definitionIndex_;
  std::vector<DbChunk> wordChunks_;
  std::vector<DbChunk> definitionChunks_;
  std::vector<DbEntry> entries_;
  uint32_t entryCount_ = 0;
  bool entriesComplete_ = false;
  bool entriesTooLarge_ = false;
  Mode mode_ = Mode::Full;
};

// Splits decoded chunk bytes into records: headword records (length byte L
// counting itself) or definition records (short or long form). Returns false,
// with error set, when the bytes do not hold exactly count whole records.
bool splitChunk(ChunkKind kind, const uint8_t* data, size_t size, size_t count,
                std::vector<std::string>& texts, std::string* error);

}  // namespace qv
