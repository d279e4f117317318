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
#include <unistd.h>    // ftruncate

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/file_env.h"
#include "base/files.h"
#include "base/printable.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/jobs.h"
#include "engine/memory_target.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "format/db_format.h"
#include "format/word_list_format.h"

namespace qv {

namespace {

constexpr char kLF = 10;
constexpr char kTab = 9;

}  // namespace

namespace {

// Where a loaded line's entry lies, as addEntry reads it.
struct EntryParts {
  char* headword = nullptr;  // nullptr: the line has no TAB and holds no entry
  size_t headwordLength = 0;
  char* definition = nullptr;
  size_t definitionLength = 0;
  size_t recordLength = 0;  // of the definition record
};

enum class EntryFault { None, HeadwordTooLong, DefinitionTooLong };

// The line-break escape, left to right over the line: every backslash
// followed by the letter n becomes a space followed by a LF.
void applyEscapes(char* line, size_t length) {
  char* const stop = line + length;
  // memchr finds the few backslashes at the speed of the library.
  for (char* p = line; p + 1 < stop;) {
    p = static_cast<char*>(std::memchr(p, kLineBreakEscape[0], static_cast<size_t>(stop - p - 1)));
    if (p == nullptr) break;
    if (p[1] == kLineBreakEscape[1]) {
      p[0] = ' ';
      p[1] = kLF;
    }
    ++p;
  }
}

// Makes the bytes [from, from + n) of the line, copied to out, what
// applyEscapes would make of them in the line (of length bytes): an escape
// may begin just before them or end just after them.
void copyEscapes(const char* line, size_t length, size_t from, size_t n, uint8_t* out) {
  const size_t begin = from > 0 ? from - 1 : 0;
  const size_t stop = std::min(from + n, length - 1);  // a pair's backslash stands before it
  for (size_t i = begin; i < stop;) {
    const void* found = std::memchr(line + i, kLineBreakEscape[0], stop - i);
    if (found == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(found) - line);
    if (line[i + 1] == kLineBreakEscape[1]) {
      if (i >= from) out[i - from] = ' ';
      if (i + 1 < from + n) out[i + 1 - from] = kLF;
    }
    ++i;
  }
}

// Byte i of the line as applyEscapes leaves it, read without changing the
// line: a backslash becomes a space just when an n follows it, and that n a
// LF (what the escape writes is never a backslash, so no earlier pair can
// change this one).
char escapedAt(const char* line, size_t length, size_t i) {
  const char c = line[i];
  if (c == kLineBreakEscape[0] && i + 1 < length && line[i + 1] == kLineBreakEscape[1]) return ' ';
  if (c == kLineBreakEscape[1] && i > 0 && line[i - 1] == kLineBreakEscape[0]) return kLF;
  return c;
}

// Finds the entry of the line (of length bytes) as it stands once
// applyEscapes has run over it, without changing it: the escapes may make
// the spaces that are skipped around the headword and the definition.
EntryFault findEntry(char* line, size_t length, EntryParts& e) {
  size_t headword = 0;
  while (headword < length && escapedAt(line, length, headword) == ' ') ++headword;
  const void* found = std::memchr(line + headword, kTab, length - headword);
  if (found == nullptr) return EntryFault::None;
  const auto tab = static_cast<size_t>(static_cast<const char*>(found) - line);
  size_t definition = tab + 1;
  while (definition < length && escapedAt(line, length, definition) == ' ') ++definition;
  size_t end = tab;
  while (end > headword && escapedAt(line, length, end - 1) == ' ') --end;
  e.headword = line + headword;
  e.headwordLength = end - headword;
  e.definition = line + definition;
  e.definitionLength = length - definition;
  e.recordLength = e.definitionLength <= kShortDefinitionLength ? e.definitionLength + 1
                                                                : e.definitionLength + 3;
  if (e.headwordLength > kMaxHeadwordLength) return EntryFault::HeadwordTooLong;
  if (e.recordLength > db::kMaxChunkSize) return EntryFault::DefinitionTooLong;
  return EntryFault::None;
}

void reportEntryFault(EntryFault fault, const EntryParts& e) {
  if (fault == EntryFault::HeadwordTooLong)
    reportFatal(
        "the headword \"%.40s...\" is %zu bytes, more than the %d bytes a headword record can "
        "hold; shorten it\n",
        e.headword, e.headwordLength, kMaxHeadwordLength);
  else
    reportFatal(
        "the definition of \"%.*s\" is %zu bytes, more than the %zu bytes a chunk can hold; "
        "shorten it\n",
        static_cast<int>(e.headwordLength), e.headword, e.definitionLength, db::kMaxChunkSize - 3);
}

void reportLongestHeadword(const char* headword, size_t length) {
  reportText("MAX WORD = %.*s (%d)\n", static_cast<int>(length), headword,
             static_cast<int>(length + 1));
}

// Writes the entry's two records at h and d.
void putRecords(const EntryParts& e, uint8_t* h, uint8_t* d) {
  h[0] = static_cast<uint8_t>(e.headwordLength + 1);
  std::memcpy(h + 1, e.headword, e.headwordLength);
  if (e.recordLength <= 255) {
    *d++ = static_cast<uint8_t>(e.recordLength);
  } else {
    *d++ = 0;
    *d++ = static_cast<uint8_t>(e.recordLength >> 8);
    *d++ = static_cast<uint8_t>(e.recordLength);
  }
  std::memcpy(d, e.definition, e.definitionLength);
}

}  // namespace

bool addEntry(char* line) { return addEntry(line, std::strlen(line)); }

bool addEntry(char* line, size_t length) {
  EntryParts e;
  const EntryFault fault = findEntry(line, length, e);
  applyEscapes(line, length);
  if (e.headword == nullptr) return true;
  if (fault != EntryFault::None) {
    reportEntryFault(fault, e);
    return false;
  }
  BuildState& b = g_build;
  const auto L = static_cast<int32_t>(e.headwordLength + 1);
  if (L > b.longestHeadword_) {
    b.longestHeadword_ = L;
    reportLongestHeadword(e.headword, e.headwordLength);
  }
  b.headwordStarts_.push_back(static_cast<uint32_t>(b.headwordSize_));
  const size_t prefix = e.recordLength - e.definitionLength;
  const size_t h = b.headwords_.size();
  const size_t d = b.definitions_.size();
  b.headwords_.resize(h + static_cast<size_t>(L));
  b.definitions_.resize(d + prefix + e.definitionLength);
  putRecords(e, b.headwords_.data() + h, b.definitions_.data() + d);
  b.headwordSize_ += L;
  b.definitionSize_ += static_cast<int32_t>(e.recordLength);
  ++b.entryCount_;
  return true;
}

namespace {

// Each part of the loader writes its piece of the dump in blocks of this
// size: all parts' blocks are held at once.
constexpr size_t kPartDumpBlock = size_t{128} << 10;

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
  FILE* in = openInputFile(path);
  if (in == nullptr) {
    reportFatal("'%s' no such input file\n", printableBytes(path).c_str());
    return false;
  }
  struct stat st {};
  if (::fstat(::fileno(in), &st) == 0 && st.st_size > kMaxWorkingFileSize) {
    std::fclose(in);
    reportFatal(
        "'%s' is %lld bytes, more than the %lld bytes a build can load; split the word list\n",
        printableBytes(path).c_str(), static_cast<long long>(st.st_size),
        static_cast<long long>(kMaxWorkingFileSize));
    return false;
  }
  const ListRead read = list.read(in);
  std::fclose(in);
  if (read != ListRead::Done) {
    list.release();
    reportFatal("'%s' no such input file\n", printableBytes(path).c_str());
    return false;
  }
  list.indexCrLines();
  return true;
}

// The loader's pass over the lines in order is split into parts, one per
// thread. Each part first reads its lines (the escapes applied in place,
// the entries found, the first line that stops loading), so that every part
// knows what it adds to the stores and to the dump; from those sizes each
// part's offsets follow, and then every part writes its records and its
// piece of the dump in place. The stores, the dump and the reports are
// those of one pass: the reports are made in line order once the parts
// have been read, and what the first stopping line leaves out is left out.

// What a line is to the loader.
enum class LineUse : uint8_t {
  Passed,  // too long and without a TAB: passed over before it counts
  Blank,   // nothing left once trimmed
  Dumped,  // written to the dump, no entry (no TAB)
  Entry,   // written to the dump, and an entry
};

// One line as its part read it: where its entry lies within the line.
struct LineEntry {
  uint16_t dumped;  // bytes of the trimmed line
  uint16_t headwordStart;
  uint16_t definitionStart;
  uint16_t definitionLength;
  uint8_t headwordLength;
  LineUse use;
};

// Why a part stopped before its end.
enum class StopKind { None, EmptyLine, LineTooLong, Fault };

struct LoadPart {
  size_t begin = 0;  // lines [begin, end) of the list, in order
  size_t end = 0;
  std::vector<LineEntry> lines;  // of the lines read, up to the stop
  // Up to the stop: bytes each store and the dump take, entries, lines
  // that counted for the line numbers.
  size_t headwordBytes = 0;
  size_t definitionBytes = 0;
  size_t dumpBytes = 0;
  size_t entries = 0;
  long counted = 0;
  // The entries (counted from the part's first) whose headword is longer
  // than every earlier one of the part: the only ones that can be longer
  // than every earlier one at all.
  std::vector<uint32_t> longer;
  StopKind stop = StopKind::None;
  size_t stopLine = 0;  // list index of the stopping line
  EntryFault fault = EntryFault::None;
  EntryParts faultEntry;
  // Where its records and its dump go, once the parts before it are known.
  size_t headwordAt = 0;
  size_t definitionAt = 0;
  size_t dumpAt = 0;
  size_t firstEntry = 0;
  bool dumpFailed = false;
  int dumpError = 0;
};

void readPart(WorkingList& list, LoadPart& part) {
  part.lines.reserve(part.end - part.begin);
  size_t longest = 0;
  for (size_t k = part.begin; k < part.end; ++k) {
    // The lines come in sorted order from all over the list: the places of
    // the next ones, then their text, are fetched while this one is read.
    if (k + 2 * kPrefetchAhead < part.end) prefetch(list.slot(k + 2 * kPrefetchAhead));
    if (k + kPrefetchAhead < part.end) prefetch(list.line(k + kPrefetchAhead).text);
    const ListLine& next = list.line(k);
    char* line = next.text;
    LineEntry le{};
    if (next.length > static_cast<size_t>(kMaxLineLength)) {
      // One without a TAB holds no entry (a long comment line of a TAB word
      // list): it is passed over before its length counts.
      if (std::memchr(line, kTab, next.length) != nullptr) {
        part.stop = StopKind::LineTooLong;
        part.stopLine = k;
        return;
      }
      le.use = LineUse::Passed;
      part.lines.push_back(le);
      continue;
    }
    // A zero byte ends the line where it stands.
    const void* zero = std::memchr(line, '\0', next.length);
    size_t n =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - line) : next.length;
    if (n == 0) {
      part.stop = StopKind::EmptyLine;
      part.stopLine = k;
      return;
    }
    ++part.counted;
    while (n > 0 && (line[n - 1] == kLF || line[n - 1] == ' ')) --n;
    if (n == 0) {
      le.use = LineUse::Blank;
      part.lines.push_back(le);
      continue;
    }
    le.dumped = static_cast<uint16_t>(n);
    EntryParts e;
    const EntryFault fault = findEntry(line, n, e);
    if (fault != EntryFault::None) {
      // The line is dumped before its entry is refused.
      part.stop = StopKind::Fault;
      part.stopLine = k;
      part.fault = fault;
      part.faultEntry = e;
      part.dumpBytes += n + 2;
      le.use = LineUse::Dumped;
      part.lines.push_back(le);
      return;
    }
    part.dumpBytes += n + 2;
    if (e.headword == nullptr) {
      le.use = LineUse::Dumped;
      part.lines.push_back(le);
      continue;
    }
    le.use = LineUse::Entry;
    le.headwordStart = static_cast<uint16_t>(e.headword - line);
    le.headwordLength = static_cast<uint8_t>(e.headwordLength);
    le.definitionStart = static_cast<uint16_t>(e.definition - line);
    le.definitionLength = static_cast<uint16_t>(e.definitionLength);
    part.lines.push_back(le);
    if (e.headwordLength + 1 > longest) {
      longest = e.headwordLength + 1;
      part.longer.push_back(static_cast<uint32_t>(part.entries));
    }
    part.headwordBytes += e.headwordLength + 1;
    part.definitionBytes += e.recordLength;
    ++part.entries;
  }
}

size_t recordLengthOf(const LineEntry& le) {
  return le.definitionLength <= kShortDefinitionLength ? le.definitionLength + 1u
                                                       : le.definitionLength + 3u;
}

// Writes the part's records into the stores and its lines into the dump (a
// file descriptor, or -1 for none).
void writePart(WorkingList& list, LoadPart& part, int dump) {
  BuildState& b = g_build;
  uint8_t* h = b.headwords_.data() + part.headwordAt;
  DefinitionSource* d = b.definitionSources_.data() + part.firstEntry;
  uint32_t* starts = b.headwordStarts_.data() + part.firstEntry;
  auto at = static_cast<uint32_t>(part.headwordAt);
  std::string block;
  if (dump >= 0) block.reserve(std::min(kPartDumpBlock, part.dumpBytes) + 2 * kMaxLineLength);
  off_t dumpAt = static_cast<off_t>(part.dumpAt);
  const auto flush = [&] {
    const char* p = block.data();
    size_t left = block.size();
    while (left > 0 && !part.dumpFailed) {
      const ssize_t w = fileEnv().writeAt(dump, p, left, dumpAt);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        part.dumpFailed = true;
        part.dumpError = w < 0 ? errno : ENOSPC;
        break;
      }
      p += w;
      left -= static_cast<size_t>(w);
      dumpAt += w;
    }
    block.clear();
  };
  for (size_t i = 0; i < part.lines.size(); ++i) {
    const LineEntry& le = part.lines[i];
    if (le.use == LineUse::Passed || le.use == LineUse::Blank) continue;
    const size_t k = part.begin + i;
    // As in readPart: the places of the next lines, then their text.
    if (k + 2 * kPrefetchAhead < part.begin + part.lines.size())
      prefetch(list.slot(k + 2 * kPrefetchAhead));
    if (k + kPrefetchAhead < part.begin + part.lines.size())
      prefetch(list.line(k + kPrefetchAhead).text);
    char* line = list.line(k).text;
    if (dump >= 0 && !part.dumpFailed) {
      block.append(line, le.dumped);
      block.append("\r\n", 2);
      if (block.size() >= kPartDumpBlock) flush();
    }
    if (le.use != LineUse::Entry) continue;
    // The dump holds the line as it was read; the store, with its escapes,
    // made in the store's copy, and so does each definition record as its
    // chunk is made: the line itself is never written, so the pages of a
    // mapped list stay the file's.
    h[0] = static_cast<uint8_t>(le.headwordLength + 1);
    std::memcpy(h + 1, line + le.headwordStart, le.headwordLength);
    copyEscapes(line, le.dumped, le.headwordStart, le.headwordLength, h + 1);
    *d++ = {line, le.dumped, le.definitionStart, le.definitionLength};
    *starts++ = at;
    at += le.headwordLength + 1u;
    h += le.headwordLength + 1u;
  }
  if (dump >= 0 && !block.empty()) flush();
}

// The chunks of a kind cut from the record lengths of the lines read: the
// cut the stores' walk would make (see chunks.cpp), made here while the
// lengths are at hand in line order.
void planChunksFrom(const std::vector<LoadPart>& parts, size_t used, bool words,
                    std::vector<ChunkPlan>& plans) {
  plans.clear();
  ChunkPlanner planner(plans, db::kMaxChunkSize);
  for (size_t p = 0; p < used; ++p) {
    for (const LineEntry& le : parts[p].lines) {
      if (le.use != LineUse::Entry) continue;
      planner.add(words ? le.headwordLength + 1u : recordLengthOf(le));
    }
  }
  planner.finish();
}

unsigned loadJobs() {
  return g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
}

// Fewer lines than this per part are not worth a thread.
constexpr size_t kMinLinesPerPart = 4096;

// Runs work(p) for every part, on threads where they can be had. Memory
// that runs out on any of them runs out for the caller, as on one thread.
template <typename Work>
void forEachPart(size_t parts, Work work) {
  std::atomic<bool> outOfMemory{false};
  auto guarded = [&](size_t p) {
    try {
      work(p);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  runParts(parts, guarded);
  if (outOfMemory) throw std::bad_alloc();
}

bool loadLines(WorkingList& list) {
  const char* path = g_settings.inputPath;
  const int64_t size = list.fileSize();
  if (size > kMaxWorkingFileSize) {
    reportFatal(
        "'%s' is %lld bytes, more than the %lld bytes a build can load; split the word list\n",
        printableBytes(path).c_str(), static_cast<long long>(size),
        static_cast<long long>(kMaxWorkingFileSize));
    return false;
  }

  const size_t count = list.lineCount();
  const size_t partCount = std::clamp<size_t>(count / kMinLinesPerPart, 1, loadJobs());
  std::vector<LoadPart> parts(partCount);
  for (size_t p = 0; p < partCount; ++p) {
    parts[p].begin = count * p / partCount;
    parts[p].end = count * (p + 1) / partCount;
  }
  forEachPart(partCount, [&](size_t p) { readPart(list, parts[p]); });

  // The parts up to the first that stops, and the offsets of each.
  size_t used = 0;
  size_t headwordBytes = 0;
  size_t definitionBytes = 0;
  size_t dumpBytes = 0;
  size_t entries = 0;
  long counted = 0;
  const LoadPart* stopped = nullptr;
  while (used < partCount) {
    LoadPart& part = parts[used++];
    part.headwordAt = headwordBytes;
    part.definitionAt = definitionBytes;
    part.dumpAt = dumpBytes;
    part.firstEntry = entries;
    headwordBytes += part.headwordBytes;
    definitionBytes += part.definitionBytes;
    dumpBytes += part.dumpBytes;
    entries += part.entries;
    if (part.stop != StopKind::None) {
      stopped = &part;
      break;
    }
    counted += part.counted;
  }

  BuildState& b = g_build;
  // Sized once, each with room for its closing byte; the parts fill them.
  b.headwords_.reserve(headwordBytes + 1);
  b.headwords_.resize(headwordBytes);
  b.definitionSources_.resize(entries);
  b.headwordStarts_.resize(entries);

  std::string filterPath;
  if (!workFile(kFilterDump, filterPath)) return false;
  // A dump that cannot be created is done without.
  const int dump = g_memory.noWorkingFiles ? -1 : rewriteWorkFile(filterPath.c_str());
  forEachPart(used, [&](size_t p) { writePart(list, parts[p], dump); });

  // The reports, in line order.
  for (size_t p = 0; p < used; ++p) {
    for (uint32_t i : parts[p].longer) {
      // As the store holds it, with its escapes.
      const uint8_t* record = seekHeadword(static_cast<int32_t>(parts[p].firstEntry + i));
      const auto L = static_cast<int32_t>(record[0]);
      if (L <= b.longestHeadword_) continue;
      b.longestHeadword_ = L;
      reportLongestHeadword(reinterpret_cast<const char*>(record + 1), record[0] - 1u);
    }
  }
  b.headwordSize_ = static_cast<int32_t>(headwordBytes);
  b.definitionSize_ = static_cast<int32_t>(definitionBytes);
  b.entryCount_ = static_cast<int32_t>(entries);
  planChunksFrom(parts, used, true, b.chunkPlans_[0]);
  planChunksFrom(parts, used, false, b.chunkPlans_[1]);
  b.plannedEntries_[0] = b.plannedEntries_[1] = b.entryCount_;

  bool ok = true;
  bool dumpFailed = false;
  int dumpError = 0;
  if (dump >= 0) {
    for (size_t p = 0; p < used && !dumpFailed; ++p) {
      dumpFailed = parts[p].dumpFailed;
      dumpError = parts[p].dumpError;
    }
    if (!dumpFailed && ::ftruncate(dump, static_cast<off_t>(dumpBytes)) != 0) {
      dumpFailed = true;
      dumpError = errno;
    }
    if (fileEnv().close(dump) != 0 && !dumpFailed) {
      dumpFailed = true;
      dumpError = errno;
    }
  }
  if (stopped != nullptr && stopped->stop == StopKind::LineTooLong) {
    const ListLine& line = list.line(stopped->stopLine);
    reportFatal(
        "line %ld of the working file is %zu bytes, more than the %d bytes a line can "
        "hold; shorten its entry\n",
        counted + stopped->counted + 1, line.length, kMaxLineLength);
    ok = false;
  } else if (stopped != nullptr && stopped->stop == StopKind::Fault) {
    reportEntryFault(stopped->fault, stopped->faultEntry);
    ok = false;
  }
  if (dumpFailed) dropDump(filterPath, dumpError);
  return ok;
}

}  // namespace

bool listUnchanged(const WorkingList& list) {
  if (!list.changedWhileRead()) return true;
  // What was read of a mapped list that changed meanwhile may not be the
  // list.
  reportFatal(
      "%s changed while the build read it; build it again\n",
      printableBytes(g_diagnostics.wordList.empty() ? g_settings.inputPath : g_diagnostics.wordList)
          .c_str());
  return false;
}

bool loadEntries(WorkingList& list) {
  resetBuildState();
  bool ok = list.held() || readWorkingFile(list);
  if (ok) ok = loadLines(list);
  if (ok) ok = listUnchanged(list);
  // The headword store holds its text now; the definitions stay in the
  // lines, which the build keeps until the chunks are made (or the build
  // ends).
  g_build.list_.swap(list);
  g_build.list_.releaseIndex();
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

bool checkSomeEntries() {
  // Records of length 1 are empty: entries with neither headword nor
  // definition (a CSV line of zero bytes) hold nothing either.
  const BuildState& b = g_build;
  if (b.entryCount_ > 0 && (b.headwordSize_ > b.entryCount_ || b.definitionSize_ > b.entryCount_))
    return true;
  const Diagnostics& d = g_diagnostics;
  const std::string name = printableBytes(d.wordList.empty() ? g_settings.inputPath : d.wordList);
  const size_t noTab = d.of(Change::NoTab).size();
  std::string held;
  if (noTab == 1)
    held = "its one line holds no TAB between headword and definition";
  else if (noTab > 1)
    held = "none of its " + std::to_string(noTab) +
           " lines holds a TAB between headword and definition";
  else if (d.zeroBytes > 0)
    held = "it holds " + std::to_string(d.zeroBytes) + " zero bytes and no entry";
  else if (b.entryCount_ > 0)
    held = "its entries have neither headword nor definition";
  else
    held = "it holds no entry";
  // The editor's list is its grid, written by the editor itself.
  if (g_host == Host::Editor)
    reportFatal("the word list gives no entry: %s; fill in a headword and its definition\n",
                held.c_str());
  else
    reportFatal(
        "the word list %s gives no entry: %s; is it in another encoding (--encoding=) or "
        "separated by another character?\n",
        name.c_str(), held.c_str());
  return false;
}

size_t makeDefinitionRecords(int32_t first, int32_t count, uint8_t* out) {
  const BuildState& b = g_build;
  uint8_t* d = out;
  for (int32_t k = first; k < first + count; ++k) {
    const DefinitionSource& s = b.definitionSources_[static_cast<size_t>(k)];
    const size_t n = s.length;
    const size_t record = n <= static_cast<size_t>(kShortDefinitionLength) ? n + 1 : n + 3;
    if (record <= 255) {
      *d++ = static_cast<uint8_t>(record);
    } else {
      *d++ = 0;
      *d++ = static_cast<uint8_t>(record >> 8);
      *d++ = static_cast<uint8_t>(record);
    }
    std::memcpy(d, s.line + s.start, n);
    copyEscapes(s.line, s.lineLength, s.start, n, d);
    d += n;
  }
  return static_cast<size_t>(d - out);
}

Store definitionRecords() {
  const BuildState& b = g_build;
  if (b.definitionSources_.empty()) return b.definitions_;
  Store store(static_cast<size_t>(b.definitionSize_) + 1);
  const size_t n = makeDefinitionRecords(0, b.entryCount_, store.data());
  store[n] = 0;
  return store;
}

const uint8_t* seekHeadword(int32_t k) {
  return g_build.headwords_.data() + g_build.headwordStarts_[static_cast<size_t>(k)];
}

}  // namespace qv
