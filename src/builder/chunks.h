// Chunks of the two stores, the data records that carry them and the chunk
// index records.
#pragma once

#include <cstdint>

#include "format/db_format.h"  // ChunkKind

namespace qv {

// Number of chunks the store of the kind is
// cut into: runs of whole records of at most 8191 bytes.
int32_t countChunks(ChunkKind kind);

// Reports, before anything is cut, a store whose chunks need more data
// records than a chunk index record can list. Returns false after the report.
[[nodiscard]] bool checkChunkIndexLimits();

// Cut the headword or definition store into chunks and compress each into
// its chunk file. Return false after a fatal report (a file could not be
// made, written, read back, compressed or renamed).
[[nodiscard]] bool cutWordChunks();
[[nodiscard]] bool cutDefinitionChunks();

// Packs the kind's chunk files, ten to a data record, writes the data
// records and the chunk index record, and fills the kind's positions into
// the prefix nodes. *records gets the number of data records. Returns false
// after a fatal report: a record would exceed 65535 bytes, or a chunk file
// is missing.
[[nodiscard]] bool packDataRecords(ChunkKind kind, int32_t* records);
[[nodiscard]] bool packWordRecords();        // sets W, g_build.wordRecordCount_
[[nodiscard]] bool packDefinitionRecords();  // sets T, g_build.definitionRecordCount_

}  // namespace qv
