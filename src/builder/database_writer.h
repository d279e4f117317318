// The database file: every record file of the build in record order.
#pragma once

#include <cstdint>

namespace qv {

// Assembles the database from the records the build holds, in record
// order, and writes it to the output path: into a new file beside it,
// renamed over the output path only when complete. Returns false after a
// fatal report ("could not create %s file\n", "could not write %s file\n",
// a record larger than 65535 bytes).
[[nodiscard]] bool writeDatabase();

// The creation and modification date: SOURCE_DATE_EPOCH when it holds a
// number of seconds, else the clock, plus 2082859196, as 32 bits.
uint32_t databaseDate();

}  // namespace qv
