// Chunks of the two stores, the data records that carry them and the chunk
// index records.
#pragma once

#include <cstdint>

#include "format/db_format.h"  // ChunkKind

namespace qv {

// Number of chunks the store of the kind is cut into: runs of whole records
// of at most 8191 bytes. The cut is kept in the build state for the packing.
int32_t countChunks(ChunkKind kind);

// Reports, before anything is cut, a store whose chunks need more data
// records than a chunk index record can list. Returns false after the report.
[[nodiscard]] bool checkChunkIndexLimits();

// Steps 3 to 6 of a build: cuts both stores into chunks, compresses them on
// the build's threads (the jobs setting) and packs them in entry order, ten
// to a data record, filling the chunk positions into the prefix nodes. The
// data records and the chunk index records are held in the build state;
// debug mode also writes the chunk files, the data record files and the
// chunk index record files. Reports the progress of the four steps and
// frees the stores once every chunk is compressed. Returns false after a
// fatal report: a record would exceed 65535 bytes, memory ran out, or (in
// debug mode) a file could not be written; the threads have ended before it.
[[nodiscard]] bool makeChunkRecords();

}  // namespace qv
