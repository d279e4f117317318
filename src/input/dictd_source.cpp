#include "input/dictd_source.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
// decoded, not yet set against the lines before it.
struct IndexLine {
  std::string_view headword;  // as first written; of a database line, its name
  uint64_t offset;
  uint64_t length;
  uint32_t line;  // within its part, from 1
  bool database;  // a 00-database-NAME line
};

enum class LineFault : uint8_t { None, Fields, Number, PastEnd };

// A stretch of the index that begins and ends at a line's end, read on a
// thread of its own up to its first malformed line.
struct IndexPart {
  std::string_view text;
  std::vector<IndexLine> lines;
  uint32_t count = 0;  // lines read, blank ones and the malformed one included
  LineFault fault = LineFault::None;
};

bool isDatabaseName(std::string_view name) {
  return name.substr(0, kDatabasePrefix.size()) == kDatabasePrefix ||
         name.substr(0, kShortDatabasePrefix.size()) == kShortDatabasePrefix;
}

void readPart(IndexPart& part, uint64_t dataSize) {
  const std::string_view index = part.text;
  part.lines.reserve(static_cast<size_t>(std::count(index.begin(), index.end(), '\n')) + 1);
  for (size_t start = 0; start < index.size();) {
    size_t end = index.find('\n', start);
    if (end == std::string_view::npos) end = index.size();
    std::string_view text = index.substr(start, end - start);
    start = end + 1;
    ++part.count;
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
    IndexLine line{};
    line.line = part.count;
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
    line.database = isDatabaseName(fields[0]);
    line.headword = line.database || count < 4 || fields[3].empty() ? fields[0] : fields[3];
    part.lines.push_back(line);
  }
}

// The index cut into about `parts` stretches at line ends, none much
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
    parts.push_back(std::move(part));
    start = end;
  }
  return parts;
}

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
  void take(const IndexLine& line, uint32_t number);
  void expect(size_t lines) {
    first_.reserve(lines);
    articles_.reserve(lines);
    next_.reserve(lines);
    takesArticle_.reserve(lines);
    out_.entries.reserve(lines);
  }

  const uint64_t dataSize_;
  const std::string& indexName_;
  const std::string& dataName_;
  const Synonyms synonyms_;
  DictionaryText& out_;
  std::string* fault_;
  // An article and the entries that point at it, in a list through next_.
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Article {
    uint64_t offset;
    uint64_t length;
    uint32_t head;
    uint32_t tail;
  };
  std::vector<Article> articles_;
  std::vector<uint32_t> next_;      // per entry: the next entry of its article
  std::vector<char> takesArticle_;  // per entry: it gets the article's text
  // The article of each offset and length: open addressing over a table
  // of at least twice the index's lines, so that a look-up is one or two
  // probes and nothing is allocated per line. A slot holds the article's
  // number only, the key being the article's own.
  class ArticleTable {
   public:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    void reserve(size_t lines) {
      size_t size = 16;
      while (size < 2 * lines) size *= 2;
      slots_.assign(size, kEmpty);
    }
    // The article at key, or kEmpty; *slot is where a new one goes.
    uint32_t find(const std::vector<Article>& articles, uint64_t offset, uint64_t length,
                  size_t* slot) const {
      const size_t mask = slots_.size() - 1;
      size_t i = static_cast<size_t>((offset * 0x9E3779B97F4A7C15ull ^ length) >> 20) & mask;
      while (slots_[i] != kEmpty &&
             (articles[slots_[i]].offset != offset || articles[slots_[i]].length != length))
        i = (i + 1) & mask;
      *slot = i;
      return slots_[i];
    }
    void put(size_t slot, uint32_t article) { slots_[slot] = article; }

   private:
    std::vector<uint32_t> slots_;
  };
  ArticleTable first_;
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
  // The lines are checked and decoded side by side; setting each against
  // the lines before it (alternate headwords, repeats) is done in order.
  std::vector<IndexPart> parts = cutIndex(index, threads);
  runParts(parts.size(), [&](size_t k) { readPart(parts[k], dataSize_); });
  size_t lines = 0;
  for (const IndexPart& part : parts) {
    lines += part.lines.size();
    if (part.fault != LineFault::None) break;
  }
  expect(lines);
  uint32_t base = 0;
  for (const IndexPart& part : parts) {
    for (const IndexLine& line : part.lines) take(line, base + line.line);
    // Every line before a malformed one was read, as the line numbers
    // say: the parts after it are not.
    if (part.fault != LineFault::None) {
      out_.itemsRead = base + part.count;
      return fail(part.fault, base + part.count);
    }
    base += part.count;
  }
  out_.itemsRead = base;
  return true;
}

void DictdReader::take(const IndexLine& line, uint32_t number) {
  const auto key = std::make_pair(line.offset, line.length);
  if (line.database) {
    const std::string name = databaseName(line.headword);
    ++out_.databaseEntries;
    database_.push_back(key);
    if (name == "utf8") out_.utf8 = true;
    if (texts_.count(name) == 0)
      texts_[name] = {std::string(line.headword), line.offset, line.length};
    return;
  }
  if (std::find(database_.begin(), database_.end(), key) != database_.end()) {
    ++out_.databaseEntries;
    return;
  }
  DictionaryEntry entry;
  entry.headword = line.headword;
  entry.number = number;
  const auto e = static_cast<uint32_t>(out_.entries.size());
  size_t slot = 0;
  const uint32_t first = first_.find(articles_, line.offset, line.length, &slot);
  if (first != ArticleTable::kEmpty) {
    Article& a = articles_[first];
    for (uint32_t k = a.head; k != kNone; k = next_[k]) {
      if (out_.entries[k].headword != entry.headword) continue;
      ++out_.repeatedLines;
      return;
    }
    ++out_.alternates;
    if (synonyms_ == Synonyms::Refer)
      entry.text = out_.hold(referenceTo(out_.entries[a.head].headword));
    next_[a.tail] = e;
    a.tail = e;
  } else {
    first_.put(slot, static_cast<uint32_t>(articles_.size()));
    articles_.push_back({line.offset, line.length, e, e});
  }
  next_.push_back(kNone);
  takesArticle_.push_back(synonyms_ == Synonyms::Copy || first == ArticleTable::kEmpty);
  out_.entries.push_back(entry);
}

void DictdReader::finish(std::string_view data, unsigned threads) {
  // Each article once its headwords are all known: the lines at its top
  // that repeat any of them go. Every entry that takes it gets a view of
  // the data, or of the text made where the article had to change.
  std::vector<uint64_t> zeroBytes(articles_.size(), 0);
  std::mutex holding;
  parallelFor(articles_.size(), threads, [&](size_t i) {
    const Article& a = articles_[i];
    thread_local std::vector<std::string_view> headwords;
    headwords.clear();
    for (uint32_t k = a.head; k != kNone; k = next_[k])
      headwords.push_back(out_.entries[k].headword);
    std::string made;
    std::string_view text =
        articleView(data.substr(a.offset, a.length), headwords, made, &zeroBytes[i]);
    if (!made.empty() && text.data() >= made.data() && text.data() < made.data() + made.size()) {
      const std::lock_guard<std::mutex> lock(holding);
      const size_t at = static_cast<size_t>(text.data() - made.data());
      const size_t size = text.size();
      text = out_.hold(std::move(made)).substr(at, size);
    }
    for (uint32_t k = a.head; k != kNone; k = next_[k])
      if (takesArticle_[k]) out_.entries[k].text = text;
  });
  for (const uint64_t n : zeroBytes) out_.zeroBytes += n;
  auto text = [&](const char* name) {
    const auto it = texts_.find(name);
    if (it == texts_.end()) return std::string();
    const DatabaseText& t = it->second;
    return databaseText(data.substr(t.offset, t.length), t.headword);
  };
  const std::string shortName = text("short");
  out_.title = shortName.substr(0, shortName.find('\n'));
  for (const char* name : {"short", "info", "url"}) {
    const std::string t = text(name);
    if (t.empty()) continue;
    if (!out_.description.empty()) out_.description += '\n';
    out_.description += t;
  }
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
