// The headword sort. Each headword's collation key is computed once into one
// arena; the sort itself moves small items that carry eight key bytes at a
// time. Equal keys keep the author's order (the line number decides last),
// so homographs stay in the order given and the same word list always gives
// the same database.
//
// Lines without a TAB go after every entry and empty lines last of all: the
// loader drops the first kind and stops at the second, which must therefore
// never stand before an entry.
#include "input/sort.h"

#include <fcntl.h>   // open
#include <unistd.h>  // close

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_env.h"
#include "base/files.h"
#include "base/large_blocks.h"
#include "base/locale_services.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/diagnostics.h"
#include "engine/jobs.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "engine/working_list.h"
#include "format/word_list_format.h"

namespace qv {

namespace {

enum LineKind { kEntry = 0, kNoTab = 1, kEmpty = 2 };

// The headword of an entry line as the loader keeps it: the text before the
// first TAB without the spaces at its start and just before the TAB, so that
// the order is that of the stored headwords.
LineKind kindOf(const char* line, size_t length, size_t& headStart, size_t& headLength) {
  const void* tab = std::memchr(line, '\t', length);
  headStart = 0;
  headLength = 0;
  if (tab == nullptr) return length == 0 ? kEmpty : kNoTab;
  size_t end = static_cast<size_t>(static_cast<const char*>(tab) - line);
  while (headStart < end && line[headStart] == ' ') ++headStart;
  while (end > headStart && line[end - 1] == ' ') --end;
  headLength = end - headStart;
  return kEntry;
}

// The headword of an entry line as the loader stores it: it first makes
// every line-break escape a space and a LF, then trims, so a headword that
// holds an escape is ordered on those bytes and the prefix index meets each
// first character in one run. scratch holds the text when it had to change.
std::string_view storedHeadword(const char* line, size_t length, size_t headStart,
                                size_t headLength, std::string& scratch) {
  const std::string_view trimmed(line + headStart, headLength);
  const size_t tab =
      static_cast<size_t>(static_cast<const char*>(std::memchr(line, '\t', length)) - line);
  if (std::memchr(line, kLineBreakEscape[0], tab) == nullptr) return trimmed;
  scratch.assign(line, tab);
  for (size_t i = 0; i + 1 < scratch.size(); ++i) {
    if (scratch[i] == kLineBreakEscape[0] && scratch[i + 1] == kLineBreakEscape[1]) {
      scratch[i] = ' ';
      scratch[i + 1] = '\n';
    }
  }
  size_t start = 0;
  size_t end = scratch.size();
  while (start < end && scratch[start] == ' ') ++start;
  while (end > start && scratch[end - 1] == ' ') --end;
  return std::string_view(scratch).substr(start, end - start);
}

// A line's place in the sort. It carries the first sixteen bytes of its key,
// so that most comparisons and most ties never reach the key arena.
struct SortItem {
  uint64_t chunk;  // key bytes [8d, 8d + 8) at depth d, big-endian, zero-padded
  uint64_t next;   // key bytes [8, 16), for depth 1
  uint32_t line;
  uint32_t keyLength;
};

// Blocks as large as the list, left unset where made without a value.
using ItemBlock = std::vector<SortItem, LargeBlockAllocator<SortItem>>;
using KeyTable = std::vector<const char*, LargeBlockAllocator<const char*>>;

uint64_t keyChunk(const char* key, size_t length, size_t from) {
  uint64_t chunk = 0;
  for (size_t i = from; i < from + 8; ++i)
    chunk = (chunk << 8) | (i < length ? static_cast<uint8_t>(key[i]) : 0u);
  return chunk;
}

// Least-significant-byte radix sort on the chunks; a byte that all chunks
// share costs no pass.
void radixSort(SortItem* items, size_t n) {
  if (n < 2) return;
  std::vector<size_t> counts(8 * 256);
  for (const SortItem& item : std::span<const SortItem>(items, n))
    for (int b = 0; b < 8; ++b) ++counts[b * 256 + ((item.chunk >> (8 * b)) & 0xFF)];
  ItemBlock buffer(n);
  SortItem* from = items;
  SortItem* to = buffer.data();
  for (int b = 0; b < 8; ++b) {
    size_t* count = &counts[b * 256];
    if (count[(from[0].chunk >> (8 * b)) & 0xFF] == n) continue;
    size_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      const size_t c = count[v];
      count[v] = sum;
      sum += c;
    }
    for (size_t i = 0; i < n; ++i) to[count[(from[i].chunk >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// Sorts the items by their whole keys, then by line. Keys are compared eight
// bytes at a time: a range whose keys agree on their first 8d bytes puts the
// keys that end there first (each is a prefix of every longer key of the
// range; among themselves the shorter goes first), and sorts the rest on
// their next eight bytes.
void sortItems(SortItem* items, size_t n, const char* const* keyAt) {
  struct Range {
    size_t begin;
    size_t end;
    size_t depth;  // keys of the range agree on their first 8 * depth bytes
  };
  std::vector<Range> pending;
  auto addRuns = [&](size_t begin, size_t end, size_t depth) {
    for (size_t i = begin; i < end;) {
      size_t j = i + 1;
      while (j < end && items[j].chunk == items[i].chunk) ++j;
      if (j - i > 1) pending.push_back({i, j, depth});
      i = j;
    }
  };

  radixSort(items, n);
  addRuns(0, n, 1);
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    const size_t agreed = 8 * range.depth;
    SortItem* const first = items + range.begin;
    SortItem* const last = items + range.end;
    const auto rest = std::partition(
        first, last, [agreed](const SortItem& item) { return item.keyLength <= agreed; });
    std::sort(first, rest, [](const SortItem& a, const SortItem& b) {
      return a.keyLength != b.keyLength ? a.keyLength < b.keyLength : a.line < b.line;
    });
    for (auto it = rest; it != last; ++it)
      it->chunk = range.depth == 1 ? it->next : keyChunk(keyAt[it->line], it->keyLength, agreed);
    std::sort(rest, last, [](const SortItem& a, const SortItem& b) { return a.chunk < b.chunk; });
    addRuns(static_cast<size_t>(rest - items), range.end, range.depth + 1);
  }
}

// Fewer items than this are sorted on one thread.
constexpr size_t kMinParallelItems = size_t{1} << 16;
// Fewer items than this per thread are dealt, or moved into the order, on
// one thread.
constexpr size_t kMinItemsPerThread = size_t{1} << 14;
// A share of fewer items than this is sorted by comparing whole keys.
constexpr size_t kMinRadixItems = 512;

// sortItems over the build's threads. The order it makes is the keys' order
// with ties by line, whatever order the items come in, so the items can be
// dealt out by the first two bytes of their keys (a stable counting pass)
// and each share sorted on its own: largest first, each taken by the next
// thread that is free.
void sortItemsOnThreads(ItemBlock& items, const char* const* keyAt, unsigned jobs) {
  const size_t n = items.size();
  if (jobs <= 1 || n < kMinParallelItems) {
    sortItems(items.data(), n, keyAt);
    return;
  }
  constexpr size_t kShares = size_t{1} << 16;
  // The deal is made on the threads too: each counts the shares of its run
  // of items, and from the counts each run's place in every share follows,
  // runs in order, so the dealt items are those of one pass.
  const size_t runs = std::clamp<size_t>(n / kMinItemsPerThread, 1, jobs);
  std::vector<std::vector<uint32_t>> counts(runs);
  runParts(runs, [&](size_t r) {
    std::vector<uint32_t>& count = counts[r];
    count.assign(kShares, 0);
    for (size_t i = n * r / runs; i < n * (r + 1) / runs; ++i) ++count[items[i].chunk >> 48];
  });
  std::vector<uint32_t> starts(kShares + 1, 0);
  {
    uint32_t sum = 0;
    for (size_t b = 0; b < kShares; ++b) {
      starts[b] = sum;
      for (std::vector<uint32_t>& count : counts) {
        const uint32_t c = count[b];
        count[b] = sum;
        sum += c;
      }
    }
    starts[kShares] = sum;
  }
  ItemBlock dealt(n);
  runParts(runs, [&](size_t r) {
    std::vector<uint32_t>& next = counts[r];
    for (size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
      dealt[next[items[i].chunk >> 48]++] = items[i];
  });
  std::vector<uint32_t> order;
  for (size_t b = 0; b < kShares; ++b)
    if (starts[b + 1] - starts[b] > 1) order.push_back(static_cast<uint32_t>(b));
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return starts[a + 1] - starts[a] > starts[b + 1] - starts[b];
  });
  std::atomic<size_t> taken{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      for (size_t k; (k = taken.fetch_add(1)) < order.size();) {
        const uint32_t b = order[k];
        SortItem* const first = dealt.data() + starts[b];
        const size_t count = starts[b + 1] - starts[b];
        if (count >= kMinRadixItems) {
          sortItems(first, count, keyAt);
          continue;
        }
        // A small share is not worth the radix passes' tables: the same
        // order, by whole keys.
        std::sort(first, first + count, [&](const SortItem& a, const SortItem& c) {
          if (a.chunk != c.chunk) return a.chunk < c.chunk;
          const size_t common = std::min(a.keyLength, c.keyLength);
          const int byKey = std::memcmp(keyAt[a.line], keyAt[c.line], common);
          if (byKey != 0) return byKey < 0;
          return a.keyLength != c.keyLength ? a.keyLength < c.keyLength : a.line < c.line;
        });
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  runParts(std::max<size_t>(1, std::min<size_t>(jobs, order.size())), [&](size_t) { work(); });
  if (failed) throw std::bad_alloc();
  items.swap(dealt);
}

SortedEntrySink* g_sortedEntrySink = nullptr;

// The text of a line's headword as the loader keeps it.
std::string_view headwordOf(const ListLine& line) {
  size_t start;
  size_t length;
  kindOf(line.text, line.length, start, length);
  return std::string_view(line.text + start, length);
}

// The runs of sorted entries whose headwords compare equal, run by run.
class EqualRuns {
 public:
  EqualRuns(const LineIndex& lines, const ItemBlock& items, const char* const* keyAt, bool mapped)
      : d_(g_diagnostics), lines_(lines), items_(items), keyAt_(keyAt), mapped_(mapped) {}

  // The end of the run that begins at item i.
  size_t runEnd(size_t i) const {
    size_t j = i + 1;
    while (j < items_.size() && sameKey(items_[i], items_[j])) ++j;
    return j;
  }

  // A shortened headword in the run with another one that was not the same
  // before shortening is a clash.
  void noteClashes(size_t i, size_t j) {
    for (size_t a = i; a < j; ++a) {
      const uint32_t k = items_[a].line;
      if (!d_.workLines[k].shortened) continue;
      for (size_t b = i; b < j; ++b) {
        if (hashOf(items_[b].line) != hashOf(k)) {
          d_.add(Change::ShortenedClash, d_.workLines[k].line);
          break;
        }
      }
    }
  }

  // Under --check the run is a group of the author's lines and their
  // distinct headwords.
  void addGroup(size_t i, size_t j) {
    EqualGroup group;
    for (size_t a = i; a < j; ++a) {
      group.lines.push_back(d_.authorLine(items_[a].line));
      const std::string_view h = headwordOf(lines_[items_[a].line]);
      if (std::find(group.headwords.begin(), group.headwords.end(), h) == group.headwords.end())
        group.headwords.emplace_back(h);
    }
    std::sort(group.lines.begin(), group.lines.end());
    group.lines.erase(std::unique(group.lines.begin(), group.lines.end()), group.lines.end());
    // The parts of cut entries repeat the group of their first parts.
    if (group.lines.size() > 1 && group.lines != previousLines_) {
      previousLines_ = group.lines;
      d_.equalGroups.push_back(std::move(group));
    }
  }

 private:
  bool sameKey(const SortItem& a, const SortItem& b) const {
    return a.keyLength == b.keyLength &&
           std::memcmp(keyAt_[a.line], keyAt_[b.line], a.keyLength) == 0;
  }
  uint64_t hashOf(uint32_t k) const {
    if (mapped_ && d_.workLines[k].shortened)
      return d_.shortenedHashes[d_.workLines[k].shortened - 1];
    const std::string_view h = headwordOf(lines_[k]);
    return headwordHash(h.data(), h.size());
  }

  Diagnostics& d_;
  const LineIndex& lines_;
  const ItemBlock& items_;
  const char* const* keyAt_;
  const bool mapped_;
  std::vector<uint32_t> previousLines_;
};

// The clashes in line order, each line once: the parts of one cut entry
// meet in several runs.
void sortClashes(Diagnostics& d) {
  std::vector<ChangeLine>& clashes = d.changes[static_cast<int>(Change::ShortenedClash)];
  std::sort(clashes.begin(), clashes.end(),
            [](const ChangeLine& a, const ChangeLine& b) { return a.line < b.line; });
  clashes.erase(
      std::unique(clashes.begin(), clashes.end(),
                  [](const ChangeLine& a, const ChangeLine& b) { return a.line == b.line; }),
      clashes.end());
}

// Runs of sorted entries whose headwords compare equal: a shortened headword
// in a run with another one that was not the same before shortening is a
// clash; under --check every run is kept as a group.
void noteEqualHeadwords(const LineIndex& lines, const ItemBlock& items, const char* const* keyAt) {
  Diagnostics& d = g_diagnostics;
  const bool mapped = d.workLines.size() == lines.size();
  if (!d.checking && !mapped) return;
  const bool anyShortened = mapped && !d.shortenedHashes.empty();
  if (!d.checking && !anyShortened) return;

  EqualRuns runs(lines, items, keyAt, mapped);
  for (size_t i = 0; i < items.size();) {
    const size_t j = runs.runEnd(i);
    if (j - i > 1) {
      if (anyShortened) runs.noteClashes(i, j);
      if (d.checking) runs.addGroup(i, j);
    }
    i = j;
  }
  sortClashes(d);
}

void tellSortedEntries(const LineIndex& lines, const ItemBlock& items, const char* const* keyAt) {
  const Diagnostics& d = g_diagnostics;
  const bool mapped = d.workLines.size() == lines.size();
  for (const SortItem& item : items) {
    const std::string_view h = headwordOf(lines[item.line]);
    const bool shortened = mapped && d.workLines[item.line].shortened != 0;
    const uint64_t hash = shortened ? d.shortenedHashes[d.workLines[item.line].shortened - 1]
                                    : headwordHash(h.data(), h.size());
    (*g_sortedEntrySink)(
        {item.line, std::string_view(keyAt[item.line], item.keyLength), h, hash, shortened});
  }
}

// The keys of one run of lines, made on one thread.
struct KeyRun {
  SortItem* items = nullptr;  // room for an item per line of the run
  size_t count = 0;           // items made
  std::vector<uint32_t> noTab;
  std::vector<uint32_t> empty;
  std::deque<std::string> arenas;  // blocks of keys, never moved once made
  bool tooLong = false;            // a key longer than an item can say
  bool failed = false;             // out of memory
};

// Fewer lines than this per thread are not worth a thread.
constexpr size_t kMinLinesPerRun = 512;

unsigned buildJobs() {
  return g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
}

// Makes the keys of lines [begin, end) into run, and the place of each key
// into keyAt (each thread writes only its own lines' places).
void makeRunKeys(const LineIndex& lines, size_t begin, size_t end, const Language& language,
                 KeyRun& run, const char** keyAt) {
  constexpr size_t kArena = 1 << 20;
  std::string key;
  std::string stored;
  std::string* arena = nullptr;
  for (size_t i = begin; i < end; ++i) {
    const char* text = lines[i].text;
    const auto line = static_cast<uint32_t>(i);
    size_t headStart;
    size_t headLength;
    switch (kindOf(text, lines[i].length, headStart, headLength)) {
      case kEntry: {
        const std::string_view head =
            storedHeadword(text, lines[i].length, headStart, headLength, stored);
        language.collationKey(head.data(), head.size(), key);
        if (key.size() > UINT32_MAX) {
          run.tooLong = true;
          return;
        }
        if (arena == nullptr || arena->capacity() - arena->size() < key.size()) {
          run.arenas.emplace_back();
          arena = &run.arenas.back();
          arena->reserve(std::max(kArena, key.size()));
        }
        keyAt[i] = arena->data() + arena->size();
        arena->append(key);
        run.items[run.count++] = {keyChunk(key.data(), key.size(), 0),
                                  keyChunk(key.data(), key.size(), 8), line,
                                  static_cast<uint32_t>(key.size())};
        break;
      }
      case kNoTab: run.noTab.push_back(line); break;
      case kEmpty: run.empty.push_back(line); break;
    }
  }
}

// The line numbers of the lines in sorted order. False (after a report) when
// there are more lines than an item can number.
bool sortLines(const LineIndex& lines, const char* path, LineOrder& order) {
  if (lines.size() > UINT32_MAX) {
    reportFatal("too many lines to sort in file %s\n", printableBytes(path).c_str());
    return false;
  }

  // Keys are made on the build's threads, each over its own run of lines
  // with its own copy of the language (ICU collators are not shared between
  // threads); the runs are joined in line order, so the items are those one
  // thread would make.
  const size_t runs = std::clamp<size_t>(lines.size() / kMinLinesPerRun, 1, buildJobs());
  std::vector<KeyRun> keyRuns(runs);
  std::vector<Language> clones;
  clones.reserve(runs - 1);
  std::vector<const Language*> languages{&g_sourceLanguage};
  for (size_t r = 1; r < runs; ++r)
    languages.push_back(&clones.emplace_back(g_sourceLanguage.clone()));
  // Only the places of entries' keys are read: the table is left unset, as
  // is the room for the items, for the threads to write (and so to touch
  // its fresh pages) each its own part.
  KeyTable keyAt(lines.size());
  // The runs make their items in place, each in the part of this block
  // that its lines would fill; joined, they move down over the gaps.
  ItemBlock items(lines.size());
  for (size_t r = 0; r < runs; ++r) keyRuns[r].items = items.data() + lines.size() * r / runs;
  auto makeKeys = [&](size_t r) {
    KeyRun& run = keyRuns[r];
    try {
      makeRunKeys(lines, lines.size() * r / runs, lines.size() * (r + 1) / runs, *languages[r], run,
                  keyAt.data());
    } catch (const std::bad_alloc&) {
      run.failed = true;
    }
  };
  runParts(runs, makeKeys);
  for (const KeyRun& run : keyRuns) {
    if (run.failed) throw std::bad_alloc();
    if (run.tooLong) {
      reportFatal("not enough memory to sort file %s\n", printableBytes(path).c_str());
      return false;
    }
  }
  size_t entries = 0;
  std::vector<uint32_t> noTab;
  std::vector<uint32_t> empty;
  for (KeyRun& run : keyRuns) {
    if (run.items != items.data() + entries)
      std::copy_n(run.items, run.count, items.data() + entries);
    entries += run.count;
    noTab.insert(noTab.end(), run.noTab.begin(), run.noTab.end());
    empty.insert(empty.end(), run.empty.begin(), run.empty.end());
  }
  items.resize(entries);

  sortItemsOnThreads(items, keyAt.data(), buildJobs());
  noteEqualHeadwords(lines, items, keyAt.data());
  if (g_sortedEntrySink != nullptr) tellSortedEntries(lines, items, keyAt.data());

  order.clear();
  order.resize(lines.size());
  const size_t parts = std::clamp<size_t>(entries / kMinItemsPerThread, 1, buildJobs());
  runParts(parts, [&](size_t p) {
    for (size_t i = entries * p / parts; i < entries * (p + 1) / parts; ++i)
      order[i] = items[i].line;
  });
  std::copy(noTab.begin(), noTab.end(), order.begin() + static_cast<long>(entries));
  std::copy(empty.begin(), empty.end(), order.begin() + static_cast<long>(entries + noTab.size()));
  return true;
}

// The working file is rewritten in place, but never through a link that may
// have been put in its place in a shared working folder.
FILE* openForRewrite(const char* path) {
  const int fd = fileEnv().open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  FILE* f = fileEnv().stream(fd, "wb");
  if (f == nullptr) fileEnv().close(fd);
  return f;
}

}  // namespace

namespace {

void reportUnknownLanguage(const char* name) {
  reportFatal(
      "unknown source language '%s'\nuse '--help source_language' for the list of source "
      "languages\n",
      name);
}

}  // namespace

SortedEntryScope::SortedEntryScope(SortedEntrySink sink) {
  g_sortedEntrySink = new SortedEntrySink(std::move(sink));
}

SortedEntryScope::~SortedEntryScope() {
  delete g_sortedEntrySink;
  g_sortedEntrySink = nullptr;
}

bool checkSourceLanguage() {
  const char* name = g_settings.sourceLanguage;
  if (name[0] == '\0' || isKnownLanguage(name)) return true;
  reportUnknownLanguage(name);
  return false;
}

bool sortWorkingFile(const std::string& path, WorkingList& list) {
  if (!list.held()) {
    FILE* in = openInputFile(path.c_str());
    if (in == nullptr) {
      setFatalReason(errno);
      reportFatal("could not open file %s", printableBytes(path).c_str());
      return false;
    }
    ListRead read = ListRead::ReadError;
    try {
      read = list.read(in);
    } catch (const std::bad_alloc&) {
      std::fclose(in);
      list.release();
      reportFatal("not enough memory to sort file %s\n", printableBytes(path).c_str());
      return false;
    }
    const int readError = errno;
    std::fclose(in);
    if (read != ListRead::Done) {
      list.release();
      setFatalReason(readError);
      reportFatal("could not read file %s\n", printableBytes(path).c_str());
      return false;
    }
  }
  // A list sorted in byte order under a misspelt language name would build
  // a database the viewer looks up under another order. A Unicode
  // dictionary's headwords are UTF-8 whatever the language.
  if (g_settings.sourceLanguage[0] != '\0' &&
      !g_sourceLanguage.select(g_settings.sourceLanguage, g_settings.unicode != 0
                                                              ? Language::Text::Utf8
                                                              : Language::Text::CodePage)) {
    reportUnknownLanguage(g_settings.sourceLanguage);
    return false;
  }

  // Everything is sorted before the file is opened for writing, so a
  // failure up to then leaves it as it was.
  LineOrder order;
  bool outOfMemory = false;
  try {
    if (!list.held()) list.indexLines();
    // Ties go by place in the current order.
    list.applyOrder();
    if (!sortLines(list.lines(), path.c_str(), order)) return false;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    reportFatal("not enough memory to sort file %s\n", printableBytes(path).c_str());
    return false;
  }

  // The map to the author's lines follows the lines.
  if (g_diagnostics.workLines.size() == order.size()) {
    const WorkLines& work = g_diagnostics.workLines;
    WorkLines sorted(order.size());
    const size_t n = order.size();
    const size_t parts = std::clamp<size_t>(n / kMinItemsPerThread, 1, buildJobs());
    runParts(parts, [&](size_t p) {
      for (size_t k = n * p / parts; k < n * (p + 1) / parts; ++k) sorted[k] = work[order[k]];
    });
    g_diagnostics.workLines.swap(sorted);
  } else {
    g_diagnostics.workLines.clear();
  }
  list.setOrder(std::move(order));
  if (!list.writeFiles) return true;

  FILE* out = openForRewrite(path.c_str());
  if (out == nullptr) {
    setFatalReason(errno);
    reportFatal("could not open file %s", printableBytes(path).c_str());
    return false;
  }
  bool ok = false;
  try {
    ok = list.writeLines(out);
  } catch (const std::bad_alloc&) {
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    setFatalReason(errno);
    reportFatal("could not write file %s\n", printableBytes(path).c_str());
    return false;
  }
  return true;
}

bool sortWorkingFile(const std::string& path) {
  WorkingList list;
  list.writeFiles = true;
  return sortWorkingFile(path, list);
}

int compareHeadwords(const char* a, const char* b) {
  const size_t aLength = std::strlen(a);
  const size_t bLength = std::strlen(b);
  size_t aStart;
  size_t aHead;
  size_t bStart;
  size_t bHead;
  const LineKind aKind = kindOf(a, aLength, aStart, aHead);
  const LineKind bKind = kindOf(b, bLength, bStart, bHead);
  if (aKind != bKind) return aKind < bKind ? -1 : 1;
  if (aKind != kEntry) return 0;
  std::string aScratch;
  std::string bScratch;
  const std::string_view aStored = storedHeadword(a, aLength, aStart, aHead, aScratch);
  const std::string_view bStored = storedHeadword(b, bLength, bStart, bHead, bScratch);
  return g_sourceLanguage.collateIgnoreCase(aStored.data(), aStored.size(), bStored.data(),
                                            bStored.size());
}

std::vector<uint32_t> headwordOrder(const std::vector<std::string_view>& headwords,
                                    const Language& language) {
  if (headwords.size() > UINT32_MAX) throw std::bad_alloc();
  // Each headword as the line "headword TAB": the sort's own reading of a
  // line decides the stored headword and so the key.
  std::deque<std::string> arenas;
  std::string* arena = nullptr;
  std::vector<const char*> keyAt(headwords.size(), nullptr);
  std::vector<SortItem> items;
  items.reserve(headwords.size());
  std::string line;
  std::string stored;
  std::string key;
  constexpr size_t kArena = 1 << 20;
  for (size_t i = 0; i < headwords.size(); ++i) {
    line.assign(headwords[i]);
    line.push_back('\t');
    size_t headStart;
    size_t headLength;
    kindOf(line.data(), line.size(), headStart, headLength);
    const std::string_view head =
        storedHeadword(line.data(), line.size(), headStart, headLength, stored);
    language.collationKey(head.data(), head.size(), key);
    if (key.size() > UINT32_MAX) throw std::bad_alloc();
    if (arena == nullptr || arena->capacity() - arena->size() < key.size()) {
      arena = &arenas.emplace_back();
      arena->reserve(std::max(kArena, key.size()));
    }
    keyAt[i] = arena->data() + arena->size();
    arena->append(key);
    items.push_back({keyChunk(key.data(), key.size(), 0), keyChunk(key.data(), key.size(), 8),
                     static_cast<uint32_t>(i), static_cast<uint32_t>(key.size())});
  }
  sortItems(items.data(), items.size(), keyAt.data());
  std::vector<uint32_t> order;
  order.reserve(items.size());
  for (const SortItem& item : items) order.push_back(item.line);
  return order;
}

}  // namespace qv
