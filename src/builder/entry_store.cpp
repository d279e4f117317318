// Headword store, one record per entry, back to back, then one 0 byte:
//
//   +0  1      L = headword length + 1 (1..255)
//   +1  L - 1  headword bytes
//
// Definition store, one record per entry, back to back, then one 0 byte:
//
//   n <= 254:  +0 1 R = n + 1,           +1 n text bytes
//   n >= 255:  +0 1 0, +1 2 R = n + 3 (big-endian), +3 n text bytes
#include "builder/entry_store.h"

#include <sys/stat.h>  // fstat

#include <cstdio>
#include <cstring>
#include <string>

#include "base/files.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/db_format.h"
#include "format/word_list_format.h"
#include "input/working_list.h"

namespace qv {

namespace {

constexpr char kLF = 10;
constexpr char kTab = 9;

void append(Store& store, const char* bytes, size_t n) {
  store.insert(store.end(), reinterpret_cast<const uint8_t*>(bytes),
               reinterpret_cast<const uint8_t*>(bytes) + n);
}

}  // namespace

bool addEntry(char* line) { return addEntry(line, std::strlen(line)); }

bool addEntry(char* line, size_t length) {
  char* const stop = line + length;
  // memchr finds the few backslashes at the speed of the library.
  for (char* p = line; p < stop;) {
    p = static_cast<char*>(std::memchr(p, kLineBreakEscape[0], static_cast<size_t>(stop - p)));
    if (p == nullptr) break;
    if (p[1] == kLineBreakEscape[1]) {
      p[0] = ' ';
      p[1] = kLF;
    }
    ++p;
  }
  char* headword = line;
  while (*headword == ' ') ++headword;
  char* tab = static_cast<char*>(std::memchr(headword, kTab, static_cast<size_t>(stop - headword)));
  if (tab == nullptr) return true;
  char* definition = tab + 1;
  while (*definition == ' ') ++definition;
  char* end = tab;
  while (end > headword && end[-1] == ' ') --end;
  *end = '\0';

  const size_t headwordLength = static_cast<size_t>(end - headword);
  const size_t definitionLength = static_cast<size_t>(stop - definition);
  if (headwordLength > kMaxHeadwordLength) {
    reportFatal(
        "the headword \"%.40s...\" is %zu bytes, more than the %d bytes a headword record can "
        "hold; shorten it\n",
        headword, headwordLength, kMaxHeadwordLength);
    return false;
  }
  const size_t recordLength =
      definitionLength <= kShortDefinitionLength ? definitionLength + 1 : definitionLength + 3;
  if (recordLength > db::kMaxChunkSize) {
    reportFatal(
        "the definition of \"%s\" is %zu bytes, more than the %zu bytes a chunk can hold; "
        "shorten it\n",
        headword, definitionLength, db::kMaxChunkSize - 3);
    return false;
  }

  BuildState& b = g_build;
  const int32_t L = static_cast<int32_t>(headwordLength + 1);
  if (L > b.longestHeadword_) {
    b.longestHeadword_ = L;
    reportText("MAX WORD = %s (%d)\n", headword, L);
  }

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

namespace {

// The dump is written in blocks of this size.
constexpr size_t kFilterBlock = 1 << 20;

// Lines fetched ahead of the one being stored.
constexpr size_t kPrefetchAhead = 8;

inline void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The sorted working file at the input path, as the loader reads a file:
// false after its report.
bool readWorkingFile(WorkingList& list) {
  const char* path = g_settings.inputPath;
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    reportFatal("'%s' no such input file\n", path);
    return false;
  }
  struct stat st {};
  if (::fstat(::fileno(in), &st) == 0 && st.st_size > kMaxWorkingFileSize) {
    std::fclose(in);
    reportFatal(
        "'%s' is %lld bytes, more than the %lld bytes a build can load; split the word list\n",
        path, static_cast<long long>(st.st_size), static_cast<long long>(kMaxWorkingFileSize));
    return false;
  }
  const ListRead read = list.read(in);
  std::fclose(in);
  if (read != ListRead::Done) {
    list.release();
    reportFatal("'%s' no such input file\n", path);
    return false;
  }
  list.indexCrLines();
  return true;
}

bool loadLines(WorkingList& list) {
  const char* path = g_settings.inputPath;
  const int64_t size = list.fileSize();
  if (size > kMaxWorkingFileSize) {
    reportFatal(
        "'%s' is %lld bytes, more than the %lld bytes a build can load; split the word list\n",
        path, static_cast<long long>(size), static_cast<long long>(kMaxWorkingFileSize));
    return false;
  }
  // The definition store holds about what the list holds; reserving it once
  // saves the copies of a growing buffer.
  g_build.definitions_.reserve(static_cast<size_t>(size) + 1);

  std::string filterPath;
  if (!workFile(kFilterDump, filterPath)) return false;
  // A dump that cannot be created is done without.
  FILE* filter = rewriteWorkFile(filterPath.c_str());
  bool filterFailed = false;
  // The dump is as large as the list: written in large blocks, not in the
  // stream's pages of a few kilobytes.
  std::vector<char> filterBuffer;
  if (filter != nullptr) {
    filterBuffer.resize(kFilterBlock);
    std::setvbuf(filter, filterBuffer.data(), _IOFBF, filterBuffer.size());
  }

  bool ok = true;
  long lineNumber = 0;
  const size_t count = list.lineCount();
  for (size_t k = 0; k < count; ++k) {
    // The lines come in sorted order from all over the list: the places of
    // the next ones, then their text, are fetched while this one is stored.
    if (k + 2 * kPrefetchAhead < count) prefetch(list.slot(k + 2 * kPrefetchAhead));
    if (k + kPrefetchAhead < count) prefetch(list.line(k + kPrefetchAhead).text);
    const ListLine& next = list.line(k);
    char* line = next.text;
    if (next.length > static_cast<size_t>(kMaxLineLength)) {
      // One without a TAB holds no entry (a long comment line of a TAB word
      // list): it is passed over before its length counts.
      if (std::memchr(line, kTab, next.length) == nullptr) continue;
      reportFatal(
          "line %ld of the working file is %zu bytes, more than the %d bytes a line can "
          "hold; shorten its entry\n",
          lineNumber + 1, next.length, kMaxLineLength);
      ok = false;
      break;
    }
    ++lineNumber;
    line[next.length] = '\0';
    if (line[0] == '\0') break;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == kLF || line[n - 1] == ' ')) --n;
    line[n] = '\0';
    if (n == 0) continue;
    if (filter != nullptr && !filterFailed) {
      // Only this thread writes the dump: the stream's lock is not needed
      // twice a line.
      filterFailed = ::fwrite_unlocked(line, 1, n, filter) != n ||
                     ::fwrite_unlocked("\r\n", 1, 2, filter) != 2;
    }
    if (!addEntry(line, n)) {
      ok = false;
      break;
    }
  }
  if (filter != nullptr) {
    filterFailed = !endRewrittenFile(filter) || filterFailed;
    filterFailed = std::fclose(filter) != 0 || filterFailed;
    // A short dump would mislead whoever reads it for a bug report.
    if (ok && filterFailed) {
      reportFatal("could not write %s file\n", filterPath.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool loadEntries(WorkingList& list) {
  resetBuildState();
  bool ok = list.held() || readWorkingFile(list);
  if (ok) ok = loadLines(list);
  // The stores hold the text now.
  list.release();
  g_build.headwords_.push_back(0);
  g_build.definitions_.push_back(0);
  if (ok && static_cast<uint32_t>(g_build.entryCount_) > db::kMaxEntries) {
    reportFatal(
        "the word list has %d entries, more than the %u a database can hold; split the "
        "word list\n",
        g_build.entryCount_, db::kMaxEntries);
    ok = false;
  }
  return ok;
}

bool loadEntries() {
  WorkingList list;
  return loadEntries(list);
}

const uint8_t* seekHeadword(int32_t k) {
  return g_build.headwords_.data() + g_build.headwordStarts_[static_cast<size_t>(k)];
}

}  // namespace qv
