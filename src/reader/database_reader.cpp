/*
 * Turns the bytes of a database into records, header fields, chunk lists and prefix nodes, and
 * collects what is wrong as faults instead of stopping at the first one. The ways in, from a path,
 * a file or memory, each reset the reader, set bytes_ and end in parseBytes, which runs the
 * parsing steps in a fixed order. Later steps rely on what earlier ones stored: the record list
 * first, then the header and the chunk indexes, then the entry count. In Lookup mode on a file the
 * bytes are fetched piece by piece, so code must go through record() or readPiece before it
 * touches them.
 */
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
#include "reader/reader_text.h"

namespace qv {

using namespace reader_text;

// Offsets count from the start of the record, or of the file for kFileLevel. The last part is left
// out when both expected and found are empty, as for read failures. Record 3, offset 8, what
// "count", expected "1" and found "0" give "record 3, offset 8: count: expected 1, found 0".
std::string DbFault::text() const {
  std::string s = record == kFileLevel
                      ? "file offset " + num(offset)
                      : "record " + num(static_cast<uint64_t>(record)) + ", offset " + num(offset);
  s += ": " + what;
  if (!expected.empty() || !found.empty()) s += ": expected " + expected + ", found " + found;
  return s;
}

namespace {

// Reads errno, so it has to be called straight after the failed read, before another call can
// change it. An errno of 0 is taken to mean that the file ran out of bytes and not that the system
// reported an error.
std::string readFailure(const std::string& path) {
  return "cannot read " + printableBytes(path) + ": " +
         (errno == 0 ? std::string("the file is shorter than when it was opened")
                     : std::string(std::strerror(errno)));
}

}  // namespace

// The result tells whether the file could be opened and read, not whether the database is sound: a
// malformed one still returns true and has its problems in the faults.
bool DatabaseReader::open(const std::string& path, Mode mode) {
  reset();
  auto file = std::make_shared<PieceFile>();
  switch (file->open(path.c_str())) {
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
      fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0, readFailure(path), "", "");
      return false;
  }
  // The modes other than Lookup load the whole file up front, which is why readPiece can later
  // answer true for them without reading.
  if (mode != Mode::Lookup && !file->readPiece(0, file->size())) {
    fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0, readFailure(path), "", "");
    return false;
  }
  // The overload resets the reader once more. Nothing is lost by that, since each fault recorded
  // above is followed by a return.
  return parse(std::move(file), mode);
}

// Works on its own copy, so the caller may free or change the buffer afterwards.
void DatabaseReader::parse(const uint8_t* data, size_t size, Mode mode) {
  reset();
  // With size 0 the data pointer is not used at all, so it may be null. The empty input is then
  // reported by parseContainer as too short.
  if (size > 0) bytes_.copy.assign(data, data + size);
  bytes_.data = bytes_.copy.data();
  bytes_.size = bytes_.copy.size();
  parseBytes(mode);
}

// Returns false only when the up-front read fails. A null file is parsed as zero bytes, which
// gives a fault and still returns true.
bool DatabaseReader::parse(std::shared_ptr<const PieceFile> file, Mode mode) {
  reset();
  if (file != nullptr && mode != Mode::Lookup && !file->readPiece(0, file->size())) {
    fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0,
          errno == 0 ? "the file is shorter than when it was opened" : std::strerror(errno), "",
          "");
    return false;
  }
  bytes_.file = std::move(file);
  if (bytes_.file != nullptr) {
    bytes_.data = bytes_.file->data();
    bytes_.size = bytes_.file->size();
  }
  parseBytes(mode);
  return true;
}

// Makes a range of the file available before it is looked at. Bytes in memory, and files read
// whole at the start, need no work and give true at once.
bool DatabaseReader::readPiece(size_t offset, size_t size) const {
  return bytes_.file == nullptr || mode_ != Mode::Lookup || bytes_.file->readPiece(offset, size);
}

// Shares ownership of the buffer without copying it, so its contents must stay unchanged while the
// reader uses them. A null pointer is parsed as zero bytes.
void DatabaseReader::parse(std::shared_ptr<const std::vector<uint8_t>> bytes, Mode mode) {
  reset();
  bytes_.shared = std::move(bytes);
  if (bytes_.shared != nullptr) {
    bytes_.data = bytes_.shared->data();
    bytes_.size = bytes_.shared->size();
  }
  parseBytes(mode);
}

void DatabaseReader::parseBytes(Mode mode) {
  // Has to come before the parsing steps: readPiece looks at mode_ to decide whether bytes must be
  // fetched, and a mode left from an earlier parse would mislead it.
  mode_ = mode;
  parseContainer();
  parseHeaderRecord();
  parseIndexRecord(ChunkKind::Word);
  parseIndexRecord(ChunkKind::Definition);
  // Waits for both index records, because the expected record numbers depend on how many word and
  // definition data records those list.
  checkHeaderNumbering();
  parseDataRecords(ChunkKind::Word);
  parseDataRecords(ChunkKind::Definition);
  // The header's count is preferred. Without a header the count is taken from the end of the last
  // word chunk: first entry 90 with 10 entries gives 100. The prefix table is checked against this
  // value, so it must be set before parsePrefixTable.
  if (header_.present) {
    entryCount_ = header_.entryCount;
  } else {
    entryCount_ = wordChunks_.empty() ? 0 : wordChunks_.back().first + wordChunks_.back().count;
  }
  // Word chunks and definition chunks must each end at the header's entry count. Without a header
  // there is nothing independent to compare with, as the count then came from the word chunks
  // themselves.
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const auto& list = chunks(kind);
    uint64_t held = list.empty() ? 0 : uint64_t{list.back().first} + list.back().count;
    if (header_.present && held != entryCount_)
      fault(DbFaultKind::HeaderRecord, db::kHeaderRecord, db::header_record::kEntryCount,
            std::string("entry count against the ") + kindName(kind) + " chunks",
            num(held) + " (the entries the chunks hold)", num(entryCount_));
  }
  parsePrefixTable();
  // Which chunk holds each node's first entry is verify's check; a lookup
  // walks from the node's own position as the viewer does.
  if (mode_ != Mode::Lookup) checkNodePositions();
  // Runs last because it decodes the chunks that the steps above have located. The other modes
  // leave entries_ empty at this point.
  if (mode_ == Mode::Full) decodeAll();
}

// Lets one reader be used for several databases in turn. It lets go of the bytes, so views
// obtained from record() earlier may dangle afterwards. A new member that holds parse results must
// be cleared here as well, or it leaks into the next database.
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
  // Counted before the limit is applied, so faultCount_ gives the true total even when faults_ has
  // stopped growing at kMaxFaults.
  ++faultCount_;
  if (faults_.size() < kMaxFaults)
    faults_.push_back(
        {record, offset, std::move(what), std::move(expected), std::move(found), kind});
}

// Gives the place of a record without fetching it, so in Lookup mode on a file the bytes behind
// the view may not be loaded yet. The view is empty for a number out of range, an invalid record
// and a record of size 0 alike.
std::string_view DatabaseReader::recordBytes(size_t k) const {
  if (k >= records_.size() || !records_[k].valid) return {};
  return std::string_view(reinterpret_cast<const char*>(bytes_.data) + records_[k].offset,
                          records_[k].size);
}

std::string_view DatabaseReader::record(size_t k) const {
  const std::string_view bytes = recordBytes(k);
  // A record the file no longer holds reads as missing.
  if (!bytes.empty() && !readPiece(records_[k].offset, records_[k].size)) return {};
  return bytes;
}

// Data records are numbered with the word records first and the definition records after them.
// With 3 word data records, definition data record 1 is kFirstWordDataRecord + 3 + 1. The answer
// for definitions is right only after the word index has been parsed.
size_t DatabaseReader::dataRecordNumber(ChunkKind kind, size_t r) const {
  return db::kFirstWordDataRecord + (kind == ChunkKind::Word ? 0 : wordIndex_.size()) + r;
}

// Numbers up to the last data record cannot belong to an optional record, so they give an empty
// view. This covers 0, which a header uses for a record that is not there.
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
  // The header size was compared with the file size above, but in Lookup mode the bytes themselves
  // are not loaded until this call succeeds. No field may be read through h before it.
  if (!readPiece(0, db::kDatabaseHeaderSize)) {
    fault(DbFaultKind::Unreadable, DbFault::kFileLevel, 0, "database header", "readable bytes",
          "a file shorter than when it was opened");
    return;
  }
  const uint8_t* name = h + f::kName;
  // The name ends at its first 0 byte. When there is none, std::find returns the end of the field,
  // the whole field is kept as the name and a fault is added.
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
  // A foreign type or creator is recorded under its own fault kind and parsing goes on.
  if (container_.type != type)
    fault(DbFaultKind::ForeignType, DbFault::kFileLevel, f::kType, "type",
          "'" + std::string(type) + "'", "'" + printableBytes(container_.type) + "'");
  if (container_.creator != creator)
    fault(DbFaultKind::ForeignCreator, DbFault::kFileLevel, f::kCreator, "creator",
          "'" + std::string(creator) + "'", "'" + printableBytes(container_.creator) + "'");

  const size_t n = container_.recordCount;
  // The first offset a record may have: behind the header, the record list and the filler. The
  // range fetched next ends exactly here.
  const size_t dataStart = db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize;
  if (!readPiece(db::kDatabaseHeaderSize, dataStart - db::kDatabaseHeaderSize)) {
    fault(DbFaultKind::Unreadable, DbFault::kFileLevel, db::kDatabaseHeaderSize, "record list",
          "readable bytes", "a file shorter than when it was opened");
    return;
  }
  if (dataStart > size)
    fault(DbFaultKind::Container, DbFault::kFileLevel, db::kDatabaseHeaderSize, "record list",
          num(dataStart - db::kDatabaseHeaderSize) + " bytes for " + num(n) +
              " records and the filler",
          num(size - db::kDatabaseHeaderSize) + " bytes (the file is cut short)");
  // A list that is cut short is read as far as whole entries go. If 10 records are declared and 6
  // entries fit, records_ still has 10 elements, so the numbers stay true to the file, but the
  // last 4 are never marked valid.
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
    // Made only for a fault: a sound list of a thousand records makes none.
    const auto what = [k] { return "offset of record " + num(k); };
    // Offsets must lie between the end of the list and the file size and must not decrease. An
    // offset equal to the previous one, or to the file size, is accepted and makes an empty
    // record. A refused offset leaves lastOffset alone, so it does not affect how later ones are
    // judged.
    if (r.offset < dataStart) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what(),
            "at least " + num(dataStart) + " (after the record list)", num(r.offset));
    } else if (r.offset > size) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what(),
            "at most " + num(size) + " (the file size)", num(r.offset));
    } else if (r.offset < lastOffset) {
      fault(DbFaultKind::Container, DbFault::kFileLevel, at, what(),
            "at least " + num(lastOffset) + " (the offset of an earlier record)", num(r.offset));
    } else {
      r.valid = true;
      // The list stores no sizes, so a record's size is known once the next valid offset is. With
      // accepted offsets 1000 and 1300 and a refused 900 between them, the first record gets 300
      // bytes.
      if (lastValid >= 0) records_[lastValid].size = r.offset - records_[lastValid].offset;
      lastOffset = r.offset;
      lastValid = static_cast<long>(k);
    }
  }
  if (lastValid >= 0) records_[lastValid].size = size - records_[lastValid].offset;
  // A second pass, since the sizes are complete only now. A record that is too large is reported
  // and stays valid.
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
  // A record that is too long is reported and still read, as its fields are all within reach. One
  // that is too short is reported and leaves header_.present false, which turns off the numbering
  // check and makes parseBytes take the entry count from the word chunks.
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
  // The checksum is stored little-endian, unlike the big-endian fields around it. It covers the
  // bytes in front of itself, so kCrc serves as both its offset and the length summed.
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
      // One fault stands for the whole reserved range, placed at its first byte that is not 0.
      // Without the break a range full of stray bytes could use up the list of faults.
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

// Compares the record numbers in the header with the layout found by parsing. The parser itself
// goes by the fixed layout, so a wrong number here is a fault but does not lead the data record
// parsing astray.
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
  // The loop variable has the same name as the namespace alias. That works because a name before
  // :: is looked up among namespaces and types, not variables, so f.offset is the row's field and
  // f::kFirstDefinitionDataRecord the layout constant.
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
    // A 0 means the record is absent and takes up no number, so next stays where it is for the
    // following one.
    if (f.value == 0) continue;
    if (f.value != next)
      fault(DbFaultKind::RecordNumbering, 0, f.offset, f.what, "0 or " + num(next), num(f.value));
    // Carries on behind the larger of the two, so one wrong number does not upset those after it.
    // With next at 21, a value of 25 is a fault and moves next to 26; a value of 5 is a fault too
    // and moves it to 22.
    next = std::max<size_t>(next, f.value) + 1;
  }
  // Records are numbered from 0, so the number after the last one in use is also the count the
  // file should have.
  if (records_.size() != next)
    fault(DbFaultKind::RecordNumbering, DbFault::kFileLevel, db::container::kRecordCount,
          "record count",
          num(next) + " (" + num(db::kFirstWordDataRecord) + " + " + num(w) + " word and " +
              num(t) + " definition data records + the optional records)",
          num(records_.size()));
}

}  // namespace qv
