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

namespace qv {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kTab = 9;

void append(std::vector<uint8_t>& store, const char* bytes, size_t n) {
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

// The working file is read in blocks of this size; a block and the part of
// a line carried over from the block before it are all of the file that is
// in memory at once.
constexpr size_t kReadBlock = 1 << 20;

class LineReader {
 public:
  explicit LineReader(FILE* in) : in_(in) {
    g_build.image_.resize(kReadBlock + static_cast<size_t>(kMaxLineLength) + 1);
  }

  // The next line, without its CR (and the LF after it), zero-terminated in
  // place; nullptr at the end of the file. *length is the line's length.
  // A line longer than kMaxLineLength that holds a TAB is returned as
  // nullptr with *tooLong set and *length its full length. One without a
  // TAB holds no entry (a long comment line of a TAB word list) and is
  // passed over before its length counts.
  char* next(size_t* length, bool* tooLong) {
    std::vector<char>& buf = g_build.image_;
    *tooLong = false;
    for (;;) {
      if (skipLf_ && pos_ < have_) {
        if (buf[pos_] == kLF) ++pos_;
        skipLf_ = false;
      }
      char* line = buf.data() + pos_;
      char* cr = static_cast<char*>(std::memchr(line, kCR, have_ - pos_));
      if (cr != nullptr || (eof_ && pos_ < have_)) {
        const size_t n = cr != nullptr ? static_cast<size_t>(cr - line) : have_ - pos_;
        if (n > static_cast<size_t>(kMaxLineLength)) {
          if (passOver(n, cr != nullptr, length)) continue;
          *tooLong = true;
          return nullptr;
        }
        line[n] = '\0';
        pos_ += n + (cr != nullptr ? 1 : 0);
        skipLf_ = cr != nullptr;
        *length = n;
        return line;
      }
      if (eof_) return nullptr;
      if (have_ - pos_ > static_cast<size_t>(kMaxLineLength)) {
        if (passOver(have_ - pos_, false, length)) continue;
        *tooLong = true;
        return nullptr;
      }
      fill();
    }
  }

  bool failed() const { return failed_; }

 private:
  void fill() {
    std::vector<char>& buf = g_build.image_;
    std::memmove(buf.data(), buf.data() + pos_, have_ - pos_);
    have_ -= pos_;
    pos_ = 0;
    const size_t n = std::fread(buf.data() + have_, 1, kReadBlock, in_);
    if (n == 0) {
      eof_ = true;
      failed_ = std::ferror(in_) != 0;
    }
    have_ += n;
  }

  // Reads a line too long to hold to its end, of which seen bytes are in the
  // buffer. True when it holds no TAB: it has then been passed over. False
  // for one with a TAB, with *length its full length for the report.
  bool passOver(size_t seen, bool ended, size_t* length) {
    std::vector<char>& buf = g_build.image_;
    bool tab = std::memchr(buf.data() + pos_, kTab, seen) != nullptr;
    size_t total = seen;
    pos_ += seen;
    while (!ended && !eof_) {
      pos_ = have_ = 0;
      fill();
      const void* cr = std::memchr(buf.data(), kCR, have_);
      ended = cr != nullptr;
      const size_t n =
          ended ? static_cast<size_t>(static_cast<const char*>(cr) - buf.data()) : have_;
      tab = tab || std::memchr(buf.data(), kTab, n) != nullptr;
      total += n;
      pos_ = n;
    }
    if (tab) {
      *length = total;
      return false;
    }
    if (ended) {
      ++pos_;  // the CR
      skipLf_ = true;
    }
    return true;
  }

  FILE* in_;
  size_t pos_ = 0;
  size_t have_ = 0;
  bool eof_ = false;
  bool skipLf_ = false;
  bool failed_ = false;
};

}  // namespace

bool loadEntries() {
  resetBuildState();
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
  // The definition store holds about what the file holds; reserving it once
  // saves the copies of a growing buffer.
  if (st.st_size > 0) g_build.definitions_.reserve(static_cast<size_t>(st.st_size) + 1);

  std::string filterPath;
  if (!workFile(kFilterDump, filterPath)) {
    std::fclose(in);
    return false;
  }
  // A dump that cannot be created is done without.
  FILE* filter = createWorkFile(filterPath.c_str());
  bool filterFailed = false;
  // The dump is as large as the list: written in large blocks, not in the
  // stream's pages of a few kilobytes.
  std::vector<char> filterBuffer;
  if (filter != nullptr) {
    filterBuffer.resize(kReadBlock);
    std::setvbuf(filter, filterBuffer.data(), _IOFBF, filterBuffer.size());
  }

  bool ok = true;
  {
    LineReader reader(in);
    size_t length = 0;
    bool tooLong = false;
    for (long lineNumber = 1;; ++lineNumber) {
      char* line = reader.next(&length, &tooLong);
      if (tooLong) {
        reportFatal(
            "line %ld of the working file is %zu bytes, more than the %d bytes a line can "
            "hold; shorten its entry\n",
            lineNumber, length, kMaxLineLength);
        ok = false;
        break;
      }
      if (line == nullptr) break;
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
    if (ok && reader.failed()) {
      reportFatal("'%s' no such input file\n", path);
      ok = false;
    }
  }
  std::fclose(in);
  if (filter != nullptr) {
    filterFailed = std::fclose(filter) != 0 || filterFailed;
    // A short dump would mislead whoever reads it for a bug report.
    if (ok && filterFailed) {
      reportFatal("could not write %s file\n", filterPath.c_str());
      ok = false;
    }
  }
  std::vector<char>().swap(g_build.image_);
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

const uint8_t* seekHeadword(int32_t k) {
  return g_build.headwords_.data() + g_build.headwordStarts_[static_cast<size_t>(k)];
}

}  // namespace qv
