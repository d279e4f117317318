// Database file, every multi-byte value big-endian:
//
//   +0           78     database header
//     +0   32  name: the dictionary identifier, 0-terminated, zero-filled
//     +32  2   attributes 0
//     +34  2   version 1
//     +36  4   creation date (seconds since 1970 + 2082859196)
//     +40  4   modification date (the same)
//     +44  4   last backup date 0
//     +48  4   modification number 0
//     +52  4   application info 0
//     +56  4   sort info 0
//     +60  4   type "DICT"
//     +64  4   creator "Glsv"
//     +68  4   unique ID seed 0
//     +72  4   next record list 0
//     +76  2   number of records N
//   +78          8 * N  record entries: +0 4 offset of the record in the
//                       file, +4 1 attributes 0, +5 3 unique ID 0
//   +78 + 8N     2      filler 00 00
//   +80 + 8N            the records back to back, in record order:
//                       rec_0, rec_tab, rec_indW, rec_indT, rec_words_*,
//                       rec_trans_*, then those present of rec_about,
//                       rec_abbr, rec_fntWords, rec_fntTrans, rec_kbd
#include "builder/database_writer.h"

#include <sys/stat.h>  // fstat

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/cleanup.h"
#include "base/files.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/db_format.h"

namespace qv {

namespace {

std::string_view asText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Through a new file beside the output path, renamed over it once complete,
// so a failed build never leaves a truncated database and never loses the
// previous one.
bool writeOutputFile(const std::vector<uint8_t>& head, const std::vector<uint8_t>& records) {
  const std::string path = g_settings.outputPath;
  switch (replaceFile(path, {asText(head), asText(records)})) {
    case ReplaceResult::Done: return true;
    case ReplaceResult::NotARegularFile:
      // A FIFO or a device there is not the author's database; a link to a
      // database has its target replaced instead.
      reportFatal("%s is not a regular file\n", path.c_str());
      return false;
    case ReplaceResult::CannotWrite:
      reportFatal("could not write %s file\n", path.c_str());
      return false;
    case ReplaceResult::CannotCreate:
    case ReplaceResult::CannotRename: break;
  }
  reportFatal("could not create %s file\n", path.c_str());
  return false;
}

}  // namespace

uint32_t databaseDate() {
  unsigned long long seconds = static_cast<unsigned long long>(std::time(nullptr));
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && *epoch != '\0' &&
      std::strspn(epoch, "0123456789") == std::strlen(epoch)) {
    errno = 0;
    const unsigned long long value = std::strtoull(epoch, nullptr, 10);
    if (errno == 0) seconds = value;
  }
  return static_cast<uint32_t>(seconds + db::kDateOffset);
}

bool appendRecordFile(const char* name) {
  std::string path;
  if (!workFile(name, path)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return true;
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0) {
    std::fclose(f);
    reportFatal("could not read %s file\n", path.c_str());
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size > db::kMaxRecordSize) {
    std::fclose(f);
    reportFatal("%s is %zu bytes, more than the %zu bytes a record can hold\n", path.c_str(), size,
                db::kMaxRecordSize);
    return false;
  }
  std::vector<uint8_t>& data = g_build.recordData_;
  const size_t at = data.size();
  data.resize(at + size);
  const bool read = size == 0 || std::fread(data.data() + at, 1, size, f) == size;
  std::fclose(f);
  if (!read) {
    data.resize(at);
    reportFatal("could not read %s file\n", path.c_str());
    return false;
  }
  if (!g_settings.debug) std::remove(path.c_str());
  g_build.recordSizes_.push_back(static_cast<uint32_t>(size));
  g_build.recordDataSize_ += static_cast<uint32_t>(size);
  return true;
}

bool appendRecordGroup(const char* pattern, int32_t* appended) {
  const char* star = std::strchr(pattern, '*');
  const std::string prefix(pattern, star != nullptr ? static_cast<size_t>(star - pattern) : 0);
  const std::string suffix = star != nullptr ? star + 1 : "";
  std::vector<std::string> names;
  for (std::string& name : listWorkFolder()) {
    if (name.size() != prefix.size() + 6 + suffix.size()) continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(prefix.size() + 6, suffix.size(), suffix) != 0) continue;
    if (std::strspn(name.c_str() + prefix.size(), "0123456789") < 6) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  *appended = 0;
  for (const std::string& name : names) {
    const size_t before = g_build.recordSizes_.size();
    if (!appendRecordFile(name.c_str())) return false;
    *appended += static_cast<int32_t>(g_build.recordSizes_.size() - before);
  }
  return true;
}

bool writeDatabase() {
  BuildState& b = g_build;
  b.recordSizes_.clear();
  b.recordData_.clear();
  b.recordDataSize_ = 0;

  std::vector<uint8_t>& head = b.databaseHeader_;
  head.assign(db::kDatabaseHeaderSize, 0);
  const size_t idLength = std::min(std::strlen(g_settings.identifier), db::kNameSize - 1);
  std::memcpy(head.data() + db::container::kName, g_settings.identifier, idLength);
  putBE16(head.data() + db::container::kVersion, db::kContainerVersion);
  const uint32_t date = databaseDate();
  putBE32(head.data() + db::container::kCreationDate, date);
  putBE32(head.data() + db::container::kModificationDate, date);
  std::memcpy(head.data() + db::container::kType, db::kType, db::kTagSize);
  std::memcpy(head.data() + db::container::kCreator, db::kCreator, db::kTagSize);

  int32_t words = 0;
  int32_t definitions = 0;
  if (!appendRecordFile(kHeaderRecordFile) || !appendRecordFile(kPrefixRecordFile) ||
      !appendRecordFile(kWordIndexFile))
    return false;
  reportProgress(Progress::FixedRecordsAppended);
  if (!appendRecordFile(kDefinitionIndexFile)) return false;
  reportProgress(Progress::DefinitionIndexAppended);
  if (!appendRecordGroup(dataRecordPattern(ChunkKind::Word).c_str(), &words)) return false;
  reportProgress(Progress::WordRecordsAppended);
  if (!appendRecordGroup(dataRecordPattern(ChunkKind::Definition).c_str(), &definitions))
    return false;
  reportProgress(Progress::DefinitionRecordsAppended);
  // The header record numbers the records on W and T; any other number of
  // data record files would shift every record after them.
  if (words != b.wordRecordCount_ || definitions != b.definitionRecordCount_) {
    reportFatal(
        "the working folder holds %d word and %d definition data records where the build "
        "made %d and %d\n",
        words, definitions, b.wordRecordCount_, b.definitionRecordCount_);
    return false;
  }
  if (!appendRecordFile(kAboutRecordFile)) return false;
  reportProgress(Progress::AboutRecordAppended);
  if (!appendRecordFile(kAbbrRecordFile) || !appendRecordFile(kWordFontRecordFile)) return false;
  reportProgress(Progress::AbbrAndFontRecordsAppended);
  if (!appendRecordFile(kDefinitionFontRecordFile)) return false;
  reportProgress(Progress::DefinitionFontRecordAppended);
  if (!appendRecordFile(kKeyboardRecordFile)) return false;
  reportProgress(Progress::Complete);

  const size_t n = b.recordSizes_.size();
  if (n == 0) return true;
  putBE16(head.data() + db::container::kRecordCount, static_cast<uint16_t>(n));
  uint32_t offset =
      static_cast<uint32_t>(db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize);
  for (uint32_t size : b.recordSizes_) {
    uint8_t entry[db::kRecordEntrySize] = {};
    putBE32(entry + db::record_entry::kOffset, offset);
    head.insert(head.end(), entry, entry + sizeof entry);
    offset += size;
  }
  head.insert(head.end(), db::kFillerSize, 0);
  return writeOutputFile(head, b.recordData_);
}

}  // namespace qv
