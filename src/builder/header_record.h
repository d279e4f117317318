// The header record rec_0.bin and the five optional records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Takes the source file byte for byte as the record (into; in debug mode
// also the record file of the working folder) and sets the flag. A source that cannot be opened is
// no record: nothing happens. Returns false after a fatal report (a source larger than a record can
// hold, or a record file that cannot be written).
[[nodiscard]] bool copyOptionalRecord(const char* source, const char* recordName, int32_t* flag,
                                      std::vector<uint8_t>& into);

// Makes the header record rec_0.bin (held; in debug mode also written) from the entry count, the
// five flags, the unicode and large-font settings and the numbers of data records W and T. Returns
// false after a fatal report.
[[nodiscard]] bool writeHeaderRecord();

// The header record's bytes (550), as writeHeaderRecord writes them.
void makeHeaderRecord(uint8_t* record);

// CRC-32 of IEEE 802.3 (zlib's crc32).
uint32_t crc32(const uint8_t* bytes, size_t length);

}  // namespace qv
