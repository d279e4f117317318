// The database file: every record file of the build in record order.
#pragma once

#include <cstdint>

namespace qv {

// Appends the record file of that name in the working folder to the
// database being assembled (deleting it unless debug mode is on); nothing
// when it does not exist. Returns false after a fatal report: the file is
// larger than a record can hold, or cannot be read.
[[nodiscard]] bool appendRecordFile(const char* name);

// Appends, in ascending name order, every working-folder file that matches
// the pattern "rec_words_*.bin" or "rec_trans_*.bin", where the * is the
// six-digit record counter the packer writes. *appended gets their number.
// Returns false after a fatal report.
[[nodiscard]] bool appendRecordGroup(const char* pattern, int32_t* appended);

// Assembles the database from the record files and writes it to the output
// path: into a new file beside it, renamed over the output path only when
// complete. Returns false after a fatal report ("could not create %s
// file\n", "could not write %s file\n") or a record count that differs from
// the header record's.
[[nodiscard]] bool writeDatabase();

// The creation and modification date: SOURCE_DATE_EPOCH when it holds a
// number of seconds, else the clock, plus 2082859196, as 32 bits.
uint32_t databaseDate();

}  // namespace qv
