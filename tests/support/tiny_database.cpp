/*
 * Turns headword and definition pairs into a complete database image in one string, and makes up
 * repeatable word lists to feed it. Words and definitions go separately through the same steps:
 * length prefix, compressed chunks, ten chunks to a record. A prefix tree over the headwords ties
 * them together by noting where each group's first entry lies in both sets. The header refers to
 * records by number, so those numbers and the order in which the records are joined must change
 * together.
 */
#include "tiny_database.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <set>

#include "base/locale_services.h"
#include "engine/state.h"
#include "format/compressor.h"

namespace qvtest {

namespace {

struct Chunk {
  uint32_t first = 0;
  uint16_t count = 0;
  std::vector<uint8_t> stream;
};

// A run of neighbouring headwords with one folded prefix. In record and slot, element 0 locates
// the run's first word and element 1 its first definition; place() fills them once split() has
// built the tree.
struct Node {
  std::array<uint8_t, 4> chars{};
  uint32_t first = 0;
  uint32_t count = 0;
  std::vector<Node> children;
  uint16_t record[2] = {0, 0};
  uint8_t slot[2] = {0, 0};
};

std::vector<Chunk> cutChunks(const std::vector<std::string>& records) {
  std::vector<Chunk> chunks;
  size_t i = 0;
  while (i < records.size()) {
    Chunk c;
    c.first = static_cast<uint32_t>(i);
    std::string plain;
    // The limit is on bytes before compression. A record is not split between chunks, so each must
    // fit by itself: of three 4000-byte records, two share a chunk and the third opens another.
    while (i < records.size() && plain.size() + records[i].size() <= 8191) {
      plain += records[i++];
      ++c.count;
    }
    c.stream = qv::compressBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    chunks.push_back(std::move(c));
  }
  return chunks;
}

// Packs chunks ten to a record; returns the data records and fills index.
std::vector<std::string> packRecords(const std::vector<Chunk>& chunks, std::string& index) {
  std::vector<std::string> records;
  // The loop ends after a record with fewer than ten chunks, so twenty chunks give three records,
  // the last empty, and no chunks give one.
  for (size_t start = 0;; start += 10) {
    std::string rec(110, '\0');
    const size_t n = std::min<size_t>(10, chunks.size() - start);
    size_t used = 110;
    uint32_t entries = 0;
    for (size_t k = 0; k < n; ++k) {
      const Chunk& c = chunks[start + k];
      // A zero byte pads odd streams so that chunks start at even offsets. A 301-byte stream at
      // 110 is entered as 302 long, and the next starts at 412.
      const size_t padded = c.stream.size() + (c.stream.size() % 2);
      putBe16(rec, 10 + 10 * k, static_cast<uint16_t>(used));
      putBe16(rec, 12 + 10 * k, static_cast<uint16_t>(padded));
      putBe32(rec, 14 + 10 * k, c.first);
      putBe16(rec, 18 + 10 * k, c.count);
      rec.append(reinterpret_cast<const char*>(c.stream.data()), c.stream.size());
      rec.resize(used + padded, '\0');
      used += padded;
      entries += c.count;
    }
    putBe16(rec, 0, static_cast<uint16_t>(n));
    if (n > 0) putBe32(rec, 2, chunks[start].first);
    putBe32(rec, 6, entries);
    index += rec.substr(0, 110);
    records.push_back(rec);
    if (n < 10) break;
  }
  return records;
}

// Opens a node whenever the folded byte at this level changes, so headwords with equal prefixes
// must be adjacent or they get two nodes. A run of more than 1000 is split again by its next byte,
// down to the fourth; exactly 1000 stays whole.
std::vector<Node> split(const std::vector<std::string>& heads, uint32_t first, uint32_t count,
                        int level, const std::array<uint8_t, 4>& parentChars) {
  std::vector<Node> nodes;
  int remembered = -1;
  for (uint32_t e = first; e < first + count; ++e) {
    const std::string& h = heads[e];
    int key;
    // A headword too short for this level joins the current node, or opens one with key 0 if it
    // comes first: at level 2, "a" then "ab" gives two nodes, with second bytes 0 and b.
    if (h.size() < static_cast<size_t>(level)) {
      key = remembered < 0 ? 0 : remembered;
    } else {
      key = qv::g_sourceLanguage.lowerByte(static_cast<uint8_t>(h[level - 1]));
    }
    if (remembered < 0 || key != remembered) {
      Node n;
      n.chars = parentChars;
      n.chars[level - 1] = static_cast<uint8_t>(key);
      n.first = e;
      nodes.push_back(n);
      remembered = key;
    }
    ++nodes.back().count;
  }
  if (level < 4)
    for (Node& n : nodes)
      if (n.count > 1000) n.children = split(heads, n.first, n.count, level + 1, n.chars);
  return nodes;
}

// Finds the chunk holding each node's first entry. Chunk 23 becomes record 2, slot 3, counted from
// the first data record of its kind, not from the start of the database.
void place(std::vector<Node>& nodes, const std::vector<Chunk>& chunks, int kind) {
  for (Node& n : nodes) {
    for (size_t c = 0; c < chunks.size(); ++c) {
      if (n.first >= chunks[c].first && n.first < chunks[c].first + chunks[c].count) {
        n.record[kind] = static_cast<uint16_t>(c / 10);
        n.slot[kind] = static_cast<uint8_t>(c % 10);
      }
    }
    place(n.children, chunks, kind);
  }
}

// Writes a parent before its children, flattening the tree depth first; count includes the inner
// nodes.
void writeNodes(const std::vector<Node>& nodes, std::string& rec, size_t& count) {
  for (const Node& n : nodes) {
    std::string e(16, '\0');
    std::memcpy(e.data(), n.chars.data(), 4);
    putBe16(e, 4, static_cast<uint16_t>(n.count));
    putBe16(e, 6, n.record[0]);
    putBe16(e, 8, n.record[1]);
    e[10] = static_cast<char>(n.slot[0]);
    e[11] = static_cast<char>(n.slot[1]);
    putBe32(e, 12, n.first);
    rec += e;
    ++count;
    writeNodes(n.children, rec, count);
  }
}

}  // namespace

// Without the inner casts, a byte above 127 would be sign-extended where char is signed and spoil
// the higher bits.
uint32_t readBe32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
         static_cast<uint8_t>(b[at + 3]);
}

uint16_t readBe16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

void putBe16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}

void putBe32(std::string& b, size_t at, uint32_t v) {
  putBe16(b, at, static_cast<uint16_t>(v >> 16));
  putBe16(b, at + 2, static_cast<uint16_t>(v));
}

// The generator's sequence is fixed by the seed, so adding or moving a draw changes all that
// follows it.
std::vector<TinyEntry> syllableEntries(size_t n, uint32_t seed) {
  static const char* const kSyllables[] = {"ba", "ce", "di", "fo", "gu", "ha", "ke", "li",
                                           "mo", "nu", "pa", "re", "si", "to", "va", "we",
                                           "xa", "yo", "za", "an", "el", "in", "or", "\xE9t"};
  static const char* const kWords[] = {
      "a",    "the",   "of",    "house",  "small",  "water",      "used",     "kind",   "place",
      "tree", "round", "(fr.)", "light;", "colour", "\"quoted\"", "one, two", "caf\xE9"};
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, std::string>> keyed;  // C-state key, headword
  std::set<std::string> seen;
  while (keyed.size() < n) {
    std::string h;
    const size_t syllables = 1 + rng() % 4;
    for (size_t i = 0; i < syllables; ++i) h += kSyllables[rng() % std::size(kSyllables)];
    // The comma keeps both appends under the if, so a blank or hyphen is followed by a syllable.
    if (rng() % 15 == 0) h += rng() % 2 ? " " : "-", h += kSyllables[rng() % std::size(kSyllables)];
    if (rng() % 12 == 0) h[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(h[0])));
    std::string key = h;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!seen.insert(key).second) continue;
    keyed.emplace_back(key, h);
  }
  // Compared as unsigned bytes, 0xE9 sorts after "z".
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  std::vector<TinyEntry> entries;
  entries.reserve(n);
  for (auto& [key, h] : keyed) {
    // Targets are 255 to 854 or 20 to 299 bytes; the last word may run past them.
    const size_t target = rng() % 40 == 0 ? 255 + rng() % 600 : 20 + rng() % 280;
    std::string d;
    while (d.size() < target) {
      if (!d.empty()) d += rng() % 25 == 0 ? " \n" : " ";
      d += kWords[rng() % std::size(kWords)];
    }
    entries.emplace_back(std::move(h), std::move(d));
  }
  return entries;
}

std::string escapeStored(const std::string& stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == ' ' && i + 1 < stored.size() && stored[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else {
      out += stored[i];
    }
  }
  return out;
}

size_t recordOffset(const std::string& db, size_t k) { return readBe32(db, 78 + 8 * k); }

// The sum covers the 546 bytes before its own field, so repeating the call changes nothing.
void fixHeaderCrc(std::string& db) {
  const size_t at = recordOffset(db, 0);
  const uint32_t crc =
      static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(db.data() + at), 546));
  // Low byte first, unlike the big-endian fields.
  for (int i = 0; i < 4; ++i) db[at + 546 + i] = static_cast<char>(crc >> (8 * i));
}

std::string buildTinyDatabase(const std::vector<TinyEntry>& entries, const TinyOptions& o) {
  std::vector<std::string> heads, wordRecs, defRecs;
  for (const auto& [h, d] : entries) {
    heads.push_back(h);
    wordRecs.push_back(std::string(1, static_cast<char>(h.size() + 1)) + h);
    // The length byte counts itself, so 254 bytes give 255, its maximum. Longer texts start with
    // 0, which the short form cannot produce, then a two-byte total: 300 bytes give 303.
    if (d.size() <= 254) {
      defRecs.push_back(std::string(1, static_cast<char>(d.size() + 1)) + d);
    } else {
      std::string r(3, '\0');
      putBe16(r, 1, static_cast<uint16_t>(d.size() + 3));
      defRecs.push_back(r + d);
    }
  }
  const auto wordChunks = cutChunks(wordRecs);
  const auto defChunks = cutChunks(defRecs);
  std::string wordIndex, defIndex;
  const auto wordData = packRecords(wordChunks, wordIndex);
  const auto defData = packRecords(defChunks, defIndex);

  std::vector<Node> tree = split(heads, 0, static_cast<uint32_t>(heads.size()), 1, {});
  place(tree, wordChunks, 0);
  place(tree, defChunks, 1);
  std::string table(2, '\0');
  size_t nodeCount = 0;
  writeNodes(tree, table, nodeCount);
  putBe16(table, 0, static_cast<uint16_t>(nodeCount));

  const uint16_t w = static_cast<uint16_t>(wordData.size());
  const uint16_t t = static_cast<uint16_t>(defData.size());
  std::string header(550, '\0');
  putBe32(header, 0, 1);
  putBe16(header, 4, 1);
  // Record numbers from here to offset 14, matching the order of records below.
  putBe16(header, 6, 1);
  putBe16(header, 8, 2);
  putBe16(header, 10, 3);
  putBe16(header, 12, 4);
  putBe16(header, 14, static_cast<uint16_t>(4 + w));
  uint16_t next = static_cast<uint16_t>(4 + w + t);
  std::vector<std::string> optional;
  const std::pair<const std::optional<std::string>*, size_t> fields[] = {{&o.about, 16},
                                                                         {&o.abbreviations, 18},
                                                                         {&o.wordFont, 22},
                                                                         {&o.definitionFont, 20},
                                                                         {&o.keyboard, 24}};
  for (const auto& [text, field] : fields) {
    // An absent text leaves its field zero and uses up no number. With one data record of each
    // kind, about and keyboard alone get 6 and 7.
    if (!text->has_value()) continue;
    putBe16(header, field, next++);
    optional.push_back(**text);
  }
  putBe32(header, 26, static_cast<uint32_t>(entries.size()));
  putBe32(header, 34, o.unicode);
  putBe32(header, 38, o.largeFont);

  std::vector<std::string> records = {header, table, wordIndex, defIndex};
  records.insert(records.end(), wordData.begin(), wordData.end());
  records.insert(records.end(), defData.begin(), defData.end());
  records.insert(records.end(), optional.begin(), optional.end());

  std::string db(78, '\0');
  // Stopping at 31 bytes leaves a zero after the longest name.
  std::memcpy(db.data(), o.name.data(), std::min<size_t>(o.name.size(), 31));
  putBe16(db, 34, 1);
  putBe32(db, 36, o.date);
  putBe32(db, 40, o.date);
  std::memcpy(db.data() + 60, "DICTGlsv", 8);
  putBe16(db, 76, static_cast<uint16_t>(records.size()));
  // Counts the two zero bytes after the list: six records put the header at 128.
  size_t offset = 78 + 8 * records.size() + 2;
  for (const std::string& r : records) {
    std::string e(8, '\0');
    putBe32(e, 0, static_cast<uint32_t>(offset));
    db += e;
    offset += r.size();
  }
  db += std::string(2, '\0');
  for (const std::string& r : records) db += r;
  // Needs the joined image, because it finds the header through the record list.
  fixHeaderCrc(db);
  return db;
}

}  // namespace qvtest
