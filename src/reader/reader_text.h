// Helpers of the reader's files: how their faults write numbers and
// bytes, and the header of a data record as its bytes give it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/byte_order.h"
#include "format/db_format.h"
#include "reader/database_reader.h"

namespace qv::reader_text {

inline std::string num(uint64_t v) { return std::to_string(v); }

inline std::string hexByte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

inline std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

inline const char* kindName(ChunkKind kind) {
  return kind == ChunkKind::Word ? "word" : "definition";
}

inline DbRecordHeader readRecordHeader(const uint8_t* p) {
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

}  // namespace qv::reader_text
