#include "input/dictd_source.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/large_blocks.h"
#include "base/printable.h"
#include "engine/jobs.h"
#include "input/parallel_for.h"

namespace qv {

bool decodeDictdNumber(std::string_view text, uint64_t* value) {
  // Ten digits are 60 bits: more than any file holds.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z')
      digit = c - 'A';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      digit = c - '0' + 52;
    else if (c == '+')
      digit = 62;
    else if (c == '/')
      digit = 63;
    else
      return false;
    v = v * 64 + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

namespace {

constexpr std::string_view kDatabasePrefix = "00-database-";
constexpr std::string_view kShortDatabasePrefix = "00database";

// The NAME of a 00-database-NAME line ("short", "info", ...), or "" for an
// ordinary headword.
std::string databaseName(std::string_view headword) {
  std::string_view name;
  if (headword.substr(0, kDatabasePrefix.size()) == kDatabasePrefix)
    name = headword.substr(kDatabasePrefix.size());
  else if (headword.substr(0, kShortDatabasePrefix.size()) == kShortDatabasePrefix)
    name = headword.substr(kShortDatabasePrefix.size());
  else
    return "";
  std::string plain;
  for (const char c : name)
    if (c != '-') plain += c;
  return plain.empty() ? "-" : plain;
}

// The text of a database entry as one line per line, each trimmed.
std::string databaseText(std::string_view article, std::string_view headword) {
  std::string text = articleText(article, headword, nullptr);
  // dictfmt writes the hyphenated name at the top even where the index
  // names the entry without hyphens.
  if (text.compare(0, kDatabasePrefix.size(), kDatabasePrefix) == 0) {
    const size_t firstEnd = text.find('\n');
    text = firstEnd == std::string::npos
               ? std::string()
               : articleText(std::string_view(text).substr(firstEnd + 1), "", nullptr);
  }
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!out.empty()) out += '\n';
    out.append(line);
    start = end + 1;
  }
  return out;
}

}  // namespace

namespace {

// An index line as the parts read it side by side: checked, its numbers
// decoded, not yet set against the lines before it. Lines are kept by their
// place in the index (the line number less one).
enum class LineKind : uint8_t { Blank, Ordinary, Database };

struct IndexLine {
  std::string_view headword;  // as first written; of a database line, its name
  uint64_t offset;
  uint64_t length;
  LineKind kind;
};

enum class LineFault : uint8_t { None, Fields, Number, PastEnd };

// A stretch of the index that begins and ends at a line's end, read on a
// thread of its own up to its first malformed line.
struct IndexPart {
  std::string_view text;
  uint32_t first = 0;  // the place of its first line
  uint32_t lines = 0;  // its lines
  uint32_t read = 0;   // lines read: all of them, or through the malformed one
  LineFault fault = LineFault::None;
  // The places of its ordinary lines by the share of their key (see
  // ArticleLines), in order.
  std::vector<std::vector<uint32_t>> byShare;
};

uint64_t articleHash(uint64_t offset, uint64_t length) {
  const uint64_t h = offset * 0x9E3779B97F4A7C15ull ^ length * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

// The share of the threads that find the articles a key is in: the high
// half of its hash, as the tables index by the low one.
size_t shareOf(uint64_t hash, size_t shares) {
  return static_cast<size_t>(((hash >> 32) * shares) >> 32);
}

bool isDatabaseName(std::string_view name) {
  return name.substr(0, kDatabasePrefix.size()) == kDatabasePrefix ||
         name.substr(0, kShortDatabasePrefix.size()) == kShortDatabasePrefix;
}

uint32_t countLines(std::string_view text) {
  const auto ends = static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
  return ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

void readPart(IndexPart& part, uint64_t dataSize, IndexLine* lines, size_t shares) {
  const std::string_view index = part.text;
  part.byShare.resize(shares);
  for (std::vector<uint32_t>& places : part.byShare) places.reserve(part.lines / shares + 16);
  for (size_t start = 0; start < index.size();) {
    size_t end = index.find('\n', start);
    if (end == std::string_view::npos) end = index.size();
    std::string_view text = index.substr(start, end - start);
    start = end + 1;
    IndexLine& line = lines[part.first + part.read++];
    line = IndexLine{{}, 0, 0, LineKind::Blank};
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A blank line (an index ends with one now and then) names nothing.
    if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::string_view fields[4];
    size_t count = 0;
    for (size_t from = 0; count < 4;) {
      const size_t tab = text.find('\t', from);
      fields[count++] = text.substr(from, tab == std::string_view::npos ? tab : tab - from);
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (count < 3) {
      part.fault = LineFault::Fields;
      return;
    }
    if (!decodeDictdNumber(fields[1], &line.offset) ||
        !decodeDictdNumber(fields[2], &line.length)) {
      part.fault = LineFault::Number;
      return;
    }
    if (line.offset > dataSize || line.length > dataSize - line.offset) {
      part.fault = LineFault::PastEnd;
      return;
    }
    const bool database = isDatabaseName(fields[0]);
    line.kind = database ? LineKind::Database : LineKind::Ordinary;
    line.headword = database || count < 4 || fields[3].empty() ? fields[0] : fields[3];
    if (!database)
      part.byShare[shareOf(articleHash(line.offset, line.length), shares)].push_back(part.first +
                                                                                     part.read - 1);
  }
}

// The index cut into about `threads` stretches at line ends, none much
// shorter than a block worth a thread's start.
std::vector<IndexPart> cutIndex(std::string_view index, unsigned threads) {
  constexpr size_t kLeastPart = size_t{1} << 15;
  const size_t count = std::clamp<size_t>(index.size() / kLeastPart, 1, std::max(threads, 1u));
  std::vector<IndexPart> parts;
  parts.reserve(count);
  size_t start = 0;
  for (size_t k = 1; k <= count && start < index.size(); ++k) {
    size_t end = index.size();
    if (k < count) {
      end = index.find('\n', std::max(start, index.size() / count * k));
      end = end == std::string_view::npos ? index.size() : end + 1;
    }
    IndexPart part;
    part.text = index.substr(start, end - start);
    parts.push_back(part);
    start = end;
  }
  return parts;
}

constexpr uint32_t kNone = UINT32_MAX;

// The lines of one article (offset and length), found side by side: the
// lines are shared among the threads by their key, each keeping the keys
// of its share in a table of its own, so that the answer is that of one
// pass in order. Per place: firstLine the place of its article's first
// line (itself for the first), or kRepeated for a line whose headword an
// earlier line of its article has; nextLine the next line of its article.
struct ArticleLines {
  static constexpr uint32_t kRepeated = UINT32_MAX - 1;
  std::vector<uint32_t> firstLine;
  std::vector<uint32_t> nextLine;

  // The number of shares for count lines on threads threads: each worth a
  // thread's start.
  static size_t sharesFor(size_t count, unsigned threads) {
    return std::clamp<size_t>(count / 8192, 1, std::max(threads, 1u));
  }

  // Over the lines of parts, each holding the places of its ordinary lines
  // by sharesFor(count, ...) shares.
  void find(const IndexLine* lines, size_t count, const std::vector<IndexPart>& parts,
            size_t shares) {
    firstLine.assign(count, kNone);
    nextLine.assign(count, kNone);
    runParts(shares, [&](size_t share) {
      // A share holds about its part of the keys; the table grows if not.
      Table table(lines, count / shares + 1);
      for (const IndexPart& part : parts) {
        for (const uint32_t place : part.byShare[share]) {
          if (place >= count) break;
          const IndexLine& line = lines[place];
          Table::Slot& slot =
              table.slotOf(line.offset, line.length, articleHash(line.offset, line.length), place);
          if (slot.head == place) {
            firstLine[place] = place;
            continue;
          }
          uint32_t k = slot.head;
          while (k != kNone && lines[k].headword != line.headword) k = nextLine[k];
          if (k != kNone) {
            firstLine[place] = kRepeated;
            continue;
          }
          firstLine[place] = slot.head;
          nextLine[slot.tail] = place;
          slot.tail = place;
        }
      }
    });
  }

 private:
  // Open addressing, kept at most half full; a slot holds the places of
  // the first and the last line of its key, the key being the first line's.
  class Table {
   public:
    struct Slot {
      uint32_t head = kNone;
      uint32_t tail = kNone;
    };
    Table(const IndexLine* lines, size_t expected) : lines_(lines) {
      size_t size = 16;
      while (size < 2 * expected) size *= 2;
      slots_.resize(size);
    }
    // The slot of the key; a new one is of place.
    Slot& slotOf(uint64_t offset, uint64_t length, uint64_t h, uint32_t place) {
      size_t i = probe(offset, length, h);
      if (slots_[i].head != kNone) return slots_[i];
      if (2 * (used_ + 1) > slots_.size()) {
        grow();
        i = probe(offset, length, h);
      }
      ++used_;
      slots_[i] = {place, place};
      return slots_[i];
    }

   private:
    size_t probe(uint64_t offset, uint64_t length, uint64_t h) const {
      const size_t mask = slots_.size() - 1;
      size_t i = static_cast<size_t>(h) & mask;
      while (slots_[i].head != kNone &&
             (lines_[slots_[i].head].offset != offset || lines_[slots_[i].head].length != length))
        i = (i + 1) & mask;
      return i;
    }
    void grow() {
      std::vector<Slot> old(2 * slots_.size());
      old.swap(slots_);
      for (const Slot& s : old) {
        if (s.head == kNone) continue;
        const IndexLine& line = lines_[s.head];
        slots_[probe(line.offset, line.length, articleHash(line.offset, line.length))] = s;
      }
    }
    const IndexLine* lines_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };
};

}  // namespace

class DictdReader {
 public:
  DictdReader(uint64_t dataSize, const std::string& indexName, const std::string& dataName,
              Synonyms synonyms, DictionaryText& out, std::string* fault)
      : dataSize_(dataSize),
        indexName_(indexName),
        dataName_(dataName),
        synonyms_(synonyms),
        out_(out),
        fault_(fault) {}

  bool read(std::string_view index, unsigned threads);
  // data is the data the lines were checked against, of dataSize bytes.
  void finish(std::string_view data, unsigned threads);

 private:
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool fail(LineFault fault, uint32_t number);
  void take(uint32_t place);
  void makeReferences(unsigned threads);

  const uint64_t dataSize_;
  const std::string& indexName_;
  const std::string& dataName_;
  const Synonyms synonyms_;
  DictionaryText& out_;
  std::string* fault_;
  // Every line by its place, up to the first malformed one.
  std::vector<IndexLine, LargeBlockAllocator<IndexLine>> lines_;
  ArticleLines articleLines_;
  std::vector<uint32_t> entryOf_;  // per place: its entry, or kNone
  // The articles by the place of their first line, in the order of those.
  std::vector<uint32_t> articles_;
  // With Synonyms::Refer, the entries that refer and the place of the line
  // each refers to; the references are made in one block at the end.
  std::vector<std::pair<uint32_t, uint32_t>> references_;
  // The articles of the 00-database entries: a few.
  std::vector<std::pair<uint64_t, uint64_t>> database_;
  // The database entries, by NAME: the first line's headword and article.
  struct DatabaseText {
    std::string headword;
    uint64_t offset;
    uint64_t length;
  };
  std::map<std::string, DatabaseText> texts_;
};

bool DictdReader::fail(const char* format, ...) {
  char message[8192];  // paths may be long
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (fault_) *fault_ = message;
  return false;
}

bool DictdReader::fail(LineFault fault, uint32_t number) {
  const std::string index = printableBytes(indexName_);
  switch (fault) {
    case LineFault::Fields:
      return fail(
          "%s line %u is not an index line: a headword, its offset and its length, "
          "separated by TABs\n",
          index.c_str(), number);
    case LineFault::Number:
      return fail("%s line %u: the offset or the length is not a base-64 number\n", index.c_str(),
                  number);
    case LineFault::PastEnd:
      return fail("%s line %u points past the end of %s (%llu bytes)\n", index.c_str(), number,
                  printableBytes(dataName_).c_str(), static_cast<unsigned long long>(dataSize_));
    case LineFault::None: break;
  }
  return true;
}

bool DictdReader::read(std::string_view index, unsigned threads) {
  // The lines are checked and decoded side by side, and their articles
  // found side by side; the entries are then made in order.
  std::vector<IndexPart> parts = cutIndex(index, threads);
  runParts(parts.size(), [&](size_t k) { parts[k].lines = countLines(parts[k].text); });
  uint32_t places = 0;
  for (IndexPart& part : parts) {
    part.first = places;
    places += part.lines;
  }
  lines_.resize(places);
  const size_t shares = ArticleLines::sharesFor(places, threads);
  runParts(parts.size(), [&](size_t k) { readPart(parts[k], dataSize_, lines_.data(), shares); });
  // Every line before a malformed one is taken, as the line numbers say;
  // the parts after it are not.
  uint32_t taken = 0;
  const IndexPart* faulty = nullptr;
  for (const IndexPart& part : parts) {
    taken = part.first + part.read;
    if (part.fault != LineFault::None) {
      faulty = &part;
      --taken;
      break;
    }
  }
  articleLines_.find(lines_.data(), taken, parts, shares);
  entryOf_.assign(taken, kNone);
  articles_.reserve(taken);
  out_.entries.reserve(taken);
  for (uint32_t place = 0; place < taken; ++place) take(place);
  out_.itemsRead = faulty ? taken + 1 : taken;
  if (faulty) return fail(faulty->fault, taken + 1);
  return true;
}

void DictdReader::take(uint32_t place) {
  const IndexLine& line = lines_[place];
  if (line.kind == LineKind::Blank) return;
  const auto key = std::make_pair(line.offset, line.length);
  if (line.kind == LineKind::Database) {
    const std::string name = databaseName(line.headword);
    ++out_.databaseEntries;
    database_.push_back(key);
    if (name == "utf8") out_.utf8 = true;
    if (texts_.count(name) == 0)
      texts_[name] = {std::string(line.headword), line.offset, line.length};
    return;
  }
  // A line that shares a database entry's article is left out, and so is
  // every later line of that article.
  if (!database_.empty() && std::find(database_.begin(), database_.end(), key) != database_.end()) {
    ++out_.databaseEntries;
    return;
  }
  const uint32_t first = articleLines_.firstLine[place];
  if (first == ArticleLines::kRepeated) {
    ++out_.repeatedLines;
    return;
  }
  const auto e = static_cast<uint32_t>(out_.entries.size());
  entryOf_[place] = e;
  out_.entries.push_back({line.headword, {}, place + 1});
  if (first == place) {
    articles_.push_back(place);
    return;
  }
  ++out_.alternates;
  if (synonyms_ == Synonyms::Refer) references_.push_back({e, first});
}

void DictdReader::makeReferences(unsigned threads) {
  const size_t n = references_.size();
  if (n == 0) return;
  const auto headword = [&](size_t i) { return lines_[references_[i].second].headword; };
  std::vector<size_t> at(n + 1, 0);
  for (size_t i = 0; i < n; ++i) at[i + 1] = at[i] + kReferenceLead.size() + headword(i).size();
  ByteBlock block;
  block.resize(at[n]);
  parallelFor(n, threads, [&](size_t i) {
    char* p = block.data() + at[i];
    std::memcpy(p, kReferenceLead.data(), kReferenceLead.size());
    std::memcpy(p + kReferenceLead.size(), headword(i).data(), headword(i).size());
  });
  const std::string_view all = out_.hold(std::move(block));
  for (size_t i = 0; i < n; ++i)
    out_.entries[references_[i].first].text = all.substr(at[i], at[i + 1] - at[i]);
}

void DictdReader::finish(std::string_view data, unsigned threads) {
  // Each article once its headwords are all known: the lines at its top
  // that repeat any of them go. Every entry that takes it gets a view of
  // the data, or of the text made where the article had to change.
  std::vector<uint64_t> zeroBytes(articles_.size(), 0);
  std::mutex holding;
  const std::vector<uint32_t>& nextLine = articleLines_.nextLine;
  parallelFor(articles_.size(), threads, [&](size_t i) {
    const uint32_t head = articles_[i];
    const IndexLine& article = lines_[head];
    thread_local std::vector<std::string_view> headwords;
    headwords.clear();
    // A line after a database entry of the article has no entry.
    for (uint32_t k = head; k != kNone; k = nextLine[k])
      if (entryOf_[k] != kNone) headwords.push_back(lines_[k].headword);
    std::string made;
    std::string_view text =
        articleView(data.substr(article.offset, article.length), headwords, made, &zeroBytes[i]);
    if (!made.empty() && text.data() >= made.data() && text.data() < made.data() + made.size()) {
      const std::lock_guard<std::mutex> lock(holding);
      const size_t at = static_cast<size_t>(text.data() - made.data());
      const size_t size = text.size();
      text = out_.hold(std::move(made)).substr(at, size);
    }
    for (uint32_t k = head; k != kNone; k = nextLine[k])
      if (entryOf_[k] != kNone && (synonyms_ == Synonyms::Copy || k == head))
        out_.entries[entryOf_[k]].text = text;
  });
  for (const uint64_t n : zeroBytes) out_.zeroBytes += n;
  makeReferences(threads);
  auto text = [&](const char* name) {
    const auto it = texts_.find(name);
    if (it == texts_.end()) return std::string();
    const DatabaseText& t = it->second;
    return databaseText(data.substr(t.offset, t.length), t.headword);
  };
  // The short name is the title; a line more of it leads the description,
  // which is the info and the url (left out where the info names it
  // already, as many of them do). The title is not repeated there, so that
  // a dictionary written from a database gives back its own two texts.
  const std::string shortName = text("short");
  const size_t titleEnd = shortName.find('\n');
  out_.title = shortName.substr(0, titleEnd);
  std::string description = titleEnd == std::string::npos ? "" : shortName.substr(titleEnd + 1);
  const std::string info = text("info");
  const std::string url = text("url");
  for (const std::string* t : {&info, &url}) {
    if (t->empty() || (t == &url && info.find(url) != std::string::npos)) continue;
    if (!description.empty()) description += '\n';
    description += *t;
  }
  out_.description = std::move(description);
}

bool readDictd(std::string_view index, std::string_view data, const std::string& indexName,
               const std::string& dataName, Synonyms synonyms, DictionaryText& out,
               std::string* fault, unsigned threads) {
  DictdIndex reader(indexName, dataName, synonyms, out, fault);
  if (!reader.read(index, data.size(), threads)) return false;
  reader.finish(data, threads);
  return true;
}

DictdIndex::DictdIndex(const std::string& indexName, const std::string& dataName, Synonyms synonyms,
                       DictionaryText& out, std::string* fault)
    : indexName_(indexName), dataName_(dataName), synonyms_(synonyms), out_(out), fault_(fault) {}

DictdIndex::~DictdIndex() = default;

bool DictdIndex::read(std::string_view index, uint64_t dataSize, unsigned threads) {
  reader_ = std::make_unique<DictdReader>(dataSize, indexName_, dataName_, synonyms_, out_, fault_);
  return reader_->read(index, threads);
}

void DictdIndex::finish(std::string_view data, unsigned threads) {
  reader_->finish(data, threads);
  reader_.reset();
}

}  // namespace qv
