#include "reader/database_reader.h"

#include <zlib.h>  // crc32

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/byte_order.h"
#include "base/files.h"
#include "base/printable.h"
#include "format/compressor.h"

namespace qv {

namespace {

std::string num(uint64_t v) { return std::to_string(v); }

std::string hexByte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

const char* kindName(ChunkKind kind) { return kind == ChunkKind::Word ? "word" : "definition"; }

DbRecordHeader readRecordHeader(const uint8_t* p) {
  DbRecordHeader h;
  h.chunkCount = getBE16(p);
  h.first = getBE32(p + 2);
  h.entryCount = getBE32(p + 6);
  for (size_t k = 0; k < db::kChunksPerRecord; ++k) {
    const uint8_t* d = p + 10 + db::kChunkDescriptorSize * k;
    h.chunks[k] = {getBE16(d), getBE16(d + 2), getBE32(d + 4), getBE16(d + 8)};
  }
  return h;
}

}  // namespace

std::string DbFault::text() const {
  std::string s = record == kFileLevel
                      ? "file offset " + num(offset)
                      : "record " + num(static_cast<uint64_t>(record)) + ", offset " + num(offset);
  s += ": " + what;
  if (!expected.empty() || !found.empty()) s += ": expected " + expected + ", found " + found;
  return s;
}

bool splitChunk(ChunkKind kind, const uint8_t* data, size_t size, size_t count,
                std::vector<std::string>& texts, std::string* error) {
  size_t p = 0;
  size_t taken = 0;
  while (p < size) {
    size_t length;
    size_t prefix;
    if (kind == ChunkKind::Word || data[p] != 0) {
      length = data[p];
      prefix = 1;
      if (length == 0) {
        if (error) *error = "decoded byte " + num(p) + ": headword record of length 0";
        return false;
      }
    } else {
      if (size - p < 3) {
        if (error) *error = "decoded byte " + num(p) + ": long definition record cut short";
        return false;
      }
      length = getBE16(data + p + 1);
      prefix = 3;
      if (length < 3) {
        if (error)
          *error = "decoded byte " + num(p) + ": long definition record of length " + num(length);
        return false;
      }
    }
    if (length > size - p) {
      if (error)
        *error = "decoded byte " + num(p) + ": record of " + num(length) + " bytes, only " +
                 num(size - p) + " left";
      return false;
    }
    if (taken == count) {
      if (error)
        *error = "decoded byte " + num(p) + ": more than " + num(count) + " records in the chunk";
      return false;
    }
    texts.emplace_back(reinterpret_cast<const char*>(data + p + prefix), length - prefix);
    ++taken;
    p += length;
  }
  if (taken != count) {
    if (error) *error = "holds " + num(taken) + " records, its descriptor says " + num(count);
    return false;
  }
  return true;
}

bool DatabaseReader::open(const std::string& path, Mode mode) {
  reset();
  std::string bytes;
  switch (readWholeFile(path.c_str(), bytes)) {
    case ReadResult::Done: break;
    case ReadResult::CannotOpen:
      fault(DbFault::kFileLevel, 0, "cannot open " + path + ": " + std::strerror(errno), "", "");
      return false;
    case ReadResult::NotARegularFile:
      fault(DbFault::kFileLevel, 0, "cannot read " + path + ": not a regular file", "", "");
      return false;
    case ReadResult::ReadError:
      fault(DbFault::kFileLevel, 0, "cannot read " + path + ": read error", "", "");
      return false;
  }
  parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mode);
  return true;
}

void DatabaseReader::parse(const uint8_t* data, size_t size, Mode mode) {
  reset();
  mode_ = mode;
  if (size > 0) bytes_.assign(data, data + size);
  parseContainer();
  parseHeaderRecord();
  parseIndexRecord(ChunkKind::Word);
  parseIndexRecord(ChunkKind::Definition);
  checkHeaderNumbering();
  parseDataRecords(ChunkKind::Word);
  parseDataRecords(ChunkKind::Definition);
  if (header_.present) {
    entryCount_ = header_.entryCount;
  } else {
    entryCount_ = wordChunks_.empty() ? 0 : wordChunks_.back().first + wordChunks_.back().count;
  }
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const auto& list = chunks(kind);
    uint64_t held = list.empty() ? 0 : uint64_t{list.back().first} + list.back().count;
    if (header_.present && held != entryCount_)
      fault(db::kHeaderRecord, db::kHeaderEntryCount,
            std::string("entry count against the ") + kindName(kind) + " chunks",
            num(held) + " (the entries the chunks hold)", num(entryCount_));
  }
  parsePrefixTable();
  checkNodePositions();
  if (mode_ == Mode::Full) decodeAll();
}

void DatabaseReader::reset() {
  bytes_.clear();
  faults_.clear();
  faultCount_ = 0;
  container_ = DbContainer();
  records_.clear();
  header_ = DbHeaderRecord();
  nodes_.clear();
  wordIndex_.clear();
  definitionIndex_.clear();
  wordChunks_.clear();
  definitionChunks_.clear();
  entries_.clear();
  entryCount_ = 0;
  entriesComplete_ = false;
}

void DatabaseReader::fault(int record, size_t offset, std::string what, std::string expected,
                           std::string found) {
  ++faultCount_;
  if (faults_.size() < kMaxFaults)
    faults_.push_back({record, offset, std::move(what), std::move(expected), std::move(found)});
}

std::string_view DatabaseReader::record(size_t k) const {
  if (k >= records_.size() || !records_[k].valid) return {};
  return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + records_[k].offset,
                          records_[k].size);
}

size_t DatabaseReader::dataRecordNumber(ChunkKind kind, size_t r) const {
  return db::kFirstWordDataRecord + (kind == ChunkKind::Word ? 0 : wordIndex_.size()) + r;
}

std::string_view DatabaseReader::optionalRecord(uint16_t number) const {
  if (number < db::kFirstWordDataRecord + wordIndex_.size() + definitionIndex_.size()) return {};
  return record(number);
}

void DatabaseReader::parseContainer() {
  const size_t size = bytes_.size();
  if (size < db::kDatabaseHeaderSize) {
    fault(DbFault::kFileLevel, 0, "database header", num(db::kDatabaseHeaderSize) + " bytes",
          num(size) + " bytes (the file is cut short)");
    return;
  }
  const uint8_t* h = bytes_.data();
  const uint8_t* nameEnd = std::find(h, h + db::kNameSize, 0);
  container_.name.assign(reinterpret_cast<const char*>(h), nameEnd - h);
  if (nameEnd == h + db::kNameSize)
    fault(DbFault::kFileLevel, 0, "name", "a closing 0 byte within 32 bytes", "none");
  container_.attributes = getBE16(h + 32);
  container_.version = getBE16(h + 34);
  container_.creationDate = getBE32(h + 36);
  container_.modificationDate = getBE32(h + 40);
  container_.backupDate = getBE32(h + 44);
  container_.modificationNumber = getBE32(h + 48);
  container_.appInfo = getBE32(h + 52);
  container_.sortInfo = getBE32(h + 56);
  container_.type.assign(reinterpret_cast<const char*>(h + 60), 4);
  container_.creator.assign(reinterpret_cast<const char*>(h + 64), 4);
  container_.uniqueIdSeed = getBE32(h + 68);
  container_.nextRecordList = getBE32(h + 72);
  container_.recordCount = getBE16(h + 76);
  if (container_.type != std::string_view(db::kType, 4))
    fault(DbFault::kFileLevel, 60, "type", "'DICT'", "'" + printableBytes(container_.type) + "'");
  if (container_.creator != std::string_view(db::kCreator, 4))
    fault(DbFault::kFileLevel, 64, "creator", "'Glsv'",
          "'" + printableBytes(container_.creator) + "'");

  const size_t n = container_.recordCount;
  const size_t dataStart = db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize;
  if (dataStart > size)
    fault(DbFault::kFileLevel, db::kDatabaseHeaderSize, "record list",
          num(dataStart - db::kDatabaseHeaderSize) + " bytes for " + num(n) +
              " records and the filler",
          num(size - db::kDatabaseHeaderSize) + " bytes (the file is cut short)");
  const size_t listed = std::min(n, (size - db::kDatabaseHeaderSize) / db::kRecordEntrySize);
  records_.resize(n);
  uint32_t lastOffset = 0;
  long lastValid = -1;
  for (size_t k = 0; k < listed; ++k) {
    const size_t at = db::kDatabaseHeaderSize + db::kRecordEntrySize * k;
    const uint8_t* e = h + at;
    DbRecord& r = records_[k];
    r.offset = getBE32(e);
    r.attributes = e[4];
    r.uniqueId = getBE24(e + 5);
    const std::string what = "offset of record " + num(k);
    if (r.offset < dataStart) {
      fault(DbFault::kFileLevel, at, what,
            "at least " + num(dataStart) + " (after the record list)", num(r.offset));
    } else if (r.offset > size) {
      fault(DbFault::kFileLevel, at, what, "at most " + num(size) + " (the file size)",
            num(r.offset));
    } else if (r.offset < lastOffset) {
      fault(DbFault::kFileLevel, at, what,
            "at least " + num(lastOffset) + " (the offset of an earlier record)", num(r.offset));
    } else {
      r.valid = true;
      if (lastValid >= 0) records_[lastValid].size = r.offset - records_[lastValid].offset;
      lastOffset = r.offset;
      lastValid = static_cast<long>(k);
    }
  }
  if (lastValid >= 0) records_[lastValid].size = size - records_[lastValid].offset;
  for (size_t k = 0; k < listed; ++k) {
    if (records_[k].valid && records_[k].size > db::kMaxRecordSize)
      fault(static_cast<int>(k), 0, "record size", "at most " + num(db::kMaxRecordSize) + " bytes",
            num(records_[k].size) + " bytes");
  }
}

void DatabaseReader::parseHeaderRecord() {
  if (records_.empty()) {
    fault(DbFault::kFileLevel, 76, "record count", "at least 6 records", "0");
    return;
  }
  const std::string_view rec = record(db::kHeaderRecord);
  if (!records_[0].valid) {
    fault(db::kHeaderRecord, 0, "header record", "a record in the file", "none");
    return;
  }
  if (rec.size() != db::kHeaderRecordSize)
    fault(db::kHeaderRecord, 0, "header record size", num(db::kHeaderRecordSize) + " bytes",
          num(rec.size()) + " bytes");
  if (rec.size() < db::kHeaderRecordSize) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  DbHeaderRecord& h = header_;
  h.present = true;
  h.constant0 = getBE32(p);
  h.constant4 = getBE16(p + 4);
  h.prefixTableRecord = getBE16(p + 6);
  h.wordIndexRecord = getBE16(p + 8);
  h.definitionIndexRecord = getBE16(p + 10);
  h.firstWordDataRecord = getBE16(p + 12);
  h.firstDefinitionDataRecord = getBE16(p + db::kHeaderFirstDefinitionRecord);
  h.aboutRecord = getBE16(p + db::kHeaderAboutRecord);
  h.abbreviationsRecord = getBE16(p + db::kHeaderAbbreviationsRecord);
  h.definitionFontRecord = getBE16(p + db::kHeaderDefinitionFontRecord);
  h.wordFontRecord = getBE16(p + db::kHeaderWordFontRecord);
  h.keyboardRecord = getBE16(p + db::kHeaderKeyboardRecord);
  h.entryCount = getBE32(p + db::kHeaderEntryCount);
  h.unicode = getBE32(p + db::kHeaderUnicode);
  h.largeFont = getBE32(p + db::kHeaderLargeFont);
  h.storedCrc = getLE32(p + db::kHeaderCrcOffset);
  h.computedCrc = static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(db::kHeaderCrcOffset)));

  if (h.constant0 != 1) fault(0, 0, "constant", "1", num(h.constant0));
  if (h.constant4 != 1) fault(0, 4, "constant", "1", num(h.constant4));
  if (getBE16(p + 30) != 0) fault(0, 30, "reserved field", "0", num(getBE16(p + 30)));
  if (getBE16(p + 32) != 0) fault(0, 32, "reserved field", "0", num(getBE16(p + 32)));
  if (h.unicode > 1) fault(0, db::kHeaderUnicode, "unicode flag", "0 or 1", num(h.unicode));
  if (h.largeFont > 1)
    fault(0, db::kHeaderLargeFont, "large-font flag", "0 or 1", num(h.largeFont));
  for (size_t i = 42; i < db::kHeaderCrcOffset; ++i) {
    if (p[i] != 0) {
      fault(0, i, "reserved bytes 42 to 545", "0", hexByte(p[i]));
      break;
    }
  }
  if (h.storedCrc != h.computedCrc)
    fault(0, db::kHeaderCrcOffset, "CRC-32 of bytes 0 to 545", hex32(h.computedCrc),
          hex32(h.storedCrc));
  if (h.entryCount > db::kMaxEntries)
    fault(0, db::kHeaderEntryCount, "entry count", "at most " + num(db::kMaxEntries),
          num(h.entryCount));
}

void DatabaseReader::parseIndexRecord(ChunkKind kind) {
  const size_t number = kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord;
  auto& list = kind == ChunkKind::Word ? wordIndex_ : definitionIndex_;
  const std::string what = std::string(kindName(kind)) + " chunk index record";
  if (number >= records_.size() || !records_[number].valid) {
    if (number < records_.size())
      fault(static_cast<int>(number), 0, what, "a record in the file", "none");
    else
      fault(DbFault::kFileLevel, 76, "record count",
            "at least " + num(number + 1) + " (a " + what + ")", num(records_.size()));
    return;
  }
  const std::string_view rec = record(number);
  if (rec.size() == 0 || rec.size() % db::kRecordHeaderSize != 0)
    fault(static_cast<int>(number), 0, what + " size",
          "a positive multiple of " + num(db::kRecordHeaderSize) + " bytes",
          num(rec.size()) + " bytes");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  for (size_t at = 0; at + db::kRecordHeaderSize <= rec.size(); at += db::kRecordHeaderSize)
    list.push_back(readRecordHeader(p + at));
}

void DatabaseReader::checkHeaderNumbering() {
  if (!header_.present) return;
  const DbHeaderRecord& h = header_;
  const size_t w = wordIndex_.size();
  const size_t t = definitionIndex_.size();
  const struct {
    size_t offset;
    uint16_t value;
    size_t expected;
    const char* what;
  } fixed[] = {
      {6, h.prefixTableRecord, db::kPrefixTableRecord, "prefix table record number"},
      {8, h.wordIndexRecord, db::kWordIndexRecord, "word chunk index record number"},
      {10, h.definitionIndexRecord, db::kDefinitionIndexRecord,
       "definition chunk index record number"},
      {12, h.firstWordDataRecord, db::kFirstWordDataRecord, "first word data record number"},
      {db::kHeaderFirstDefinitionRecord, h.firstDefinitionDataRecord, db::kFirstWordDataRecord + w,
       "first definition data record number"},
  };
  for (const auto& f : fixed) {
    if (f.value != f.expected) {
      std::string expected = num(f.expected);
      if (f.offset == db::kHeaderFirstDefinitionRecord)
        expected += " (4 + " + num(w) + " word data records)";
      fault(0, f.offset, f.what, expected, num(f.value));
    }
  }
  // The optional records are numbered on after the data records, in the
  // order they are appended; field 20 and 22 hold the fonts the other way.
  size_t next = db::kFirstWordDataRecord + w + t;
  const struct {
    size_t offset;
    uint16_t value;
    const char* what;
  } optional[] = {
      {db::kHeaderAboutRecord, h.aboutRecord, "about record number"},
      {db::kHeaderAbbreviationsRecord, h.abbreviationsRecord, "abbreviations record number"},
      {db::kHeaderWordFontRecord, h.wordFontRecord, "word font record number"},
      {db::kHeaderDefinitionFontRecord, h.definitionFontRecord, "definition font record number"},
      {db::kHeaderKeyboardRecord, h.keyboardRecord, "keyboard record number"},
  };
  for (const auto& f : optional) {
    if (f.value == 0) continue;
    if (f.value != next) fault(0, f.offset, f.what, "0 or " + num(next), num(f.value));
    next = std::max<size_t>(next, f.value) + 1;
  }
  if (records_.size() != next)
    fault(DbFault::kFileLevel, 76, "record count",
          num(next) + " (4 + " + num(w) + " word and " + num(t) +
              " definition data records + the optional records)",
          num(records_.size()));
}

void DatabaseReader::parseDataRecords(ChunkKind kind) {
  const auto& index = this->index(kind);
  auto& list = kind == ChunkKind::Word ? wordChunks_ : definitionChunks_;
  const int indexRecord =
      kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord;
  const std::string kindText = kindName(kind);
  uint64_t nextEntry = 0;
  for (size_t r = 0; r < index.size(); ++r) {
    const size_t number = dataRecordNumber(kind, r);
    const int recNo = static_cast<int>(number);
    const bool last = r + 1 == index.size();
    if (number >= records_.size()) {
      fault(DbFault::kFileLevel, 76, "record count",
            "at least " + num(number + 1) + " (" + kindText + " data record " + num(r) + ")",
            num(records_.size()));
      return;
    }
    const std::string_view rec = record(number);
    if (!records_[number].valid) {
      fault(recNo, 0, kindText + " data record " + num(r), "a record in the file", "none");
      continue;
    }
    if (rec.size() < db::kRecordHeaderSize) {
      fault(recNo, 0, kindText + " data record size",
            "at least " + num(db::kRecordHeaderSize) + " bytes", num(rec.size()) + " bytes");
      continue;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
    const std::string_view indexRec = record(indexRecord);
    const uint8_t* q =
        reinterpret_cast<const uint8_t*>(indexRec.data()) + db::kRecordHeaderSize * r;
    for (size_t i = 0; i < db::kRecordHeaderSize; ++i) {
      if (p[i] != q[i]) {
        fault(recNo, i,
              "record header against its entry in the " + kindText +
                  " chunk index record (record " + num(indexRecord) + ", offset " +
                  num(db::kRecordHeaderSize * r + i) + ")",
              hexByte(q[i]), hexByte(p[i]));
        break;
      }
    }

    const DbRecordHeader h = readRecordHeader(p);
    size_t chunkCount = h.chunkCount;
    if (chunkCount > db::kChunksPerRecord) {
      fault(recNo, 0, "chunk count", "0 to 10", num(chunkCount));
      chunkCount = db::kChunksPerRecord;
    } else if (!last && chunkCount != db::kChunksPerRecord) {
      fault(recNo, 0, "chunk count", "10 (a record before the last of its kind)", num(chunkCount));
    } else if (last && chunkCount == db::kChunksPerRecord) {
      fault(recNo, 0, "chunk count",
            "0 to 9 in the last record of its kind (an empty record follows ten chunks)", "10");
    }
    if (chunkCount == 0) {
      if (h.first != 0) fault(recNo, 2, "first entry of an empty record", "0", num(h.first));
      if (h.entryCount != 0)
        fault(recNo, 6, "entry count of an empty record", "0", num(h.entryCount));
    } else if (h.first != nextEntry) {
      fault(recNo, 2, "first entry", num(nextEntry) + " (after the previous record)", num(h.first));
    }
    size_t used = db::kRecordHeaderSize;
    uint64_t entriesInRecord = 0;
    bool layoutHolds = true;
    for (size_t k = 0; k < chunkCount; ++k) {
      const DbChunkDescriptor& d = h.chunks[k];
      const size_t at = 10 + db::kChunkDescriptorSize * k;
      const std::string slot = "chunk " + num(k);
      DbChunk c;
      c.dataRecord = static_cast<uint16_t>(r);
      c.slot = static_cast<uint8_t>(k);
      c.first = d.first;
      c.count = d.count;
      c.offset = d.offset;
      c.storedSize = d.size;
      c.inRecord = layoutHolds;
      if (d.offset != used) {
        fault(recNo, at, slot + " offset", num(used) + " (110 + the sizes of the earlier chunks)",
              num(d.offset));
        c.inRecord = false;
      }
      if (d.size % 2 != 0 || d.size == 0) {
        fault(recNo, at + 2, slot + " size", "an even number above 0", num(d.size));
        c.inRecord = false;
      }
      if (size_t{d.offset} + d.size > rec.size()) {
        fault(recNo, at + 2, slot + " end", "at most " + num(rec.size()) + " (the record size)",
              num(size_t{d.offset} + d.size));
        c.inRecord = false;
      }
      if (d.first != nextEntry)
        fault(recNo, at + 4, slot + " first entry", num(nextEntry) + " (after the previous chunk)",
              num(d.first));
      if (d.count == 0) fault(recNo, at + 8, slot + " entry count", "at least 1", "0");
      if (!c.inRecord) layoutHolds = false;
      nextEntry = uint64_t{d.first} + d.count;
      entriesInRecord += d.count;
      used = size_t{d.offset} + d.size;
      list.push_back(c);
    }
    if (chunkCount > 0 && h.entryCount != entriesInRecord)
      fault(recNo, 6, "entry count", num(entriesInRecord) + " (the sum of its chunks)",
            num(h.entryCount));
    for (size_t k = chunkCount; k < db::kChunksPerRecord; ++k) {
      const size_t at = 10 + db::kChunkDescriptorSize * k;
      for (size_t i = 0; i < db::kChunkDescriptorSize; ++i) {
        if (p[at + i] != 0) {
          fault(recNo, at + i, "chunk " + num(k) + " descriptor beyond the chunk count", "0",
                hexByte(p[at + i]));
          break;
        }
      }
    }
    if (layoutHolds && rec.size() != used)
      fault(recNo, 0, "record size", num(used) + " bytes (110 + the sizes of its chunks)",
            num(rec.size()) + " bytes");
  }
}

void DatabaseReader::parsePrefixTable() {
  if (records_.size() <= db::kPrefixTableRecord) return;
  const int number = db::kPrefixTableRecord;
  if (!records_[number].valid) {
    fault(number, 0, "prefix table record", "a record in the file", "none");
    return;
  }
  const std::string_view rec = record(number);
  if (rec.size() < 2) {
    fault(number, 0, "prefix table record size", "at least 2 bytes", num(rec.size()) + " bytes");
    return;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  const size_t n = getBE16(p);
  if (rec.size() != 2 + db::kPrefixEntrySize * n)
    fault(number, 0, "prefix table record size",
          num(2 + db::kPrefixEntrySize * n) + " bytes (2 + 16 for each of " + num(n) + " nodes)",
          num(rec.size()) + " bytes");
  const size_t held = std::min(n, (rec.size() - 2) / db::kPrefixEntrySize);
  nodes_.resize(held);
  for (size_t i = 0; i < held; ++i) {
    const uint8_t* e = p + 2 + db::kPrefixEntrySize * i;
    DbPrefixNode& node = nodes_[i];
    std::copy(e, e + 4, node.characters.begin());
    node.count = getBE16(e + 4);
    node.wordRecord = getBE16(e + 6);
    node.definitionRecord = getBE16(e + 8);
    node.wordSlot = e[10];
    node.definitionSlot = e[11];
    node.first = getBE32(e + 12);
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
  uint64_t covered = first;
  while (next < nodes_.size() && (level == 1 || covered < end)) {
    const size_t i = next++;
    DbPrefixNode& node = nodes_[i];
    node.level = level;
    node.parent = parent;
    const size_t at = 2 + db::kPrefixEntrySize * i;
    const std::string name = "prefix node " + num(i) + " (level " + num(level) + ")";
    if (parent >= 0) {
      ++nodes_[parent].childCount;
      for (int c = 0; c < level - 1; ++c) {
        if (node.characters[c] != nodes_[parent].characters[c])
          fault(number, at + c,
                name + " character " + num(c + 1) + " against its parent node " + num(parent),
                printableChar(nodes_[parent].characters[c]), printableChar(node.characters[c]));
      }
    }
    for (int c = level; c < db::kPrefixLevels; ++c) {
      if (node.characters[c] != 0)
        fault(number, at + c, name + " character " + num(c + 1), "0",
              printableChar(node.characters[c]));
    }
    if (node.count == 0) fault(number, at + 4, name + " count", "at least 1", "0");
    if (node.first != covered)
      fault(number, at + 12, name + " first entry",
            num(covered) + (level == 1 || covered > first ? " (after the previous node)"
                                                          : " (its parent's first entry)"),
            num(node.first));
    const uint64_t nodeEnd = uint64_t{node.first} + node.count;
    if (level > 1 && nodeEnd > end)
      fault(number, at + 4, name + " count",
            "at most " + num(end > node.first ? end - node.first : 0) + " (inside parent node " +
                num(parent) + ")",
            num(node.count));
    covered = nodeEnd;
    if (level < db::kPrefixLevels && node.count > db::kSplitThreshold)
      next = parsePrefixLevel(level + 1, static_cast<int>(i), node.first, nodeEnd, next);
  }
  if (covered != end) {
    if (level == 1)
      fault(number, 0, "level-1 nodes cover entries",
            "0 to " + num(end) + " (exclusive, the entry count)", "0 to " + num(covered));
    else
      fault(number, 2 + db::kPrefixEntrySize * static_cast<size_t>(parent),
            "children of prefix node " + num(parent) + " cover entries",
            num(first) + " to " + num(end) + " (exclusive)", num(first) + " to " + num(covered));
  }
  return next;
}

long DatabaseReader::chunkOf(ChunkKind kind, uint32_t e) const {
  const auto& list = chunks(kind);
  auto it = std::upper_bound(list.begin(), list.end(), e,
                             [](uint32_t v, const DbChunk& c) { return v < c.first; });
  if (it == list.begin()) return -1;
  --it;
  if (e >= uint64_t{it->first} + it->count) return -1;
  return static_cast<long>(it - list.begin());
}

void DatabaseReader::checkNodePositions() {
  const int number = db::kPrefixTableRecord;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const DbPrefixNode& node = nodes_[i];
    const size_t at = 2 + db::kPrefixEntrySize * i;
    for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
      const bool word = kind == ChunkKind::Word;
      const std::string name = "prefix node " + num(i) + " " + kindName(kind);
      const long c = chunkOf(kind, node.first);
      if (c < 0) {
        if (node.count > 0)
          fault(number, at + 12, name + " chunk",
                std::string("a ") + kindName(kind) + " chunk holding entry " + num(node.first),
                "none");
        continue;
      }
      const DbChunk& chunk = chunks(kind)[static_cast<size_t>(c)];
      const uint16_t rec = word ? node.wordRecord : node.definitionRecord;
      const uint8_t slot = word ? node.wordSlot : node.definitionSlot;
      if (rec != chunk.dataRecord)
        fault(number, at + (word ? 6 : 8), name + " record",
              num(chunk.dataRecord) + " (the data record holding entry " + num(node.first) + ")",
              num(rec));
      if (slot != chunk.slot)
        fault(number, at + (word ? 10 : 11), name + " slot",
              num(chunk.slot) + " (the chunk holding entry " + num(node.first) + ")", num(slot));
    }
  }
}

bool DatabaseReader::decodeChunk(ChunkKind kind, size_t chunk, std::vector<std::string>& texts,
                                 std::string* error, size_t* decodedSize) const {
  const auto& list = chunks(kind);
  if (chunk >= list.size()) {
    if (error) *error = "no such chunk";
    return false;
  }
  const DbChunk& c = list[chunk];
  if (!c.inRecord) {
    if (error) *error = "its descriptor does not locate it inside its record";
    return false;
  }
  const std::string_view rec = record(dataRecordNumber(kind, c.dataRecord));
  const uint8_t* stream = reinterpret_cast<const uint8_t*>(rec.data()) + c.offset;
  std::vector<uint8_t> out;
  size_t consumed = 0;
  std::string why;
  if (!decodeStream(stream, c.storedSize, out, &consumed, &why, db::kMaxChunkSize)) {
    if (error) *error = "does not decode within " + num(db::kMaxChunkSize) + " bytes: " + why;
    return false;
  }
  const bool padded = consumed % 2 == 1;
  if (consumed + (padded ? 1 : 0) != c.storedSize) {
    if (error)
      *error = "its stream ends after " + num(consumed) + " of its " + num(c.storedSize) + " bytes";
    return false;
  }
  if (padded && stream[consumed] != 0) {
    if (error) *error = "pad byte after its stream is " + hexByte(stream[consumed]) + ", not 0";
    return false;
  }
  std::vector<std::string> split;
  if (!splitChunk(kind, out.data(), out.size(), c.count, split, error)) return false;
  texts.insert(texts.end(), std::make_move_iterator(split.begin()),
               std::make_move_iterator(split.end()));
  if (decodedSize) *decodedSize = out.size();
  return true;
}

void DatabaseReader::decodeAll() {
  // The texts of each kind with their entry indices, in chunk order.
  std::vector<std::pair<uint32_t, std::string>> texts[2];
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    auto& list = kind == ChunkKind::Word ? wordChunks_ : definitionChunks_;
    auto& out = texts[kind == ChunkKind::Word ? 0 : 1];
    for (size_t i = 0; i < list.size(); ++i) {
      DbChunk& c = list[i];
      // A chunk its descriptor misplaces has its fault already.
      if (!c.inRecord || c.count == 0) continue;
      std::string error;
      std::vector<std::string> chunkTexts;
      if (decodeChunk(kind, i, chunkTexts, &error, &c.decodedSize)) {
        c.decoded = true;
        for (size_t k = 0; k < chunkTexts.size(); ++k)
          out.emplace_back(static_cast<uint32_t>(c.first + k), std::move(chunkTexts[k]));
      } else {
        fault(static_cast<int>(dataRecordNumber(kind, c.dataRecord)), c.offset,
              std::string(kindName(kind)) + " chunk " + num(c.slot) + " (entries " + num(c.first) +
                  " to " + num(uint64_t{c.first} + c.count - 1) + ") " + error,
              "", "");
      }
    }
  }
  const bool allDecoded = std::all_of(wordChunks_.begin(), wordChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; }) &&
                          std::all_of(definitionChunks_.begin(), definitionChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; });
  entriesComplete_ = allDecoded && texts[0].size() == entryCount_ && texts[1].size() == entryCount_;
  // Pair headwords and definitions by entry index, so that a chunk that
  // could not be read never shifts one kind against the other.
  size_t w = 0, d = 0;
  while (w < texts[0].size() && d < texts[1].size()) {
    const uint32_t a = texts[0][w].first, b = texts[1][d].first;
    if (a < b) {
      ++w;
    } else if (b < a) {
      ++d;
    } else {
      entries_.push_back({std::move(texts[0][w].second), std::move(texts[1][d].second), a});
      ++w, ++d;
    }
  }
}

}  // namespace qv
