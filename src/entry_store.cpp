// Headword store, one record per entry, back to back, then one 0 byte:
//
//   +0  1      L = headword length + 1 (1..255)
//   +1  L - 1  headword bytes
//
// Definition store, one record per entry, back to back, then one 0 byte:
//
//   n <= 254:  +0 1 R = n + 1,           +1 n text bytes
//   n >= 255:  +0 1 0, +1 2 R = n + 3 (big-endian), +3 n text bytes
#include "entry_store.h"

#include <sys/stat.h>  // fstat

#include <cstdio>
#include <cstring>
#include <string>

#include "build_files.h"
#include "build_state.h"
#include "db_format.h"
#include "report.h"
#include "settings.h"
#include "workfile.h"

namespace qv {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kTab = 9;

// Fills image_ with the whole file plus one zero byte. On failure it reports, and after a failed
// stat or a short read it also empties image_, so no partial list is left to parse.
bool readImage(const char* path) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    reportFatal("'%s' no such input file\n", path);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(::fileno(in), &st) == 0;
  // Tested before image.assign, so a file over the limit costs no allocation.
  if (ok && st.st_size > kMaxWorkingFileSize) {
    std::fclose(in);
    reportFatal("'%s' is %lld bytes, more than the %lld bytes a build can load; split the word list\n",
                path, static_cast<long long>(st.st_size), static_cast<long long>(kMaxWorkingFileSize));
    return false;
  }
  std::vector<char>& image = g_build.image_;
  if (ok) {
    const size_t size = static_cast<size_t>(st.st_size);
    // One byte more ends the last line when the file has no final CR.
    image.assign(size + 1, 0);
    ok = std::fread(image.data(), 1, size, in) == size;
  }
  std::fclose(in);
  if (!ok) {
    image.clear();
    reportFatal("'%s' no such input file\n", path);
  }
  return ok;
}

void append(std::vector<uint8_t>& store, const char* bytes, size_t n) {
  store.insert(store.end(), reinterpret_cast<const uint8_t*>(bytes),
               reinterpret_cast<const uint8_t*>(bytes) + n);
}

}  // namespace

// Splits the line at its first tab and adds one record to each store, editing the caller's buffer
// in place. Returns false only after a report; both length checks come before the first push, so a
// refused entry leaves the stores as they were.
bool addEntry(char* line) {
  for (char* p = line; p[0] != '\0'; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      p[0] = ' ';
      p[1] = kLF;
    }
  }
  char* headword = line;
  while (*headword == ' ') ++headword;
  char* tab = std::strchr(headword, kTab);
  // A line without a tab is skipped and the load goes on.
  if (tab == nullptr) return true;
  char* definition = tab + 1;
  while (*definition == ' ') ++definition;
  // Stops at the headword's start, so a field of spaces gives length 0 and L = 1. With no trailing
  // spaces the zero lands on the tab itself.
  char* end = tab;
  while (end > headword && end[-1] == ' ') --end;
  *end = '\0';

  const size_t headwordLength = static_cast<size_t>(end - headword);
  const size_t definitionLength = std::strlen(definition);
  if (headwordLength > kMaxHeadwordLength) {
    reportFatal("the headword \"%.40s...\" is %zu bytes, more than the %d bytes a headword record can "
                "hold; shorten it\n",
                headword, headwordLength, kMaxHeadwordLength);
    return false;
  }
  // The record length counts its own length bytes: 254 text bytes give 255, while 255 give 258,
  // stored below as 0, 1, 2.
  const size_t recordLength =
      definitionLength <= kShortDefinitionLength ? definitionLength + 1 : definitionLength + 3;
  if (recordLength > db::kMaxChunkSize) {
    reportFatal("the definition of \"%s\" is %zu bytes, more than the %zu bytes a chunk can hold; "
                "shorten it\n",
                headword, definitionLength, db::kMaxChunkSize - 3);
    return false;
  }

  BuildState& b = g_build;
  const int32_t L = static_cast<int32_t>(headwordLength + 1);
  if (L > b.longestHeadword_) {
    b.longestHeadword_ = L;
    std::printf("MAX WORD = %s (%d)\n", headword, L);
  }

  // Taken before the size grows, so it is the offset of the length byte: after a first headword
  // "cat" (L = 4) the second starts at 4.
  b.headwordStarts_.push_back(static_cast<uint32_t>(b.headwordSize_));
  b.headwords_.push_back(static_cast<uint8_t>(L));
  append(b.headwords_, headword, headwordLength);
  b.headwordSize_ += L;

  if (recordLength <= 255) {
    b.definitions_.push_back(static_cast<uint8_t>(recordLength));
  } else {
    b.definitions_.push_back(0);
    b.definitions_.push_back(static_cast<uint8_t>(recordLength >> 8));
    b.definitions_.push_back(static_cast<uint8_t>(recordLength));
  }
  append(b.definitions_, definition, definitionLength);
  b.definitionSize_ += static_cast<int32_t>(recordLength);
  ++b.entryCount_;
  return true;
}

// Cuts the image into lines and hands each to addEntry. Once the loop is entered, a failure only
// clears ok and breaks, so the dump is still closed, the image freed and the stores ended.
bool loadEntries() {
  resetBuildState();
  if (!readImage(g_settings.inputPath)) return false;

  const std::string filterPath = workFile(kFilterDump);
  if (filterPath.empty()) return false;
  FILE* filter = createWorkFile(filterPath.c_str());

  std::vector<char>& image = g_build.image_;
  // Leaves out the extra zero byte, which serves as terminator when the last line has no CR.
  const size_t size = image.size() - 1;
  bool ok = true;
  size_t pos = 0;
  for (long lineNumber = 1; pos < size; ++lineNumber) {
    char* line = image.data() + pos;
    char* cr = static_cast<char*>(std::memchr(line, kCR, size - pos));
    const size_t length = cr != nullptr ? static_cast<size_t>(cr - line) : size - pos;
    // Without a CR this passes size, which ends the loop.
    pos += length + 1;
    if (cr != nullptr) {
      *cr = '\0';
      if (pos < size && image[pos] == kLF) ++pos;
    }
    if (length > static_cast<size_t>(kMaxLineLength)) {
      reportFatal("line %ld of the working file is %zu bytes, more than the %d bytes a line can "
                  "hold; shorten its entry\n",
                  lineNumber, length, kMaxLineLength);
      ok = false;
      break;
    }
    // An empty line ends the load with ok still true; a line of spaces alone is skipped further
    // down instead.
    if (line[0] == '\0') break;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == kLF || line[n - 1] == ' ')) --n;
    line[n] = '\0';
    if (n == 0) continue;
    // Written before addEntry edits the line, so the dump keeps the \n escapes and also the lines
    // that have no tab. Without a dump file the load simply goes on.
    if (filter != nullptr) {
      std::fwrite(line, 1, n, filter);
      std::fputs("\r\n", filter);
    }
    if (!addEntry(line)) {
      ok = false;
      break;
    }
  }
  if (filter != nullptr) std::fclose(filter);
  // Swapping with an empty vector gives the memory back, which clear() would not. The stores hold
  // copies, so nothing points into the image any more.
  std::vector<char>().swap(image);
  // L is at least 1, so a 0 where a headword record would start can only be the end.
  g_build.headwords_.push_back(0);
  g_build.definitions_.push_back(0);
  if (ok && static_cast<uint32_t>(g_build.entryCount_) > db::kMaxEntries) {
    reportFatal("the word list has %d entries, more than the %u a database can hold; split the "
                "word list\n",
                g_build.entryCount_, db::kMaxEntries);
    ok = false;
  }
  return ok;
}

// Points at the length byte of entry k, counted from 0 in load order. k is not checked, and the
// pointer holds only until headwords_ grows.
const uint8_t* seekHeadword(int32_t k) {
  return g_build.headwords_.data() + g_build.headwordStarts_[static_cast<size_t>(k)];
}

}  // namespace qv
