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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "base/text_lines.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"

namespace qv {

namespace {

enum LineKind { kEntry = 0, kNoTab = 1, kEmpty = 2 };

LineKind kindOf(const char* line, size_t length, size_t& headLength) {
  const void* tab = std::memchr(line, '\t', length);
  if (tab != nullptr) {
    headLength = static_cast<size_t>(static_cast<const char*>(tab) - line);
    return kEntry;
  }
  headLength = 0;
  return length == 0 ? kEmpty : kNoTab;
}

struct Line {
  size_t start;
  size_t length;
};

// A line's place in the sort. It carries the first sixteen bytes of its key,
// so that most comparisons and most ties never reach the key arena.
struct SortItem {
  uint64_t chunk;  // key bytes [8d, 8d + 8) at depth d, big-endian, zero-padded
  uint64_t next;   // key bytes [8, 16), for depth 1
  uint32_t line;
  uint32_t keyLength;
};

uint64_t keyChunk(const char* key, size_t length, size_t from) {
  uint64_t chunk = 0;
  for (size_t i = from; i < from + 8; ++i)
    chunk = (chunk << 8) | (i < length ? static_cast<uint8_t>(key[i]) : 0u);
  return chunk;
}

// Least-significant-byte radix sort on the chunks; a byte that all chunks
// share costs no pass.
void radixSort(std::vector<SortItem>& items) {
  const size_t n = items.size();
  if (n < 2) return;
  std::vector<size_t> counts(8 * 256);
  for (const SortItem& item : items)
    for (int b = 0; b < 8; ++b) ++counts[b * 256 + ((item.chunk >> (8 * b)) & 0xFF)];
  std::vector<SortItem> buffer(n);
  SortItem* from = items.data();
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
  if (from != items.data()) std::copy(from, from + n, items.data());
}

// Sorts the items by their whole keys, then by line. Keys are compared eight
// bytes at a time: a range whose keys agree on their first 8d bytes puts the
// keys that end there first (each is a prefix of every longer key of the
// range; among themselves the shorter goes first), and sorts the rest on
// their next eight bytes.
void sortItems(std::vector<SortItem>& items, const char* arena,
               const std::vector<size_t>& offsets) {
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

  radixSort(items);
  addRuns(0, items.size(), 1);
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    const size_t agreed = 8 * range.depth;
    const auto first = items.begin() + static_cast<ptrdiff_t>(range.begin);
    const auto last = items.begin() + static_cast<ptrdiff_t>(range.end);
    const auto rest = std::partition(
        first, last, [agreed](const SortItem& item) { return item.keyLength <= agreed; });
    std::sort(first, rest, [](const SortItem& a, const SortItem& b) {
      return a.keyLength != b.keyLength ? a.keyLength < b.keyLength : a.line < b.line;
    });
    for (auto it = rest; it != last; ++it)
      it->chunk =
          range.depth == 1 ? it->next : keyChunk(arena + offsets[it->line], it->keyLength, agreed);
    std::sort(rest, last, [](const SortItem& a, const SortItem& b) { return a.chunk < b.chunk; });
    addRuns(static_cast<size_t>(rest - items.begin()), range.end, range.depth + 1);
  }
}

// The line numbers of the image in sorted order. False (after a report) when
// the file has more lines than an item can number.
bool sortLines(const std::string& image, const char* path, std::vector<Line>& lines,
               std::vector<uint32_t>& order) {
  lines.clear();
  for (size_t pos = 0; pos < image.size();) {
    const LineSpan span = scanLine(image.data() + pos, image.size() - pos);
    lines.push_back({pos, span.length});
    pos += span.next;
  }
  if (lines.size() > UINT32_MAX) {
    reportFatal("too many lines to sort in file %s\n", path);
    return false;
  }

  std::vector<SortItem> items;
  items.reserve(lines.size());
  std::vector<size_t> keyOffsets(lines.size());
  std::vector<uint32_t> noTab;
  std::vector<uint32_t> empty;
  std::string keys;
  std::string key;
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* text = image.data() + lines[i].start;
    const auto line = static_cast<uint32_t>(i);
    size_t headLength;
    switch (kindOf(text, lines[i].length, headLength)) {
      case kEntry: {
        // The database holds the headword without spaces at its ends, and
        // the prefix index needs the entries in that headword's order: a
        // space before a headword must not move it among the others.
        size_t lead = 0;
        while (lead < headLength && text[lead] == ' ') ++lead;
        size_t end = headLength;
        while (end > lead && text[end - 1] == ' ') --end;
        g_sourceLanguage.collationKey(text + lead, end - lead, key);
        if (key.size() > UINT32_MAX) {
          reportFatal("not enough memory to sort file %s\n", path);
          return false;
        }
        items.push_back({keyChunk(key.data(), key.size(), 0), keyChunk(key.data(), key.size(), 8),
                         line, static_cast<uint32_t>(key.size())});
        keyOffsets[i] = keys.size();
        keys.append(key);
        break;
      }
      case kNoTab: noTab.push_back(line); break;
      case kEmpty: empty.push_back(line); break;
    }
  }

  sortItems(items, keys.data(), keyOffsets);

  order.clear();
  order.reserve(lines.size());
  for (const SortItem& item : items) order.push_back(item.line);
  order.insert(order.end(), noTab.begin(), noTab.end());
  order.insert(order.end(), empty.begin(), empty.end());
  return true;
}

bool writeLines(FILE* file, const std::string& image, const std::vector<Line>& lines,
                const std::vector<uint32_t>& order) {
  std::string block;
  constexpr size_t kBlock = 1 << 20;
  block.reserve(kBlock + 64);
  for (uint32_t i : order) {
    const Line& line = lines[i];
    block.append(image, line.start, line.length);
    block.append("\r\n", 2);
    if (block.size() >= kBlock) {
      if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
      block.clear();
    }
  }
  return std::fwrite(block.data(), 1, block.size(), file) == block.size();
}

// The working file is rewritten in place, but never through a link that may
// have been put in its place in a shared working folder.
FILE* openForRewrite(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

bool sortWorkingFile(const std::string& path) {
  FILE* in = openInputFile(path.c_str());
  if (in == nullptr) {
    reportFatal("could not open file %s", path.c_str());
    return false;
  }
  // An unknown name keeps the selection there is (the C state at first).
  if (g_settings.sourceLanguage[0] != '\0')
    (void)g_sourceLanguage.select(g_settings.sourceLanguage);

  // Everything is read and sorted before the file is opened for writing, so
  // a failure up to then leaves it as it was.
  std::string image;
  std::vector<Line> lines;
  std::vector<uint32_t> order;
  bool read = false;
  bool outOfMemory = false;
  try {
    read = readStream(in, image);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  std::fclose(in);
  if (!outOfMemory && !read) {
    reportFatal("could not read file %s\n", path.c_str());
    return false;
  }
  try {
    if (!outOfMemory && !sortLines(image, path.c_str(), lines, order)) return false;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    reportFatal("not enough memory to sort file %s\n", path.c_str());
    return false;
  }

  FILE* out = openForRewrite(path.c_str());
  if (out == nullptr) {
    reportFatal("could not open file %s", path.c_str());
    return false;
  }
  bool ok = false;
  try {
    ok = writeLines(out, image, lines, order);
  } catch (const std::bad_alloc&) {
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    reportFatal("could not write file %s\n", path.c_str());
    return false;
  }
  return true;
}

int compareHeadwords(const char* a, const char* b) {
  const size_t aLength = std::strlen(a);
  const size_t bLength = std::strlen(b);
  size_t aHead;
  size_t bHead;
  const LineKind aKind = kindOf(a, aLength, aHead);
  const LineKind bKind = kindOf(b, bLength, bHead);
  if (aKind != bKind) return aKind < bKind ? -1 : 1;
  if (aKind != kEntry) return 0;
  // As the sort keys them: without the spaces at the headword's ends.
  auto trim = [](const char*& text, size_t& length) {
    while (length > 0 && text[0] == ' ') ++text, --length;
    while (length > 0 && text[length - 1] == ' ') --length;
  };
  trim(a, aHead);
  trim(b, bHead);
  return g_sourceLanguage.collateIgnoreCase(a, aHead, b, bHead);
}

}  // namespace qv
