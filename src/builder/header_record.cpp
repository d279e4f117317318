// Header record rec_0.bin, 550 bytes, big-endian except the CRC:
//
//   +0   4  1
//   +4   2  1
//   +6   2  record number of the prefix table record: 1
//   +8   2  record number of rec_indW.bin: 2
//   +10  2  record number of rec_indT.bin: 3
//   +12  2  first word data record: 4
//   +14  2  first definition data record: 4 + W
//   +16  2  about record, or 0
//   +18  2  abbreviations record, or 0
//   +20  2  definition font record, or 0
//   +22  2  word font record, or 0
//   +24  2  keyboard record, or 0
//   +26  4  entry count
//   +30  2  0
//   +32  2  0
//   +34  4  unicode flag
//   +38  4  large-font flag
//   +42  504 zero
//   +546 4  CRC-32 of bytes 0..545, least significant byte first
//
// The optional records found are numbered from 4 + W + T in the order
// about, abbreviations, word font, definition font, keyboard.
//
// Optional records: the source file's bytes unchanged.
#include "builder/header_record.h"

#include <sys/stat.h>  // fstat
#include <zlib.h>      // crc32

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "base/file_env.h"
#include "base/files.h"
#include "base/printable.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/db_format.h"

namespace qv {

uint32_t crc32(const uint8_t* bytes, size_t length) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (length > 0) {
    const uInt n = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = ::crc32(crc, bytes, n);
    bytes += n;
    length -= n;
  }
  return static_cast<uint32_t>(crc);
}

bool copyOptionalRecord(const char* source, const char* recordName, int32_t* flag,
                        std::vector<uint8_t>& into) {
  // A missing file is no fault: the record is optional. A folder at the
  // path counts as missing; a file there that cannot be opened does not,
  // or the author's text would be left out unsaid.
  FILE* in = openInputFile(source);
  if (in == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) return true;
    setFatalReason(errno);
    reportFatal("could not open %s file\n", printableBytes(source).c_str());
    return false;
  }
  struct stat st {};
  if (::fstat(::fileno(in), &st) != 0) {
    std::fclose(in);
    return true;
  }
  *flag = 1;
  const size_t size = static_cast<size_t>(st.st_size);
  if (size > db::kMaxRecordSize) {
    std::fclose(in);
    reportFatal("%s is %zu bytes, more than the %zu bytes a record can hold; shorten it\n",
                printableBytes(source).c_str(), size, db::kMaxRecordSize);
    return false;
  }
  std::vector<uint8_t> bytes(size);
  // Read whole through the file seam; the stream, just opened, holds
  // nothing yet.
  size_t got = 0;
  int readError = 0;
  while (got < size) {
    const ssize_t n = fileEnv().read(::fileno(in), bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::fclose(in);
  if (got != size) {
    setFatalReason(readError);
    reportFatal("could not read %s file\n", printableBytes(source).c_str());
    return false;
  }
  into = std::move(bytes);
  return !g_settings.debug || writeRecordFile(recordName, into.data(), size);
}

void makeHeaderRecord(uint8_t* r) {
  const BuildState& b = g_build;
  std::memset(r, 0, db::kHeaderRecordSize);
  namespace f = db::header_record;
  putBE32(r + f::kConstant0, db::kHeaderConstant);
  putBE16(r + f::kConstant4, db::kHeaderConstant);
  putBE16(r + f::kPrefixTableRecord, db::kPrefixTableRecord);
  putBE16(r + f::kWordIndexRecord, db::kWordIndexRecord);
  putBE16(r + f::kDefinitionIndexRecord, db::kDefinitionIndexRecord);
  putBE16(r + f::kFirstWordDataRecord, db::kFirstWordDataRecord);
  uint32_t next = db::kFirstWordDataRecord + static_cast<uint32_t>(b.wordRecordCount_);
  putBE16(r + f::kFirstDefinitionDataRecord, static_cast<uint16_t>(next));
  next += static_cast<uint32_t>(b.definitionRecordCount_);
  const struct {
    int32_t found;
    size_t field;
  } optional[] = {{b.aboutFound_, f::kAboutRecord},
                  {b.abbrFound_, f::kAbbreviationsRecord},
                  {b.wordFontFound_, f::kWordFontRecord},
                  {b.definitionFontFound_, f::kDefinitionFontRecord},
                  {b.keyboardFound_, f::kKeyboardRecord}};
  for (const auto& o : optional) {
    if (!o.found) continue;
    putBE16(r + o.field, static_cast<uint16_t>(next));
    ++next;
  }
  putBE32(r + f::kEntryCount, static_cast<uint32_t>(b.entryCount_));
  putBE32(r + f::kUnicode, g_settings.unicode ? 1 : 0);
  putBE32(r + f::kLargeFont, g_settings.largeFont ? 1 : 0);
  const uint32_t crc = crc32(r, f::kCrc);
  for (int i = 0; i < 4; ++i) r[f::kCrc + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool writeHeaderRecord() {
  uint8_t record[db::kHeaderRecordSize];
  makeHeaderRecord(record);
  return keepRecord(kHeaderRecordFile, record, sizeof record, g_build.headerRecord_);
}

}  // namespace qv
