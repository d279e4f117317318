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
inline constexpr char kType[4] = {'D', 'I', 'C', 'T'};
inline constexpr char kCreator[4] = {'G', 'l', 's', 'v'};
// Added to the seconds since 1970 for the creation and modification dates.
inline constexpr uint32_t kDateOffset = 2082859196u;
inline constexpr size_t kMaxRecordSize = 65535;  // record sizes are 16-bit

// Record numbers of the fixed records.
inline constexpr uint16_t kHeaderRecord = 0;
inline constexpr uint16_t kPrefixTableRecord = 1;
inline constexpr uint16_t kWordIndexRecord = 2;
inline constexpr uint16_t kDefinitionIndexRecord = 3;
inline constexpr uint16_t kFirstWordDataRecord = 4;

// Header record: 550 bytes, CRC-32 of bytes 0..545 at 546, least significant
// byte first.
inline constexpr size_t kHeaderRecordSize = 550;
inline constexpr size_t kHeaderCrcOffset = 546;
inline constexpr size_t kHeaderFirstDefinitionRecord = 14;
inline constexpr size_t kHeaderAboutRecord = 16;
inline constexpr size_t kHeaderAbbreviationsRecord = 18;
inline constexpr size_t kHeaderDefinitionFontRecord = 20;
inline constexpr size_t kHeaderWordFontRecord = 22;
inline constexpr size_t kHeaderKeyboardRecord = 24;
inline constexpr size_t kHeaderEntryCount = 26;
inline constexpr size_t kHeaderUnicode = 34;
inline constexpr size_t kHeaderLargeFont = 38;

// Prefix table record: a 16-bit node count, then 16 bytes per node in
// depth-first order.
inline constexpr size_t kPrefixEntrySize = 16;
inline constexpr int kPrefixLevels = 4;
inline constexpr int kSplitThreshold = 1000;  // a node above this is split
inline constexpr size_t kMaxPrefixNodes = (kMaxRecordSize - 2) / kPrefixEntrySize;  // 4095
inline constexpr uint32_t kMaxNodeEntries = 65535;

// Chunks and data records: a 110-byte record header (chunk count, first
// entry, entry count, ten 10-byte chunk descriptors), then the compressed
// chunks, each padded to an even size.
inline constexpr size_t kMaxChunkSize = 8191;
inline constexpr size_t kChunksPerRecord = 10;
inline constexpr size_t kRecordHeaderSize = 110;
inline constexpr size_t kChunkDescriptorSize = 10;
inline constexpr size_t kMaxDataRecordsPerKind = kMaxRecordSize / kRecordHeaderSize;  // 595
inline constexpr uint32_t kMaxEntries = 999999;  // six digits in chunk file names

}  // namespace qv::db
