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

#include <sys/stat.h>  // fstat, fchmod, umask
#include <unistd.h>    // write, fsync, close, unlink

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

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The new file is made beside the output path and renamed over it once it
// is complete, so a failed build never leaves a truncated database and never
// loses the previous one.
bool writeOutputFile(const std::vector<uint8_t>& head, const std::vector<uint8_t>& records) {
  const std::string path = g_settings.outputPath;
  const size_t slash = path.rfind(kPathSeparator);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp;
  const int fd = createTempFile(folder.c_str(), ("." + base + ".").c_str(), &temp);
  if (fd < 0) {
    reportFatal("could not create %s file\n", path.c_str());
    return false;
  }
  // The temporary file was made private; the database gets the mode a newly
  // created file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, head.data(), head.size()) &&
            writeAll(fd, records.data(), records.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    removeWorkingFile(temp);
    reportFatal("could not write %s file\n", path.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    removeWorkingFile(temp);
    reportFatal("could not create %s file\n", path.c_str());
    return false;
  }
  untrackFile(temp.c_str());
  return true;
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
  const std::string path = workFile(name);
  if (path.empty()) return false;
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
  std::memcpy(head.data(), g_settings.identifier, idLength);
  putBE16(head.data() + 34, 1);
  const uint32_t date = databaseDate();
  putBE32(head.data() + 36, date);
  putBE32(head.data() + 40, date);
  std::memcpy(head.data() + 60, db::kType, 4);
  std::memcpy(head.data() + 64, db::kCreator, 4);

  int32_t words = 0;
  int32_t definitions = 0;
  if (!appendRecordFile(kHeaderRecordFile) || !appendRecordFile(kPrefixRecordFile) ||
      !appendRecordFile(kWordIndexFile))
    return false;
  reportProgress(15);
  if (!appendRecordFile(kDefinitionIndexFile)) return false;
  reportProgress(16);
  if (!appendRecordGroup("rec_words_*.bin", &words)) return false;
  reportProgress(17);
  if (!appendRecordGroup("rec_trans_*.bin", &definitions)) return false;
  reportProgress(18);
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
  reportProgress(19);
  if (!appendRecordFile(kAbbrRecordFile) || !appendRecordFile(kWordFontRecordFile)) return false;
  reportProgress(20);
  if (!appendRecordFile(kDefinitionFontRecordFile)) return false;
  reportProgress(21);
  if (!appendRecordFile(kKeyboardRecordFile)) return false;
  reportProgress(22);

  const size_t n = b.recordSizes_.size();
  if (n == 0) return true;
  putBE16(head.data() + 76, static_cast<uint16_t>(n));
  uint32_t offset =
      static_cast<uint32_t>(db::kDatabaseHeaderSize + db::kRecordEntrySize * n + db::kFillerSize);
  for (uint32_t size : b.recordSizes_) {
    uint8_t entry[db::kRecordEntrySize] = {};
    putBE32(entry, offset);
    head.insert(head.end(), entry, entry + sizeof entry);
    offset += size;
  }
  head.insert(head.end(), db::kFillerSize, 0);
  return writeOutputFile(head, b.recordData_);
}

}  // namespace qv
