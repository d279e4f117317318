/*
 * Finds where the cells lie in a list's bytes and returns offsets instead of strings, so the spans
 * hold only while those bytes stay unchanged. For a TAB list, tabListRows() divides the bytes at
 * line ends, lets parseTabPart() scan each part on its own thread, then joins rows and line
 * numbers in order. The parts do not overlap, which lets each thread rewrite its own lines without
 * a lock. convertedListRows() makes a single pass and changes nothing.
 */
#include "list_spans.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "base/text_encoding.h"
#include "base/text_lines.h"

namespace glosswork {

namespace {

// The rows of the lines of text[from, to), which begins a line; skipped
// gets the lines without a TAB, counted from the part's first line as 1.
struct TabPart {
  // Offsets count from the start of the whole text, not of the part, so joining needs no
  // adjustment.
  std::vector<WordListModel::RowSpan> rows;
  std::vector<size_t> skipped;
  size_t lines = 0;
  bool outOfMemory = false;
};

void parseTabPart(char* text, size_t from, size_t to, bool first, TabPart& part) {
  // An exception leaving a thread's function would end the program, so lack of memory is noted in
  // the part and thrown again after the threads are joined.
  try {
    // One row for each LF at most, and a last line without one.
    part.rows.reserve(static_cast<size_t>(std::count(text + from, text + to, '\n')) + 1);
    for (size_t at = from; at < to;) {
      const qv::LineSpan span = qv::scanLine(text + at, to - at);
      size_t begin = at;
      size_t length = span.length;
      at += span.next;
      ++part.lines;
      if (first && part.lines == 1 && qv::startsWithUtf8Bom(text + begin, length)) {
        begin += qv::kUtf8BomLength;
        length -= qv::kUtf8BomLength;
      }
      char* const line = text + begin;
      // Closes the gaps in place: "a", zero, "b" becomes "ab" with length 2. The position has
      // already moved past the full line, so the leftover bytes at its end are not scanned.
      if (std::memchr(line, '\0', length) != nullptr)
        length = static_cast<size_t>(std::remove(line, line + length, '\0') - line);
      if (length == 0) continue;
      const char* tab = static_cast<const char*>(std::memchr(line, '\t', length));
      if (!tab) {
        part.skipped.push_back(part.lines);
        continue;
      }
      const size_t word = static_cast<size_t>(tab - line);
      // A line "cat", TAB, "feline" at offset 10 gives {10, 3, 14, 6}.
      part.rows.push_back({begin, word, begin + word + 1, length - word - 1});
    }
  } catch (const std::bad_alloc&) {
    part.outOfMemory = true;
  }
}

}  // namespace

TabListRows tabListRows(std::string& bytes) {
  TabListRows result;
  // A large list in parts on several threads, each part beginning after an
  // LF (which always ends a line); the parts' rows joined in order.
  constexpr size_t kPartBytes = size_t{4} << 20;
  // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1.
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  // Below 8 MiB there is one part and no extra thread; 10 MiB gives two parts if the machine has
  // two threads.
  const size_t parts = std::clamp<size_t>(bytes.size() / kPartBytes, 1, threads);
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < parts; ++k) {
    // A very long line can push the last start beyond this part's even share; searching from the
    // later of the two keeps the starts ascending.
    const size_t lf = bytes.find('\n', std::max(starts.back(), k * bytes.size() / parts));
    if (lf == std::string::npos || lf + 1 >= bytes.size()) break;
    starts.push_back(lf + 1);
  }
  starts.push_back(bytes.size());
  std::vector<TabPart> found(starts.size() - 1);
  std::vector<std::thread> workers;
  for (size_t k = 1; k < found.size(); ++k)
    workers.emplace_back(parseTabPart, bytes.data(), starts[k], starts[k + 1], false,
                         std::ref(found[k]));
  parseTabPart(bytes.data(), starts[0], starts[1], true, found[0]);
  for (std::thread& worker : workers) worker.join();
  size_t total = 0;
  for (const TabPart& part : found) {
    if (part.outOfMemory) throw std::bad_alloc();
    total += part.rows.size();
  }
  result.rows.reserve(total);
  size_t linesBefore = 0;
  for (TabPart& part : found) {
    result.rows.insert(result.rows.end(), part.rows.begin(), part.rows.end());
    for (size_t line : part.skipped) result.skipped.push_back(linesBefore + line);
    linesBefore += part.lines;
    // Frees each part's rows once copied, which clear() would not do, to limit the memory held at
    // the peak.
    std::vector<WordListModel::RowSpan>().swap(part.rows);
  }
  return result;
}

std::vector<WordListModel::RowSpan> convertedListRows(std::string_view text, size_t entries) {
  std::vector<WordListModel::RowSpan> rows;
  rows.reserve(entries);
  const char* const start = text.data();
  const char* p = start;
  const char* const end = p + text.size();
  while (p < end) {
    // The search does not stop at a line end, so each line must have its TAB; otherwise its text
    // would run into the next headword.
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
    if (!tab) break;
    const qv::LineSpan rest = qv::scanLine(tab + 1, static_cast<size_t>(end - tab - 1));
    const char* stop = tab + 1 + rest.length;
    rows.push_back({static_cast<size_t>(p - start), static_cast<size_t>(tab - p),
                    static_cast<size_t>(tab + 1 - start), rest.length});
    p = stop;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return rows;
}

}  // namespace glosswork
