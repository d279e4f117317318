// The reader's part for the chunk index records and the data records: each
// record header against its index entry, the chunk descriptors and the
// layout of every data record.
#include <string>

#include "reader/database_reader.h"
#include "reader/reader_text.h"

namespace qv {

using namespace reader_text;

// Fills wordIndex_ or definitionIndex_. The length of that list decides how many data records
// parseDataRecords looks for, so an absent index record leaves the list without entries and its
// data records unvisited.
void DatabaseReader::parseIndexRecord(ChunkKind kind) {
  const size_t number = kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord;
  auto& list = kind == ChunkKind::Word ? wordIndex_ : definitionIndex_;
  const std::string what = std::string(kindName(kind)) + " chunk index record";
  if (number >= records_.size() || !records_[number].valid) {
    // A record that is listed but has an unusable offset is reported under its own number. One
    // past the end of the list has no such place, so the fault points at the record count in the
    // database header.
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
  // A wrong size is reported but does not end the parse: the loop below still takes the whole
  // headers and ignores a partial tail. A record of 250 bytes gives two headers of 110 and leaves
  // 30 bytes unread.
  if (rec.size() == 0 || rec.size() % db::kRecordHeaderSize != 0)
    fault(DbFaultKind::ChunkIndex, static_cast<int>(number), 0, what + " size",
          "a positive multiple of " + num(db::kRecordHeaderSize) + " bytes",
          num(rec.size()) + " bytes");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data());
  list.reserve(rec.size() / db::kRecordHeaderSize);
  for (size_t at = 0; at + db::kRecordHeaderSize <= rec.size(); at += db::kRecordHeaderSize)
    list.push_back(readRecordHeader(p + at));
}

// One data record of a kind as its steps check it.
struct DatabaseReader::DataRecordCheck {
  ChunkKind kind;
  std::string kindText;
  size_t r;   // counted from 0 within the kind
  int recNo;  // in the file
  bool last;  // the last record of its kind
  std::string_view rec;
  // The 110 header bytes under check: the record's own, or its index entry in Mode::Lookup.
  const uint8_t* p;
};

// Fills recNo, rec and p of c for the record number that c.kind and c.r give. False means there is
// no header to check. stop is set as well only when the number lies past the record list, so the
// caller ends the kind with one fault instead of repeating it for the records after it.
bool DatabaseReader::dataRecordPresent(DataRecordCheck& c, bool* stop) {
  const size_t number = dataRecordNumber(c.kind, c.r);
  c.recNo = static_cast<int>(number);
  if (number >= records_.size()) {
    fault(DbFaultKind::DataRecord, DbFault::kFileLevel, db::container::kRecordCount, "record count",
          "at least " + num(number + 1) + " (" + c.kindText + " data record " + num(c.r) + ")",
          num(records_.size()));
    *stop = true;
    return false;
  }
  // Not read here in Mode::Lookup: only its size is needed until a chunk of
  // it is decoded.
  c.rec = mode_ == Mode::Lookup ? recordBytes(number) : record(number);
  // Tested before the size, because an invalid record also has no bytes and would otherwise be
  // reported as too short.
  if (!records_[number].valid) {
    fault(DbFaultKind::DataRecord, c.recNo, 0, c.kindText + " data record " + num(c.r),
          "a record in the file", "none");
    return false;
  }
  if (c.rec.size() < db::kRecordHeaderSize) {
    fault(DbFaultKind::DataRecord, c.recNo, 0, c.kindText + " data record size",
          "at least " + num(db::kRecordHeaderSize) + " bytes", num(c.rec.size()) + " bytes");
    return false;
  }
  // In Mode::Lookup the bytes behind this pointer may not have been read yet. parseDataRecords
  // points p at the index entry before anything looks through it.
  c.p = reinterpret_cast<const uint8_t*>(c.rec.data());
  return true;
}

// Takes the index entry as the expected value and reports only the first byte that differs. The
// entry lies whole inside the index record because c.r is below the number of headers
// parseIndexRecord took from it. For r = 2 and i = 4 the fault names offset 224 of the index
// record.
void DatabaseReader::checkHeaderAgainstIndex(const DataRecordCheck& c) {
  const int indexRecord =
      c.kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord;
  const std::string_view indexRec = record(indexRecord);
  const uint8_t* q =
      reinterpret_cast<const uint8_t*>(indexRec.data()) + db::kRecordHeaderSize * c.r;
  for (size_t i = 0; i < db::kRecordHeaderSize; ++i) {
    if (c.p[i] != q[i]) {
      fault(DbFaultKind::DataRecord, c.recNo, i,
            "record header against its entry in the " + c.kindText +
                " chunk index record (record " + num(indexRecord) + ", offset " +
                num(db::kRecordHeaderSize * c.r + i) + ")",
            hexByte(q[i]), hexByte(c.p[i]));
      break;
    }
  }
}

// Returns how many descriptors may be walked, which is the stored count except when that exceeds
// the fixed array in DbRecordHeader: a stored 12 is reported and comes back as 10. The other two
// faults leave the count as it is.
size_t DatabaseReader::checkChunkCount(const DataRecordCheck& c, const DbRecordHeader& h) {
  size_t chunkCount = h.chunkCount;
  if (chunkCount > db::kChunksPerRecord) {
    fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kChunkCount, "chunk count",
          "0 to " + num(db::kChunksPerRecord), num(chunkCount));
    chunkCount = db::kChunksPerRecord;
  } else if (!c.last && chunkCount != db::kChunksPerRecord) {
    // Records fill up before the next one starts, so 23 chunks lie as 10, 10 and 3, and 20 chunks
    // as 10, 10 and 0.
    fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kChunkCount, "chunk count",
          num(db::kChunksPerRecord) + " (a record before the last of its kind)", num(chunkCount));
  } else if (c.last && chunkCount == db::kChunksPerRecord) {
    fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kChunkCount, "chunk count",
          "0 to " + num(db::kChunksPerRecord - 1) +
              " in the last record of its kind (an empty record follows ten chunks)",
          num(db::kChunksPerRecord));
  }
  return chunkCount;
}

void DatabaseReader::checkRecordStart(const DataRecordCheck& c, const DbRecordHeader& h,
                                      size_t chunkCount, uint64_t nextEntry) {
  // An empty record holds zeros, not the running position: after 500 entries a closing empty
  // record has first entry 0. The entry count of a record with chunks is checked in
  // parseDataRecords, once its chunks are summed.
  if (chunkCount == 0) {
    if (h.first != 0)
      fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kFirstEntry,
            "first entry of an empty record", "0", num(h.first));
    if (h.entryCount != 0)
      fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kEntryCount,
            "entry count of an empty record", "0", num(h.entryCount));
  } else if (h.first != nextEntry) {
    fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kFirstEntry, "first entry",
          num(nextEntry) + " (after the previous record)", num(h.first));
  }
}

// Entered when the combined test in parseDataRecords fails. It repeats the conditions one by one,
// so a single descriptor can give several faults. used is the offset at which the chunk has to
// start.
void DatabaseReader::descriptorFaults(const DataRecordCheck& c, const DbChunkDescriptor& d,
                                      size_t k, size_t used, uint64_t nextEntry, DbChunk& chunk) {
  namespace cd = db::chunk_descriptor;
  const size_t at = db::data_record::descriptorAt(k);
  const std::string slot = "chunk " + num(k);
  if (d.offset != used) {
    fault(DbFaultKind::DataRecord, c.recNo, at + cd::kOffset, slot + " offset",
          num(used) + " (" + num(db::kRecordHeaderSize) + " + the sizes of the earlier chunks)",
          num(d.offset));
    chunk.inRecord = false;
  }
  if (d.size % 2 != 0 || d.size == 0) {
    fault(DbFaultKind::DataRecord, c.recNo, at + cd::kSize, slot + " size",
          "an even number above 0", num(d.size));
    chunk.inRecord = false;
  }
  // An end equal to the record size is allowed. The size comes from the record list, so this works
  // in Mode::Lookup without the record's bytes.
  if (size_t{d.offset} + d.size > c.rec.size()) {
    fault(DbFaultKind::DataRecord, c.recNo, at + cd::kSize, slot + " end",
          "at most " + num(c.rec.size()) + " (the record size)", num(size_t{d.offset} + d.size));
    chunk.inRecord = false;
  }
  // This and the next fault leave inRecord alone: wrong entry numbers do not change where the
  // stream lies.
  if (d.first != nextEntry)
    fault(DbFaultKind::DataRecord, c.recNo, at + cd::kFirstEntry, slot + " first entry",
          num(nextEntry) + " (after the previous chunk)", num(d.first));
  if (d.count == 0)
    fault(DbFaultKind::DataRecord, c.recNo, at + cd::kEntryCount, slot + " entry count",
          "at least 1", "0");
}

// Expects the already limited count, so that descriptorAt stays within the header. With 3 chunks,
// slots 3 to 9 must be zero; each is reported once, at its first byte that is not.
void DatabaseReader::checkUnusedDescriptors(const DataRecordCheck& c, size_t chunkCount) {
  for (size_t k = chunkCount; k < db::kChunksPerRecord; ++k) {
    const size_t at = db::data_record::descriptorAt(k);
    for (size_t i = 0; i < db::kChunkDescriptorSize; ++i) {
      if (c.p[at + i] != 0) {
        fault(DbFaultKind::DataRecord, c.recNo, at + i,
              "chunk " + num(k) + " descriptor beyond the chunk count", "0", hexByte(c.p[at + i]));
        break;
      }
    }
  }
}

void DatabaseReader::parseDataRecords(ChunkKind kind) {
  const auto& index = this->index(kind);
  auto& list = kind == ChunkKind::Word ? wordChunks_ : definitionChunks_;
  DataRecordCheck c{kind, kindName(kind), 0, 0, false, {}, nullptr};
  // Carried from record to record. 64 bits keep first + count from wrapping: 4294967295 + 1 gives
  // 4294967296, which no stored 32-bit first entry can equal by accident.
  uint64_t nextEntry = 0;
  // Sized once: each reallocation of a fresh process's vector is new pages.
  list.reserve(index.size() * db::kChunksPerRecord);
  // In Mode::Lookup the index entry stands for the record's own header (the
  // same 110 bytes in a sound database), read and parsed with the index.
  const bool fromIndex = mode_ == Mode::Lookup;
  const uint8_t* indexBytes =
      fromIndex
          ? reinterpret_cast<const uint8_t*>(
                record(kind == ChunkKind::Word ? db::kWordIndexRecord : db::kDefinitionIndexRecord)
                    .data())
          : nullptr;
  DbRecordHeader own;
  for (c.r = 0; c.r < index.size(); ++c.r) {
    c.last = c.r + 1 == index.size();
    bool stop = false;
    if (!dataRecordPresent(c, &stop)) {
      if (stop) return;
      // nextEntry keeps its value here, so the next record present may also be reported for its
      // first entry.
      continue;
    }
    if (fromIndex) {
      c.p = indexBytes + db::kRecordHeaderSize * c.r;
    } else {
      checkHeaderAgainstIndex(c);
      own = readRecordHeader(c.p);
    }
    const DbRecordHeader& h = fromIndex ? index[c.r] : own;
    const size_t chunkCount = checkChunkCount(c, h);
    checkRecordStart(c, h, chunkCount, nextEntry);

    // The first stream follows the header directly. With chunk sizes 300 and 200 the offsets must
    // be 110 and 410, and the record must be 610 bytes long.
    size_t used = db::kRecordHeaderSize;
    uint64_t entriesInRecord = 0;
    bool layoutHolds = true;
    for (size_t k = 0; k < chunkCount; ++k) {
      const DbChunkDescriptor& d = h.chunks[k];
      DbChunk chunk;
      chunk.dataRecord = static_cast<uint16_t>(c.r);
      chunk.slot = static_cast<uint8_t>(k);
      chunk.first = d.first;
      chunk.count = d.count;
      chunk.offset = d.offset;
      chunk.storedSize = d.size;
      // After one misplaced chunk, the later chunks of the same record are not marked inRecord
      // either, even if their own descriptors pass. The next record starts afresh.
      chunk.inRecord = layoutHolds;
      // A sound database has thousands of descriptors, and every lookup
      // lists them: each check is made on its own only for one that fails.
      if (d.offset != used || d.size % 2 != 0 || d.size == 0 ||
          size_t{d.offset} + d.size > c.rec.size() || d.first != nextEntry || d.count == 0)
        descriptorFaults(c, d, k, used, nextEntry, chunk);
      if (!chunk.inRecord) layoutHolds = false;
      // The expectations follow the values found, not those expected, so one wrong value does not
      // fault every later chunk. If 410 was expected and offset 420 with size 100 is found, the
      // next chunk should start at 520.
      nextEntry = uint64_t{d.first} + d.count;
      entriesInRecord += d.count;
      used = size_t{d.offset} + d.size;
      list.push_back(chunk);
    }
    // Empty records are left out, as checkRecordStart has already compared their count with 0.
    if (chunkCount > 0 && h.entryCount != entriesInRecord)
      fault(DbFaultKind::DataRecord, c.recNo, db::data_record::kEntryCount, "entry count",
            num(entriesInRecord) + " (the sum of its chunks)", num(h.entryCount));
    checkUnusedDescriptors(c, chunkCount);
    // Compared only when the layout holds, since used means little after a misplaced chunk. For an
    // empty record used is still 110, so the header must be the whole record.
    if (layoutHolds && c.rec.size() != used)
      fault(DbFaultKind::DataRecord, c.recNo, 0, "record size",
            num(used) + " bytes (" + num(db::kRecordHeaderSize) + " + the sizes of its chunks)",
            num(c.rec.size()) + " bytes");
  }
}

}  // namespace qv
