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
#include "base/printable.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/memory_target.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/db_format.h"

namespace qv {

namespace {

template <typename Bytes>
std::string_view asText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Through a new file beside the output path, renamed over it once complete,
// so a failed build never leaves a truncated database and never loses the
// previous one.
bool writeOutputFile(std::initializer_list<std::string_view> parts) {
  const std::string path = g_settings.outputPath;
  switch (replaceFile(path, parts)) {
    case ReplaceResult::Done: return true;
    case ReplaceResult::NotARegularFile:
      // A FIFO or a device there is not the author's database; a link to a
      // database has its target replaced instead.
      reportFatal("%s is not a regular file\n", printableBytes(path).c_str());
      return false;
    case ReplaceResult::ForeignLink: {
      std::string link;
      replacementTarget(path, &link);
      reportForeignLink(link.c_str());
      return false;
    }
    case ReplaceResult::CannotWrite:
      setFatalReason(errno);
      reportFatal("could not write %s file\n", printableBytes(path).c_str());
      return false;
    case ReplaceResult::CannotCreate:
    case ReplaceResult::CannotRename: break;
  }
  setFatalReason(errno);
  reportFatal("could not create %s file\n", printableBytes(path).c_str());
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

namespace {

// The records in record order, as parts of the file to write.
class Assembly {
 public:
  // One record held in memory; absent ones are left out (an optional record
  // whose source did not exist). False after a fatal report.
  bool add(const char* name, const std::vector<uint8_t>& bytes, bool present = true) {
    if (!present) return true;
    if (bytes.size() > db::kMaxRecordSize) {
      std::string path;
      if (!workFile(name, path)) return false;
      reportFatal("%s is %zu bytes, more than the %zu bytes a record can hold\n",
                  printableBytes(path).c_str(), bytes.size(), db::kMaxRecordSize);
      return false;
    }
    sizes_.push_back(static_cast<uint32_t>(bytes.size()));
    return true;
  }

  // A kind's data records, back to back in one buffer.
  void addGroup(const std::vector<uint32_t>& sizes) {
    for (uint32_t size : sizes) sizes_.push_back(size);
  }

  const std::vector<uint32_t>& sizes() const { return sizes_; }

 private:
  std::vector<uint32_t> sizes_;
};

}  // namespace

bool writeDatabase() {
  BuildState& b = g_build;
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

  Assembly records;
  if (!records.add(kHeaderRecordFile, b.headerRecord_) ||
      !records.add(kPrefixRecordFile, b.prefixRecord_) ||
      !records.add(kWordIndexFile, b.chunkIndexRecords_[0]))
    return false;
  reportProgress(Progress::FixedRecordsAppended);
  if (!records.add(kDefinitionIndexFile, b.chunkIndexRecords_[1])) return false;
  reportProgress(Progress::DefinitionIndexAppended);
  records.addGroup(b.dataRecordSizes_[0]);
  reportProgress(Progress::WordRecordsAppended);
  records.addGroup(b.dataRecordSizes_[1]);
  reportProgress(Progress::DefinitionRecordsAppended);
  const auto& optional = b.optionalRecords_;
  if (!records.add(kAboutRecordFile, optional[0], b.aboutFound_)) return false;
  reportProgress(Progress::AboutRecordAppended);
  if (!records.add(kAbbrRecordFile, optional[1], b.abbrFound_) ||
      !records.add(kWordFontRecordFile, optional[2], b.wordFontFound_))
    return false;
  reportProgress(Progress::AbbrAndFontRecordsAppended);
  if (!records.add(kDefinitionFontRecordFile, optional[3], b.definitionFontFound_)) return false;
  reportProgress(Progress::DefinitionFontRecordAppended);
  if (!records.add(kKeyboardRecordFile, optional[4], b.keyboardFound_)) return false;
  reportProgress(Progress::Complete);

  const size_t n = records.sizes().size();
  if (n == 0) return true;
  putBE16(head.data() + db::container::kRecordCount, static_cast<uint16_t>(n));
  uint32_t offset =
      static_cast<uint32_t>(db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize);
  head.reserve(head.size() + db::kRecordEntrySize * n + db::kFillerSize);
  for (uint32_t size : records.sizes()) {
    uint8_t entry[db::kRecordEntrySize] = {};
    putBE32(entry + db::record_entry::kOffset, offset);
    head.insert(head.end(), entry, entry + sizeof entry);
    offset += size;
    b.recordDataSize_ += size;
  }
  head.insert(head.end(), db::kFillerSize, 0);
  // The records go straight from where the build holds them; an absent
  // optional record's buffer is empty.
  if (g_memory.database != nullptr) {
    std::vector<uint8_t>& out = *g_memory.database;
    out.clear();
    out.reserve(head.size() + b.recordDataSize_);
    for (std::string_view part :
         {asText(head), asText(b.headerRecord_), asText(b.prefixRecord_),
          asText(b.chunkIndexRecords_[0]), asText(b.chunkIndexRecords_[1]),
          asText(b.dataRecords_[0]), asText(b.dataRecords_[1]), asText(optional[0]),
          asText(optional[1]), asText(optional[2]), asText(optional[3]), asText(optional[4])})
      out.insert(out.end(), part.begin(), part.end());
    return true;
  }
  return writeOutputFile({asText(head), asText(b.headerRecord_), asText(b.prefixRecord_),
                          asText(b.chunkIndexRecords_[0]), asText(b.chunkIndexRecords_[1]),
                          asText(b.dataRecords_[0]), asText(b.dataRecords_[1]), asText(optional[0]),
                          asText(optional[1]), asText(optional[2]), asText(optional[3]),
                          asText(optional[4])});
}

}  // namespace qv
