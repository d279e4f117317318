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
  namespace c = db::chunk_descriptor;
  h.chunkCount = getBE16(p + db::data_record::kChunkCount);
  h.first = getBE32(p + db::data_record::kFirstEntry);
  h.entryCount = getBE32(p + db::data_record::kEntryCount);
  for (size_t k = 0; k < db::kChunksPerRecord; ++k) {
    const uint8_t* d = p + db::data_record::descriptorAt(k);
    h.chunks[k] = {getBE16(d + c::kOffset), getBE16(d + c::kSize), getBE32(d + c::kFirstEntry),
                   getBE16(d + c::kEntryCount)};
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
  auto file = std::make_shared<MappedFile>();
  switch (file->map(path.c_str())) {
    case ReadResult::Done: break;
    case ReadResult::CannotOpen:
      fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0,
            "cannot open " + printableBytes(path) + ": " + std::strerror(errno), "", "");
      return false;
    case ReadResult::NotARegularFile:
      fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0,
            "cannot read " + printableBytes(path) + ": not a regular file", "", "");
      return false;
    case ReadResult::ReadError:
      fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0,
            "cannot read " + printableBytes(path) + ": read error", "", "");
      return false;
  }
  parse(std::move(file), mode);
  return true;
}

void DatabaseReader::parse(const uint8_t* data, size_t size, Mode mode) {
  reset();
  if (size > 0) bytes_.copy.assign(data, data + size);
  bytes_.data = bytes_.copy.data();
  bytes_.size = bytes_.copy.size();
  parseBytes(mode);
}

void DatabaseReader::parse(std::shared_ptr<const MappedFile> file, Mode mode) {
  reset();
  bytes_.file = std::move(file);
  if (bytes_.file != nullptr) {
    bytes_.data = bytes_.file->data();
    bytes_.size = bytes_.file->size();
  }
  parseBytes(mode);
}

void DatabaseReader::parseBytes(Mode mode) {
  mode_ = mode;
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
      fault(DbFaultKind::HeaderRecord, db::kHeaderRecord, db::header_record::kEntryCount,
            std::string("entry count against the ") + kindName(kind) + " chunks",
            num(held) + " (the entries the chunks hold)", num(entryCount_));
  }
  parsePrefixTable();
  checkNodePositions();
  if (mode_ == Mode::Full) decodeAll();
}

void DatabaseReader::reset() {
  bytes_ = Bytes();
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
  entriesTooLarge_ = false;
}

void DatabaseReader::fault(DbFaultKind kind, int record, size_t offset, std::string what,
                           std::string expected, std::string found) {
  ++faultCount_;
  if (faults_.size() < kMaxFaults)
    faults_.push_back(
        {record, offset, std::move(what), std::move(expected), std::move(found), kind});
}

std::string_view DatabaseReader::record(size_t k) const {
  if (k >= records_.size() || !records_[k].valid) return {};
  return std::string_view(reinterpret_cast<const char*>(bytes_.data) + records_[k].offset,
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
  const size_t size = bytes_.size;
  if (size < db::kDatabaseHeaderSize) {
    fault(DbFaultKind::TooShort, DbFault::kFileLevel, 0, "database header",
          num(db::kDatabaseHeaderSize) + " bytes", num(size) + " bytes (the file is cut short)");
    return;
  }
  namespace f = db::container;
  const uint8_t* h = bytes_.data;
  const uint8_t* name = h + f::kName;
  const uint8_t* nameEnd = std::find(name, name + db::kNameSize, 0);
  container_.name.assign(reinterpret_cast<const char*>(name), nameEnd - name);
  if (nameEnd == name + db::kNameSize)
    fault(DbFaultKind::Container, DbFault::kFileLevel, f::kName, "name",
          "a closing 0 byte within " + num(db::kNameSize) + " bytes", "none");
  container_.attributes = getBE16(h + f::kAttributes);
  container_.version = getBE16(h + f::kVersion);
  container_.creationDate = getBE32(h + f::kCreationDate);
  container_.modificationDate = getBE32(h + f::kModificationDate);
  container_.backupDate = getBE32(h + f::kBackupDate);
  container_.modificationNumber = getBE32(h + f::kModificationNumber);
  container_.appInfo = getBE32(h + f::kAppInfo);
  container_.sortInfo = getBE32(h + f::kSortInfo);
  container_.type.assign(reinterpret_cast<const char*>(h + f::kType), db::kTagSize);
  container_.creator.assign(reinterpret_cast<const char*>(h + f::kCreator), db::kTagSize);
  container_.uniqueIdSeed = getBE32(h + f::kUniqueIdSeed);
  container_.nextRecordList = getBE32(h + f::kNextRecordList);
  container_.recordCount = getBE16(h + f::kRecordCount);
  const std::string_view type(db::kType, db::kTagSize);
  const std::string_view creator(db::kCreator, db::kTagSize);
  if (container_.type != type)
    fault(DbFaultKind::ForeignType, DbFault::kFileLevel, f::kType, "type",
          "'" + std::string(type) + "'", "'" + printableBytes(container_.type) + "'");
  if (container_.creator != creator)
    fault(DbFaultKind::ForeignCreator, DbFault::kFileLevel, f::kCreator, "creator",
          "'" + std::string(creator) + "'", "'" + printableBytes(container_.creator) + "'");

  const size_t n = container_.recordCount;
  const size_t dataStart = db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize;
  if (dataStart > size)
    fault(DbFaultKind::Container, DbFault::kFileLevel, db::kDatabaseHeaderSize, "record list",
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
    r.offset = getBE32(e + db::record_entry::kOffset);
    r.attributes = e[db::record_entry::kAttributes];
    r.uniqueId = getBE24(e + db::record_entry::kUniqueId);
    const std::string what = "offset of record " + num(k);
    if (r.offset < dataStart) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what,
            "at least " + num(dataStart) + " (after the record list)", num(r.offset));
    } else if (r.offset > size) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what,
            "at most " + num(size) + " (the file size)", num(r.offset));
    } else if (r.offset < lastOffset) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what,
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
      fault(DbFaultKind::Container, static_cast<int>(k), 0, "record size",
            "at most " + num(db::kMaxRecordSize) + " bytes", num(records_[k].size) + " bytes");
  }
}

void DatabaseReader::parseHeaderRecord() {
  if (records_.empty()) {
    fault(DbFaultKind::HeaderRecord, DbFault::kFileLevel, db::container::kRecordCount,
          "record count", "at least " + num(db::kFirstWordDataRecord + 2) + " records", "0");
    return;
  }
  const std::string_view rec = record(db::kHeaderRecord);
  if (!records_[0].valid) {
    fault(DbFaultKind::HeaderRecord, db::kHeaderRecord, 0, "header record", "a record in the file",
          "none");
    return;
  }
  if (rec.size() != db::kHeaderRecordSize)
    fault(DbFaultKind::HeaderRecord, db::kHeaderRecord, 0, "header record size",
          num(db::kHeaderRecordSize) + " bytes", num(rec.size()) + " bytes");
  if (rec.size() < db::kHeaderRecordSize) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  DbHeaderRecord& h = header_;
  h.present = true;
  namespace f = db::header_record;
  h.constant0 = getBE32(p + f::kConstant0);
  h.constant4 = getBE16(p + f::kConstant4);
  h.prefixTableRecord = getBE16(p + f::kPrefixTableRecord);
  h.wordIndexRecord = getBE16(p + f::kWordIndexRecord);
  h.definitionIndexRecord = getBE16(p + f::kDefinitionIndexRecord);
  h.firstWordDataRecord = getBE16(p + f::kFirstWordDataRecord);
  h.firstDefinitionDataRecord = getBE16(p + f::kFirstDefinitionDataRecord);
  h.aboutRecord = getBE16(p + f::kAboutRecord);
  h.abbreviationsRecord = getBE16(p + f::kAbbreviationsRecord);
  h.definitionFontRecord = getBE16(p + f::kDefinitionFontRecord);
  h.wordFontRecord = getBE16(p + f::kWordFontRecord);
  h.keyboardRecord = getBE16(p + f::kKeyboardRecord);
  h.entryCount = getBE32(p + db::header_record::kEntryCount);
  h.unicode = getBE32(p + f::kUnicode);
  h.largeFont = getBE32(p + f::kLargeFont);
  h.storedCrc = getLE32(p + f::kCrc);
  h.computedCrc = static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(f::kCrc)));

  const std::string constant = num(db::kHeaderConstant);
  if (h.constant0 != db::kHeaderConstant)
    fault(DbFaultKind::HeaderRecord, 0, f::kConstant0, "constant", constant, num(h.constant0));
  if (h.constant4 != db::kHeaderConstant)
    fault(DbFaultKind::HeaderRecord, 0, f::kConstant4, "constant", constant, num(h.constant4));
  for (size_t at : {f::kReserved30, f::kReserved32})
    if (getBE16(p + at) != 0)
      fault(DbFaultKind::HeaderRecord, 0, at, "reserved field", "0", num(getBE16(p + at)));
  if (h.unicode > 1)
    fault(DbFaultKind::HeaderRecord, 0, f::kUnicode, "unicode flag", "0 or 1", num(h.unicode));
  if (h.largeFont > 1)
    fault(DbFaultKind::HeaderRecord, 0, f::kLargeFont, "large-font flag", "0 or 1",
          num(h.largeFont));
  for (size_t i = f::kReservedFrom; i < f::kCrc; ++i) {
    if (p[i] != 0) {
      fault(DbFaultKind::HeaderRecord, 0, i,
            "reserved bytes " + num(f::kReservedFrom) + " to " + num(f::kCrc - 1), "0",
            hexByte(p[i]));
      break;
    }
  }
  if (h.storedCrc != h.computedCrc)
    fault(DbFaultKind::HeaderRecord, 0, f::kCrc, "CRC-32 of bytes 0 to " + num(f::kCrc - 1),
          hex32(h.computedCrc), hex32(h.storedCrc));
  if (h.entryCount > db::kMaxEntries)
    fault(DbFaultKind::HeaderRecord, 0, db::header_record::kEntryCount, "entry count",
          "at most " + num(db::kMaxEntries), num(h.entryCount));
}

void DatabaseReader::parseIndexRecord(ChunkKind kind) {
  const size_t number = kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord;
  auto& list = kind == ChunkKind::Word ? wordIndex_ : definitionIndex_;
  const std::string what = std::string(kindName(kind)) + " chunk index record";
  if (number >= records_.size() || !records_[number].valid) {
    if (number < records_.size())
      fault(DbFaultKind::ChunkIndex, static_cast<int>(number), 0, what, "a record in the file",
            "none");
    else
      fault(DbFaultKind::ChunkIndex, DbFault::kFileLevel, db::container::kRecordCount,
            "record count", "at least " + num(number + 1) + " (a " + what + ")",
            num(records_.size()));
    return;
  }
  const std::string_view rec = record(number);
  if (rec.size() == 0 || rec.size() % db::kRecordHeaderSize != 0)
    fault(DbFaultKind::ChunkIndex, static_cast<int>(number), 0, what + " size",
          "a positive multiple of " + num(db::kRecordHeaderSize) + " bytes",
          num(rec.size()) + " bytes");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  for (size_t at = 0; at + db::kRecordHeaderSize <= rec.size(); at += db::kRecordHeaderSize)
    list.push_back(readRecordHeader(p + at));
}

void DatabaseReader::checkHeaderNumbering() {
  if (!header_.present) return;
  namespace f = db::header_record;
  const DbHeaderRecord& h = header_;
  const size_t w = wordIndex_.size();
  const size_t t = definitionIndex_.size();
  const struct {
    size_t offset;
    uint16_t value;
    size_t expected;
    const char* what;
  } fixed[] = {
      {f::kPrefixTableRecord, h.prefixTableRecord, db::kPrefixTableRecord,
       "prefix table record number"},
      {f::kWordIndexRecord, h.wordIndexRecord, db::kWordIndexRecord,
       "word chunk index record number"},
      {f::kDefinitionIndexRecord, h.definitionIndexRecord, db::kDefinitionIndexRecord,
       "definition chunk index record number"},
      {f::kFirstWordDataRecord, h.firstWordDataRecord, db::kFirstWordDataRecord,
       "first word data record number"},
      {f::kFirstDefinitionDataRecord, h.firstDefinitionDataRecord, db::kFirstWordDataRecord + w,
       "first definition data record number"},
  };
  for (const auto& f : fixed) {
    if (f.value != f.expected) {
      std::string expected = num(f.expected);
      if (f.offset == f::kFirstDefinitionDataRecord)
        expected += " (" + num(db::kFirstWordDataRecord) + " + " + num(w) + " word data records)";
      fault(DbFaultKind::RecordNumbering, 0, f.offset, f.what, expected, num(f.value));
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
      {f::kAboutRecord, h.aboutRecord, "about record number"},
      {f::kAbbreviationsRecord, h.abbreviationsRecord, "abbreviations record number"},
      {f::kWordFontRecord, h.wordFontRecord, "word font record number"},
      {f::kDefinitionFontRecord, h.definitionFontRecord, "definition font record number"},
      {f::kKeyboardRecord, h.keyboardRecord, "keyboard record number"},
  };
  for (const auto& f : optional) {
    if (f.value == 0) continue;
    if (f.value != next)
      fault(DbFaultKind::RecordNumbering, 0, f.offset, f.what, "0 or " + num(next), num(f.value));
    next = std::max<size_t>(next, f.value) + 1;
  }
  if (records_.size() != next)
    fault(DbFaultKind::RecordNumbering, DbFault::kFileLevel, db::container::kRecordCount,
          "record count",
          num(next) + " (" + num(db::kFirstWordDataRecord) + " + " + num(w) + " word and " +
              num(t) + " definition data records + the optional records)",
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
      fault(DbFaultKind::DataRecord, DbFault::kFileLevel, db::container::kRecordCount,
            "record count",
            "at least " + num(number + 1) + " (" + kindText + " data record " + num(r) + ")",
            num(records_.size()));
      return;
    }
    const std::string_view rec = record(number);
    if (!records_[number].valid) {
      fault(DbFaultKind::DataRecord, recNo, 0, kindText + " data record " + num(r),
            "a record in the file", "none");
      continue;
    }
    if (rec.size() < db::kRecordHeaderSize) {
      fault(DbFaultKind::DataRecord, recNo, 0, kindText + " data record size",
            "at least " + num(db::kRecordHeaderSize) + " bytes", num(rec.size()) + " bytes");
      continue;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
    const std::string_view indexRec = record(indexRecord);
    const uint8_t* q =
        reinterpret_cast<const uint8_t*>(indexRec.data()) + db::kRecordHeaderSize * r;
    for (size_t i = 0; i < db::kRecordHeaderSize; ++i) {
      if (p[i] != q[i]) {
        fault(DbFaultKind::DataRecord, recNo, i,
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
      fault(DbFaultKind::DataRecord, recNo, db::data_record::kChunkCount, "chunk count",
            "0 to " + num(db::kChunksPerRecord), num(chunkCount));
      chunkCount = db::kChunksPerRecord;
    } else if (!last && chunkCount != db::kChunksPerRecord) {
      fault(DbFaultKind::DataRecord, recNo, db::data_record::kChunkCount, "chunk count",
            num(db::kChunksPerRecord) + " (a record before the last of its kind)", num(chunkCount));
    } else if (last && chunkCount == db::kChunksPerRecord) {
      fault(DbFaultKind::DataRecord, recNo, db::data_record::kChunkCount, "chunk count",
            "0 to " + num(db::kChunksPerRecord - 1) +
                " in the last record of its kind (an empty record follows ten chunks)",
            num(db::kChunksPerRecord));
    }
    if (chunkCount == 0) {
      if (h.first != 0)
        fault(DbFaultKind::DataRecord, recNo, db::data_record::kFirstEntry,
              "first entry of an empty record", "0", num(h.first));
      if (h.entryCount != 0)
        fault(DbFaultKind::DataRecord, recNo, db::data_record::kEntryCount,
              "entry count of an empty record", "0", num(h.entryCount));
    } else if (h.first != nextEntry) {
      fault(DbFaultKind::DataRecord, recNo, db::data_record::kFirstEntry, "first entry",
            num(nextEntry) + " (after the previous record)", num(h.first));
    }
    size_t used = db::kRecordHeaderSize;
    uint64_t entriesInRecord = 0;
    bool layoutHolds = true;
    namespace cd = db::chunk_descriptor;
    const std::string headerAndEarlier =
        " (" + num(db::kRecordHeaderSize) + " + the sizes of the earlier chunks)";
    for (size_t k = 0; k < chunkCount; ++k) {
      const DbChunkDescriptor& d = h.chunks[k];
      const size_t at = db::data_record::descriptorAt(k);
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
        fault(DbFaultKind::DataRecord, recNo, at + cd::kOffset, slot + " offset",
              num(used) + headerAndEarlier, num(d.offset));
        c.inRecord = false;
      }
      if (d.size % 2 != 0 || d.size == 0) {
        fault(DbFaultKind::DataRecord, recNo, at + cd::kSize, slot + " size",
              "an even number above 0", num(d.size));
        c.inRecord = false;
      }
      if (size_t{d.offset} + d.size > rec.size()) {
        fault(DbFaultKind::DataRecord, recNo, at + cd::kSize, slot + " end",
              "at most " + num(rec.size()) + " (the record size)", num(size_t{d.offset} + d.size));
        c.inRecord = false;
      }
      if (d.first != nextEntry)
        fault(DbFaultKind::DataRecord, recNo, at + cd::kFirstEntry, slot + " first entry",
              num(nextEntry) + " (after the previous chunk)", num(d.first));
      if (d.count == 0)
        fault(DbFaultKind::DataRecord, recNo, at + cd::kEntryCount, slot + " entry count",
              "at least 1", "0");
      if (!c.inRecord) layoutHolds = false;
      nextEntry = uint64_t{d.first} + d.count;
      entriesInRecord += d.count;
      used = size_t{d.offset} + d.size;
      list.push_back(c);
    }
    if (chunkCount > 0 && h.entryCount != entriesInRecord)
      fault(DbFaultKind::DataRecord, recNo, db::data_record::kEntryCount, "entry count",
            num(entriesInRecord) + " (the sum of its chunks)", num(h.entryCount));
    for (size_t k = chunkCount; k < db::kChunksPerRecord; ++k) {
      const size_t at = db::data_record::descriptorAt(k);
      for (size_t i = 0; i < db::kChunkDescriptorSize; ++i) {
        if (p[at + i] != 0) {
          fault(DbFaultKind::DataRecord, recNo, at + i,
                "chunk " + num(k) + " descriptor beyond the chunk count", "0", hexByte(p[at + i]));
          break;
        }
      }
    }
    if (layoutHolds && rec.size() != used)
      fault(DbFaultKind::DataRecord, recNo, 0, "record size",
            num(used) + " bytes (" + num(db::kRecordHeaderSize) + " + the sizes of its chunks)",
            num(rec.size()) + " bytes");
  }
}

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
  uint64_t covered = first;
  while (next < nodes_.size() && (level == 1 || covered < end)) {
    const size_t i = next++;
    DbPrefixNode& node = nodes_[i];
    node.level = level;
    node.parent = parent;
    const size_t at = db::prefix_table::nodeAt(i);
    const std::string name = "prefix node " + num(i) + " (level " + num(level) + ")";
    if (parent >= 0) {
      ++nodes_[parent].childCount;
      for (int c = 0; c < level - 1; ++c) {
        if (node.characters[c] != nodes_[parent].characters[c])
          fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCharacters + c,
                name + " character " + num(c + 1) + " against its parent node " + num(parent),
                printableChar(nodes_[parent].characters[c]), printableChar(node.characters[c]));
      }
    }
    for (int c = level; c < db::kPrefixLevels; ++c) {
      if (node.characters[c] != 0)
        fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCharacters + c,
              name + " character " + num(c + 1), "0", printableChar(node.characters[c]));
    }
    if (node.count == 0)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCount, name + " count",
            "at least 1", "0");
    if (node.first != covered)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kFirstEntry,
            name + " first entry",
            num(covered) + (level == 1 || covered > first ? " (after the previous node)"
                                                          : " (its parent's first entry)"),
            num(node.first));
    const uint64_t nodeEnd = uint64_t{node.first} + node.count;
    if (level > 1 && nodeEnd > end)
      fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kCount, name + " count",
            "at most " + num(end > node.first ? end - node.first : 0) + " (inside parent node " +
                num(parent) + ")",
            num(node.count));
    covered = nodeEnd;
    if (level < db::kPrefixLevels && node.count > db::kSplitThreshold)
      next = parsePrefixLevel(level + 1, static_cast<int>(i), node.first, nodeEnd, next);
  }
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
    const size_t at = db::prefix_table::nodeAt(i);
    for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
      const bool word = kind == ChunkKind::Word;
      const std::string name = "prefix node " + num(i) + " " + kindName(kind);
      const long c = chunkOf(kind, node.first);
      if (c < 0) {
        if (node.count > 0)
          fault(DbFaultKind::PrefixTable, number, at + db::prefix_node::kFirstEntry,
                name + " chunk",
                std::string("a ") + kindName(kind) + " chunk holding entry " + num(node.first),
                "none");
        continue;
      }
      const DbChunk& chunk = chunks(kind)[static_cast<size_t>(c)];
      const uint16_t rec = word ? node.wordRecord : node.definitionRecord;
      const uint8_t slot = word ? node.wordSlot : node.definitionSlot;
      if (rec != chunk.dataRecord)
        fault(DbFaultKind::PrefixTable, number,
              at + (word ? db::prefix_node::kWordRecord : db::prefix_node::kDefinitionRecord),
              name + " record",
              num(chunk.dataRecord) + " (the data record holding entry " + num(node.first) + ")",
              num(rec));
      if (slot != chunk.slot)
        fault(DbFaultKind::PrefixTable, number,
              at + (word ? db::prefix_node::kWordSlot : db::prefix_node::kDefinitionSlot),
              name + " slot",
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

namespace {

// Heap bytes a decoded text holds beyond its string object (short texts live
// inside it).
size_t heapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

uint64_t DatabaseReader::entryMemoryBudget() const {
  return kEntryMemoryBase + kEntryMemoryPerFileByte * uint64_t{bytes_.size};
}

void DatabaseReader::decodeAll() {
  // A chunk of 8191 one-byte records is about 100 bytes stored, so a small
  // file can claim tens of millions of entries: what the entries take is
  // counted as they are decoded and held to a budget that grows with the
  // file, and the decoding stops there rather than exhaust the memory.
  const uint64_t budget = entryMemoryBudget();
  uint64_t held = 0;
  auto overBudget = [&] {
    if (held <= budget) return false;
    entriesTooLarge_ = true;
    std::vector<DbEntry>().swap(entries_);
    return true;
  };
  size_t decodedTexts[2] = {0, 0};
  std::vector<char> hasDefinition;
  // Room for the entries claimed, up to what the budget allows, so that the
  // vector never doubles past it.
  uint64_t claimed = 0;
  for (const DbChunk& c : wordChunks_) claimed += c.count;
  const uint64_t room = std::min<uint64_t>(claimed, budget / (sizeof(DbEntry) + 1) + 1);
  entries_.reserve(static_cast<size_t>(room));
  hasDefinition.reserve(static_cast<size_t>(room));
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const bool words = kind == ChunkKind::Word;
    auto& list = words ? wordChunks_ : definitionChunks_;
    // Definitions are joined to the headwords by entry index, so that a
    // chunk that could not be read never shifts one kind against the other.
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      DbChunk& c = list[i];
      // A chunk its descriptor misplaces has its fault already.
      if (!c.inRecord || c.count == 0) continue;
      std::string error;
      std::vector<std::string> texts;
      if (!decodeChunk(kind, i, texts, &error, &c.decodedSize)) {
        fault(DbFaultKind::Chunk, static_cast<int>(dataRecordNumber(kind, c.dataRecord)), c.offset,
              std::string(kindName(kind)) + " chunk " + num(c.slot) + " (entries " + num(c.first) +
                  " to " + num(uint64_t{c.first} + c.count - 1) + ") " + error,
              "", "");
        continue;
      }
      c.decoded = true;
      decodedTexts[words ? 0 : 1] += texts.size();
      for (size_t k = 0; k < texts.size(); ++k) {
        const uint32_t index = static_cast<uint32_t>(c.first + k);
        held += heapBytes(texts[k]);
        if (words) {
          held += sizeof(DbEntry) + 1;
          entries_.push_back({std::move(texts[k]), std::string(), index});
          hasDefinition.push_back(0);
          continue;
        }
        while (w < entries_.size() && entries_[w].index < index) ++w;
        if (w < entries_.size() && entries_[w].index == index && !hasDefinition[w]) {
          entries_[w].definition = std::move(texts[k]);
          hasDefinition[w] = 1;
          ++w;
        }
      }
      if (overBudget()) return;
    }
  }
  const bool allDecoded = std::all_of(wordChunks_.begin(), wordChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; }) &&
                          std::all_of(definitionChunks_.begin(), definitionChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; });
  entriesComplete_ = allDecoded && decodedTexts[0] == entryCount_ && decodedTexts[1] == entryCount_;
  // Only entries whose headword and definition could both be read.
  size_t kept = 0;
  for (size_t e = 0; e < entries_.size(); ++e)
    if (hasDefinition[e]) {
      if (kept != e) entries_[kept] = std::move(entries_[e]);
      ++kept;
    }
  entries_.resize(kept);
}

}  // namespace qv
