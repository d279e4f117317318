// The headword sort. Each headword's collation key is computed once into one
// arena, and the sort moves small items that carry the key's first eight
// bytes, so most comparisons never leave the item. Equal keys keep the
// author's order (the line number decides last), so homographs stay in the
// order given and the same word list always gives the same database.
//
// Lines without a TAB go after every entry and empty lines last of all: the
// loader drops the first kind and stops at the second, which must therefore
// never stand before an entry.
#include "sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "locale_services.h"
#include "report.h"
#include "settings.h"
#include "text_lines.h"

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

struct SortItem {
  uint64_t prefix;  // the key's first 8 bytes, big-endian, zero-padded
  size_t keyOffset;
  uint32_t keyLength;
  uint32_t line;
};

uint64_t keyPrefix(const std::string& key) {
  uint64_t prefix = 0;
  const size_t n = std::min<size_t>(key.size(), 8);
  for (size_t i = 0; i < 8; ++i)
    prefix = (prefix << 8) | (i < n ? static_cast<uint8_t>(key[i]) : 0u);
  return prefix;
}

bool readWhole(FILE* file, std::string& image) {
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) image.reserve(static_cast<size_t>(size));
    std::rewind(file);
  }
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) image.append(block, n);
  return std::ferror(file) == 0;
}

// The lines of the image in sorted order. False (after a report) when the
// file has more lines than an item can number.
bool sortLines(const std::string& image, const char* path, std::vector<Line>& sorted) {
  std::vector<Line> lines;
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
  std::vector<uint32_t> noTab;
  std::vector<uint32_t> empty;
  std::string keys;
  std::string key;
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* text = image.data() + lines[i].start;
    size_t headLength;
    switch (kindOf(text, lines[i].length, headLength)) {
      case kEntry:
        collationKey(text, headLength, key);
        items.push_back({keyPrefix(key), keys.size(), static_cast<uint32_t>(key.size()),
                         static_cast<uint32_t>(i)});
        keys.append(key);
        break;
      case kNoTab:
        noTab.push_back(static_cast<uint32_t>(i));
        break;
      case kEmpty:
        empty.push_back(static_cast<uint32_t>(i));
        break;
    }
  }

  const char* arena = keys.data();
  std::sort(items.begin(), items.end(), [arena](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c =
        std::memcmp(arena + a.keyOffset, arena + b.keyOffset, std::min(a.keyLength, b.keyLength));
    if (c != 0) return c < 0;
    if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
    return a.line < b.line;
  });

  sorted.clear();
  sorted.reserve(lines.size());
  for (const SortItem& item : items) sorted.push_back(lines[item.line]);
  for (uint32_t i : noTab) sorted.push_back(lines[i]);
  for (uint32_t i : empty) sorted.push_back(lines[i]);
  return true;
}

bool writeLines(FILE* file, const std::string& image, const std::vector<Line>& lines) {
  std::string block;
  constexpr size_t kBlock = 1 << 20;
  block.reserve(kBlock + 64);
  for (const Line& line : lines) {
    block.append(image, line.start, line.length);
    block.append("\r\n", 2);
    if (block.size() >= kBlock) {
      if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
      block.clear();
    }
  }
  return std::fwrite(block.data(), 1, block.size(), file) == block.size();
}

}  // namespace

void sortWorkingFile(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    reportFatal("could not open file %s", path.c_str());
    return;
  }
  if (g_settings.sourceLanguage[0] != '\0') selectLanguage(g_settings.sourceLanguage);

  // Everything is read and sorted before the file is opened for writing, so
  // a failure up to then leaves it as it was.
  std::string image;
  std::vector<Line> sorted;
  bool read = false;
  bool outOfMemory = false;
  try {
    read = readWhole(in, image);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  std::fclose(in);
  if (!outOfMemory && !read) {
    reportFatal("could not read file %s\n", path.c_str());
    return;
  }
  try {
    if (!outOfMemory && !sortLines(image, path.c_str(), sorted)) return;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    reportFatal("not enough memory to sort file %s\n", path.c_str());
    return;
  }

  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    reportFatal("could not open file %s", path.c_str());
    return;
  }
  bool ok = false;
  try {
    ok = writeLines(out, image, sorted);
  } catch (const std::bad_alloc&) {
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) reportFatal("could not write file %s\n", path.c_str());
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
  return collateIgnoreCase(a, aHead, b, bHead);
}

}  // namespace qv
