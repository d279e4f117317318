// Names of the files a build makes in the working folder, and their removal.
//
// Chunk files:  words_FFFFFF_CCCCC.bin, trans_FFFFFF_CCCCC.bin (first entry
//               index in six digits, entry count in five)
// Data records: rec_words_RRRRRR.bin, rec_trans_RRRRRR.bin (record counter)
// Records:      rec_0.bin, rec_tab.bin, rec_indW.bin, rec_indT.bin and the
//               optional rec_about.bin, rec_abbr.bin, rec_fntWords.bin,
//               rec_fntTrans.bin, rec_kbd.bin
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/db_format.h"  // ChunkKind

namespace qv {

// The fatal-error report of a working file that cannot be made in folder.
void reportNoWorkingFile(const char* folder);

// A debug dump (_filter.txt, _tableDebug.txt) that could not be written
// whole: removed, since a short dump would mislead whoever reads it for a
// bug report, and named in one warning; the build goes on without it.
void dropDump(const std::string& path, int error);

// The fatal-error report of an output path through a link that another
// user put in a shared sticky folder (ReplaceResult::ForeignLink).
void reportForeignLink(const char* link);

// The kind's part of its chunk and data record file names: "words" or "trans".
const char* chunkFileTag(ChunkKind kind);

inline constexpr const char* kFilterDump = "_filter.txt";
inline constexpr const char* kTableDump = "_tableDebug.txt";
inline constexpr const char* kChunkInput = "1.bin";
inline constexpr const char* kChunkOutput = "2.bin";
inline constexpr const char* kHeaderRecordFile = "rec_0.bin";
inline constexpr const char* kPrefixRecordFile = "rec_tab.bin";
inline constexpr const char* kWordIndexFile = "rec_indW.bin";
inline constexpr const char* kDefinitionIndexFile = "rec_indT.bin";
inline constexpr const char* kAboutRecordFile = "rec_about.bin";
inline constexpr const char* kAbbrRecordFile = "rec_abbr.bin";
inline constexpr const char* kWordFontRecordFile = "rec_fntWords.bin";
inline constexpr const char* kDefinitionFontRecordFile = "rec_fntTrans.bin";
inline constexpr const char* kKeyboardRecordFile = "rec_kbd.bin";
inline constexpr const char* kWordFontSource = "_fntWords.txt";

// "words_%06ld_%05ld.bin" and "trans_%06ld_%05ld.bin".
std::string chunkFileName(ChunkKind kind, long first, long count);
// "rec_%s_%06ld.bin".
std::string dataRecordName(ChunkKind kind, long record);
// "rec_%s_*.bin", for a listing of the kind's data records.
std::string dataRecordPattern(ChunkKind kind);

// A chunk file name of the kind: its first entry index and entry count.
bool parseChunkFileName(const std::string& name, ChunkKind kind, long* first, long* count);
// A data record name of the kind ("rec_" kind "_" six digits ".bin").
bool isDataRecordName(const std::string& name, ChunkKind kind);
// Any file name of the patterns above.
bool isBuildFileName(const std::string& name);

// The names of the working folder's files (unsorted); empty when the folder
// cannot be read.
std::vector<std::string> listWorkFolder();

// The working-folder path of a name into path. False, with path empty, after
// the fatal report of a path that is too long.
[[nodiscard]] bool workFile(const char* name, std::string& path);

// Writes a record file of the working folder from its start. Returns false
// after the fatal report "could not create %s file\n" or "could not write
// %s file\n".
[[nodiscard]] bool writeRecordFile(const char* name, const void* data, size_t size);
// The same without the report: false with the report's text in *failure,
// for a caller that must first stop its threads.
bool writeWorkingFile(const char* name, const void* data, size_t size, std::string* failure);

// A record of the database: its bytes go to into (replaced), and in debug
// mode to its record file too, so that an author sees every record. Returns
// false after the fatal report of writeRecordFile.
[[nodiscard]] bool keepRecord(const char* name, const void* data, size_t size,
                              std::vector<uint8_t>& into);

// Removes every file of the patterns above from the working folder, and no
// other file.
void removeBuildFiles();

}  // namespace qv
