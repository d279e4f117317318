/*
 * Runs dictionary builds inside the test process and supplies their input. SetUp points the
 * engine's global settings at a word list in the working folder and a database in the output
 * folder; a test writes the list first and then calls build() or load(). Both judge success by
 * whether the list of fatal reports grew, and build() then reopens the database with the reader.
 * The free functions cut a database into records by its big-endian record list and generate
 * repeatable, sorted word lists.
 */
#include "build_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "base/locale_services.h"
#include "builder/builder.h"
#include "builder/entry_store.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "reader/database_reader.h"

namespace qvtest {

// The base class puts the settings back to their defaults, so the paths and the identifier have to
// be set after it. SOURCE_DATE_EPOCH is removed before and after, so that a value from the shell
// or from one test does not reach another.
void BuildFixture::SetUp() {
  ::unsetenv("SOURCE_DATE_EPOCH");
  EngineFixture::SetUp();
  // A failed ASSERT in the base SetUp returns only from that function, so its failure has to be
  // looked for here.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "words.tab").c_str()));
  ASSERT_TRUE(qv::setText(qv::g_settings.outputPath, outputPath().c_str()));
  ASSERT_TRUE(qv::setText(qv::g_settings.identifier, "TestDict"));
}

void BuildFixture::TearDown() {
  EngineFixture::TearDown();
  ::unsetenv("SOURCE_DATE_EPOCH");
}

void BuildFixture::writeWordList(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  writeWordListBytes(bytes);
}

void BuildFixture::writeWordListBytes(const std::string& bytes) {
  writeFile(work_ / "words.tab", bytes);
}

bool BuildFixture::build() {
  // Fatal reports are recorded and do not end the process. Comparing the count with its earlier
  // value lets one test build several times.
  const size_t before = fatal().size();
  const bool returned = qv::buildDictionary();
  const bool built = fatal().size() == before;
  EXPECT_EQ(returned, built);
  // Every database a test builds is read back as a viewer would.
  if (built && outputExists()) {
    qv::DatabaseReader reader;
    EXPECT_TRUE(reader.open(outputPath().string()));
    // The texts are gathered so that a failed check prints what the reader found.
    std::string faults;
    for (const auto& f : reader.faults()) faults += f.text() + "\n";
    EXPECT_TRUE(reader.sound()) << faults;
  }
  return built;
}

bool BuildFixture::load() {
  const size_t before = fatal().size();
  const bool loaded = qv::loadEntries();
  EXPECT_EQ(loaded, fatal().size() == before);
  return loaded;
}

std::vector<std::string> BuildFixture::workFiles() const {
  std::vector<std::string> names = listFiles(work_.path());
  names.erase(std::remove(names.begin(), names.end(), "words.tab"), names.end());
  return names;
}

// The casts to uint8_t keep a signed char from extending its sign: bytes 01 F4 give 500, while a
// negative F4 would overwrite the high byte in the OR. A position past the end throws from at().
uint16_t be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) << 8 |
                               static_cast<uint8_t>(s.at(at + 1)));
}

// The high half is widened before the shift; as a promoted int, a value from 0x8000 up would
// overflow.
uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(be16(s, at)) << 16 | be16(s, at + 2);
}

// The record count is at byte 76 and the list starts at 78, eight bytes an entry with the offset
// in the first four. A record ends where the next begins, the last at the end of the file: with
// offsets 94 and 150 in a file of 200 bytes the lengths are 56 and 50. A file under 78 bytes gives
// no records.
std::vector<std::string> splitRecords(const std::string& database) {
  std::vector<std::string> records;
  if (database.size() < 78) return records;
  const size_t n = be16(database, 76);
  for (size_t k = 0; k < n; ++k) {
    const size_t start = be32(database, 78 + 8 * k);
    const size_t end = k + 1 < n ? be32(database, 78 + 8 * (k + 1)) : database.size();
    records.push_back(database.substr(start, end - start));
  }
  return records;
}

namespace {

const char* const kVocabulary[] = {"a",         "the",     "of",         "house",  "small",
                                   "water",     "used",    "kind",       "person", "place",
                                   "\xE9t\xE9", "caf\xE9", "especially", "tree",   "round",
                                   "(fr.)",     "light;",  "having",     "colour", "quickly"};

// Folds ASCII letters only and leaves other bytes alone, so the order does not depend on the
// locale.
std::string foldC(const std::string& s) {
  std::string f = s;
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return f;
}

}  // namespace

// The same n and seed give the same list: mt19937's sequence is fixed by the standard, and plain
// remainders are used because the library's distributions may differ between implementations. An
// added or moved draw changes what every old seed produces.
std::vector<Entry> generateEntries(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  // Syllables give headwords the shared prefixes and the compressibility of
  // a real word list; the first ones are drawn more often.
  static const char* const kSyllables[] = {
      "s",   "con", "re", "de",   "pro",  "in",   "ma", "ca", "ba", "tra", "pa", "mo",
      "ter", "an",  "al", "ex",   "un",   "per",  "li", "ne", "ti", "to",  "ra", "ver",
      "ing", "er",  "ly", "tion", "ment", "ness", "a",  "o",  "i",  "e",   "y",  "qu",
      "ch",  "th",  "sh", "gl",   "fr",   "zo",   "wa", "ku", "hi", "jo",  "ve", "x"};
  const size_t syllables = sizeof kSyllables / sizeof *kSyllables;
  std::vector<Entry> entries;
  entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Entry e;
    if (i > 0 && rng() % 40 == 0) {
      e.headword = entries.back().headword;  // a headword with two senses
    } else {
      const size_t parts = 1 + rng() % 4;
      for (size_t k = 0; k < parts; ++k) {
        // The smaller of two draws favours the front of the table: of 48 syllables the first comes
        // up in 95 of 2304 cases, the last in 1.
        const size_t a = rng() % syllables;
        const size_t b = rng() % syllables;
        e.headword += kSyllables[std::min(a, b)];
      }
      // Every syllable starts with a lower-case letter and there is at least one, so the first
      // byte exists and can be shifted to upper case.
      if (rng() % 20 == 0) e.headword[0] = static_cast<char>(e.headword[0] - 'a' + 'A');
    }
    // About one definition in thirty aims at 300 to 1999 bytes, the others at 15 to 164. Whole
    // words are added until the target is reached, so the result may run a few bytes over.
    const size_t target = rng() % 30 == 0 ? 300 + rng() % 1700 : 15 + rng() % 150;
    while (e.definition.size() < target) {
      if (!e.definition.empty()) e.definition += ' ';
      e.definition += kVocabulary[rng() % (sizeof kVocabulary / sizeof *kVocabulary)];
    }
    entries.push_back(std::move(e));
  }
  // Stable, so entries whose headwords are equal after folding keep the order in which they were
  // generated.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return foldC(a.headword) < foldC(b.headword);
  });
  return entries;
}

std::vector<std::string> toLines(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const Entry& e : entries) lines.push_back(e.headword + "\t" + e.definition);
  return lines;
}

}  // namespace qvtest
