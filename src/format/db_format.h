// Constants of the database format, shared by the writer, the reader and the
// tests. Every multi-byte number in a record or the database header is
// big-endian, except the CRC-32 of the header record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::db {

// Database container: a 78-byte header, 8 bytes per record entry, two filler
// bytes, then the records back to back.
inline constexpr size_t kDatabaseHeaderSize = 78;
inline constexpr size_t kRecordEntrySize = 8;
inline constexpr size_t kFillerSize = 2;
inline constexpr size_t kNameSize = 32;  // identifier and its closing zero
inline constexpr size_t kTagSize = 4;    // type and creator
inline constexpr char kType[kTagSize] = {'D', 'I', 'C', 'T'};
inline constexpr char kCreator[kTagSize] = {'G', 'l', 's', 'v'};
inline constexpr uint16_t kContainerVersion = 1;
// Added to the seconds since 1970 for the creation and modification dates.
inline constexpr uint32_t kDateOffset = 2082859196u;
inline constexpr size_t kMaxRecordSize = 65535;  // record sizes are 16-bit

// Field offsets in the database header.
namespace container {
inline constexpr size_t kName = 0;
inline constexpr size_t kAttributes = 32;
inline constexpr size_t kVersion = 34;
inline constexpr size_t kCreationDate = 36;
inline constexpr size_t kModificationDate = 40;
inline constexpr size_t kBackupDate = 44;
inline constexpr size_t kModificationNumber = 48;
inline constexpr size_t kAppInfo = 52;
inline constexpr size_t kSortInfo = 56;
inline constexpr size_t kType = 60;
inline constexpr size_t kCreator = 64;
inline constexpr size_t kUniqueIdSeed = 68;
inline constexpr size_t kNextRecordList = 72;
inline constexpr size_t kRecordCount = 76;
}  // namespace container

// Field offsets in one entry of the record list, which starts at
// kDatabaseHeaderSize.
namespace record_entry {
inline constexpr size_t kOffset = 0;      // 32-bit offset of the record in the file
inline constexpr size_t kAttributes = 4;  // 8 bits
inline constexpr size_t kUniqueId = 5;    // 24 bits
}  // namespace record_entry

// Record numbers of the fixed records.
inline constexpr uint16_t kHeaderRecord = 0;
inline constexpr uint16_t kPrefixTableRecord = 1;
inline constexpr uint16_t kWordIndexRecord = 2;
inline constexpr uint16_t kDefinitionIndexRecord = 3;
inline constexpr uint16_t kFirstWordDataRecord = 4;
// An optional record's field in the header record when the record is
// absent (the header record's own number, which no optional record has).
inline constexpr uint16_t kNoRecord = 0;

// Header record: 550 bytes, CRC-32 of bytes 0..545 at 546, least significant
// byte first.
inline constexpr size_t kHeaderRecordSize = 550;
inline constexpr uint32_t kHeaderConstant = 1;  // the values of the two constant fields

// Field offsets in the header record; the record numbers are 16-bit, the
// count and the flags 32-bit.
namespace header_record {
inline constexpr size_t kConstant0 = 0;  // 32 bits
inline constexpr size_t kConstant4 = 4;  // 16 bits
inline constexpr size_t kPrefixTableRecord = 6;
inline constexpr size_t kWordIndexRecord = 8;
inline constexpr size_t kDefinitionIndexRecord = 10;
inline constexpr size_t kFirstWordDataRecord = 12;
inline constexpr size_t kFirstDefinitionDataRecord = 14;
inline constexpr size_t kAboutRecord = 16;
inline constexpr size_t kAbbreviationsRecord = 18;
inline constexpr size_t kDefinitionFontRecord = 20;
inline constexpr size_t kWordFontRecord = 22;
inline constexpr size_t kKeyboardRecord = 24;
inline constexpr size_t kEntryCount = 26;
inline constexpr size_t kReserved30 = 30;  // 16 bits, 0
inline constexpr size_t kReserved32 = 32;  // 16 bits, 0
inline constexpr size_t kUnicode = 34;
inline constexpr size_t kLargeFont = 38;
inline constexpr size_t kReservedFrom = 42;  // zero bytes up to the CRC
inline constexpr size_t kCrc = 546;
}  // namespace header_record

// Prefix table record: a 16-bit node count, then 16 bytes per node in
// depth-first order.
inline constexpr size_t kPrefixEntrySize = 16;
inline constexpr int kPrefixLevels = 4;
inline constexpr int kSplitThreshold = 1000;  // a node above this is split
inline constexpr size_t kMaxPrefixNodes = (kMaxRecordSize - 2) / kPrefixEntrySize;  // 4095
inline constexpr uint32_t kMaxNodeEntries = 65535;

namespace prefix_table {
inline constexpr size_t kNodeCount = 0;  // 16 bits
inline constexpr size_t kNodes = 2;
// Where node i begins in the record.
constexpr size_t nodeAt(size_t i) { return kNodes + kPrefixEntrySize * i; }
}  // namespace prefix_table

// Field offsets in one prefix node.
namespace prefix_node {
inline constexpr size_t kCharacters = 0;  // kPrefixLevels bytes, zero past the node's level
inline constexpr size_t kCount = 4;       // 16 bits
inline constexpr size_t kWordRecord = 6;  // 16 bits, data record index of its kind
inline constexpr size_t kDefinitionRecord = 8;
inline constexpr size_t kWordSlot = 10;  // 8 bits, chunk within that record
inline constexpr size_t kDefinitionSlot = 11;
inline constexpr size_t kFirstEntry = 12;  // 32 bits
}  // namespace prefix_node

// Chunks and data records: a 110-byte record header (chunk count, first
// entry, entry count, ten 10-byte chunk descriptors), then the compressed
// chunks, each padded to an even size.
inline constexpr size_t kMaxChunkSize = 8191;
inline constexpr size_t kChunksPerRecord = 10;
inline constexpr size_t kRecordHeaderSize = 110;
inline constexpr size_t kChunkDescriptorSize = 10;
inline constexpr size_t kMaxDataRecordsPerKind = kMaxRecordSize / kRecordHeaderSize;  // 595
inline constexpr uint32_t kMaxEntries = 999999;  // six digits in chunk file names

// The most records a database holds (header, prefix table, two chunk index
// records, the data records of both kinds, five optional records), and so
// the largest file it can be: about 78 MB.
inline constexpr size_t kMaxRecords = 4 + 2 * kMaxDataRecordsPerKind + 5;
inline constexpr size_t kMaxDatabaseSize = kDatabaseHeaderSize + kRecordEntrySize * kMaxRecords +
                                           kFillerSize + kMaxRecords * kMaxRecordSize;

// Field offsets in a data record header (the same 110 bytes stand for each
// data record in its kind's chunk index record).
namespace data_record {
inline constexpr size_t kChunkCount = 0;  // 16 bits
inline constexpr size_t kFirstEntry = 2;  // 32 bits
inline constexpr size_t kEntryCount = 6;  // 32 bits
inline constexpr size_t kDescriptors = 10;
// Where descriptor k begins in the record header.
constexpr size_t descriptorAt(size_t k) { return kDescriptors + kChunkDescriptorSize * k; }
}  // namespace data_record

// Field offsets in one chunk descriptor.
namespace chunk_descriptor {
inline constexpr size_t kOffset = 0;      // 16 bits, from the start of the record
inline constexpr size_t kSize = 2;        // 16 bits, padded to even
inline constexpr size_t kFirstEntry = 4;  // 32 bits
inline constexpr size_t kEntryCount = 8;  // 16 bits
}  // namespace chunk_descriptor

static_assert(data_record::descriptorAt(kChunksPerRecord) == kRecordHeaderSize);
static_assert(container::kRecordCount + 2 == kDatabaseHeaderSize);
static_assert(header_record::kCrc + 4 == kHeaderRecordSize);

}  // namespace qv::db

namespace qv {

// The two kinds of chunk: headwords and definitions, each with its own chunk
// index record and data records.
enum class ChunkKind { Word, Definition };

}  // namespace qv
