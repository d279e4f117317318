// The database reader on databases made by hand: sound ones read back entry
// for entry, each damaged one is named by a fault at the right record and
// offset, and no cut or scrambled file makes it read past its buffer.
#include "reader/database_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/locale_services.h"
#include "build_fixture.h"
#include "reader/database_lookup.h"
#include "test_support.h"
#include "tiny_database.h"

namespace {

using qv::ChunkKind;
using qv::DatabaseReader;
using qvtest::TinyEntry;
using qvtest::TinyOptions;

// Several tests pass a temporary string, so what they ask of the result later must not depend on
// the caller's buffer outliving this call. Mode defaults to Full, which also fills entries();
// Structure leaves that list empty.
DatabaseReader read(const std::string& db, DatabaseReader::Mode mode = DatabaseReader::Mode::Full) {
  DatabaseReader r;
  r.parse(reinterpret_cast<const uint8_t*>(db.data()), db.size(), mode);
  return r;
}

// Serves as the message of failed checks, one fault to a line, so a failure shows what the reader
// found and not merely that it found something.
std::string faultList(const DatabaseReader& r) {
  std::string s;
  for (const auto& f : r.faults()) s += f.text() + "\n";
  return s;
}

// Entries whose headwords are distinct words of lower-case letters in byte
// order, which is the C state's collation order.
std::vector<TinyEntry> wordsEntries(size_t n, const std::string& lead, size_t definitionLength,
                                    uint32_t seed) {
  // The standard fixes the sequence of mt19937, and taking remainders instead of using a
  // distribution keeps the words the same with every standard library. A test that fails for one
  // seed therefore fails everywhere.
  std::mt19937 rng(seed);
  std::vector<std::string> heads;
  while (heads.size() < n) {
    std::string h = lead;
    const size_t len = 1 + rng() % 8;
    for (size_t i = 0; i < len; ++i) h += static_cast<char>('a' + rng() % 26);
    heads.push_back(h);
    // Duplicates are dropped only once n words are there. If that shortens the list, the outer
    // loop goes on drawing and comes back here, so the result is exactly n distinct sorted words.
    // For n of 0 the loop never starts.
    if (heads.size() == n) {
      std::sort(heads.begin(), heads.end());
      heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    }
  }
  std::vector<TinyEntry> entries;
  for (const auto& h : heads) {
    std::string d;
    while (d.size() < definitionLength) d += h + " means " + std::to_string(d.size()) + ". ";
    // The loop overshoots by part of a sentence and this cuts it to the exact length. For the
    // headword "ab" the text runs "ab means 0. ab means 12. ", as the first sentence is 12 bytes
    // long; a length of 0 gives an empty definition.
    d.resize(definitionLength);
    entries.emplace_back(h, d);
  }
  return entries;
}

// n entries whose 8000-byte definitions each fill a definition chunk of
// their own, so n is the number of definition chunks.
std::vector<TinyEntry> oneChunkEach(size_t n) {
  std::vector<TinyEntry> entries;
  for (size_t i = 0; i < n; ++i) {
    // Adding 1000 keeps the number at four digits for i up to 8999, so headwords under the same
    // letter sort in numeric order and no two are equal.
    const std::string h =
        std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(1000 + i);
    entries.emplace_back(h, std::string(8000, static_cast<char>('a' + i % 26)));
  }
  // Needed once n passes 26, when the letters start again: entry 26 is "a1026" and belongs between
  // "a1000" and "b1001". Up to 26 entries the list is already in order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// One database expected to read back without a fault, with the number of data records of either
// kind that its index should list.
struct SoundCase {
  const char* name;
  // A function rather than a list, so the entries are made when the test runs and not when the
  // cases are registered.
  std::function<std::vector<TinyEntry>()> entries;
  TinyOptions options;
  size_t wordRecords;
  size_t definitionRecords;
};

// GoogleTest finds this overload by the type's namespace. Without it a failure would print the
// struct as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

std::vector<SoundCase> soundCases() {
  TinyOptions all;
  // The length is given because a plain literal would stop at the zero: ten letters and the
  // closing zero make 11 bytes, and the zero must come back from the reader too.
  all.about = std::string("About this\0", 11);
  all.abbreviations = "abbr.";
  all.wordFont = "W";
  all.definitionFont = "";
  all.keyboard = "kbd";
  all.unicode = 1;
  all.largeFont = 1;
  TinyOptions fonts;
  fonts.wordFont = "wf";
  fonts.definitionFont = "df";
  // A definition data record holds at most ten chunks, and a full last record is followed by one
  // without chunks. So 10 chunks give 2 records, 11 also give 2 (ten and one), and 21 give 3 (ten,
  // ten and one).
  return {
      {"NoEntries", [] { return std::vector<TinyEntry>{}; }, {}, 1, 1},
      {"OneEntry",
       [] {
         return std::vector<TinyEntry>{{"cat", "feline"}};
       },
       {},
       1,
       1},
      {"EmptyHeadwordAndDefinition",
       [] {
         // The empty headword sorts before every other one, so it has to come first. The second
         // entry tries the empty string on the definition side.
         return std::vector<TinyEntry>{{"", "nothing"}, {"b", ""}};
       },
       {},
       1,
       1},
      {"DefinitionsAround255",
       [] {
         // The length byte counts itself, so 254 bytes are the most that the short form can hold:
         // 254 + 1 = 255. A definition of 255 bytes would need 256 and takes the long form with
         // its three-byte prefix, as does the one of 8000.
         return std::vector<TinyEntry>{{"a", std::string(254, 'x')},
                                       {"b", std::string(255, 'y')},
                                       {"c", std::string(8000, 'z')}};
       },
       {},
       1,
       1},
      {"LineBreakAndHighBytes",
       [] {
         return std::vector<TinyEntry>{{"caf\xE9", "one \ntwo"}, {"d\xFF", "\t"}};
       },
       {},
       1,
       1},
      {"TenDefinitionChunks", [] { return oneChunkEach(10); }, {}, 1, 2},
      {"ElevenDefinitionChunks", [] { return oneChunkEach(11); }, {}, 1, 2},
      {"TwentyOneDefinitionChunks", [] { return oneChunkEach(21); }, {}, 1, 3},
      {"SplitNodes", [] { return wordsEntries(1500, "a", 40, 7); }, {}, 1, 1},
      {"TwoThousand", [] { return wordsEntries(2000, "", 120, 11); }, {}, 1, 4},
      {"AllOptionalRecords",
       [] {
         return std::vector<TinyEntry>{{"x", "y"}};
       },
       all, 1, 1},
      {"FontsOnly",
       [] {
         return std::vector<TinyEntry>{{"x", "y"}};
       },
       fonts, 1, 1},
  };
}

class SoundDatabaseTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundDatabaseTest, ReadsBackEveryEntryWithoutFaults) {
  const SoundCase& c = GetParam();
  const auto entries = c.entries();
  const std::string db = qvtest::buildTinyDatabase(entries, c.options);
  const DatabaseReader r = read(db);
  EXPECT_TRUE(r.sound()) << faultList(r);
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(r.entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(r.entries()[i].headword, entries[i].first) << "entry " << i;
    EXPECT_EQ(r.entries()[i].definition, entries[i].second) << "entry " << i;
  }
  EXPECT_EQ(r.index(ChunkKind::Word).size(), c.wordRecords);
  EXPECT_EQ(r.index(ChunkKind::Definition).size(), c.definitionRecords);
  EXPECT_EQ(r.container().name, c.options.name);
  EXPECT_EQ(r.container().type, "DICT");
  EXPECT_EQ(r.container().creator, "Glsv");
  EXPECT_EQ(r.header().entryCount, entries.size());
  EXPECT_EQ(r.header().unicode, c.options.unicode);
  EXPECT_EQ(r.header().largeFont, c.options.largeFont);
  EXPECT_TRUE(r.header().crcHolds());
  // A record left out of the options must read back as an empty string, which is what value_or
  // supplies for this and the four checks after it.
  EXPECT_EQ(r.aboutRecord(), c.options.about.value_or(""));
  EXPECT_EQ(r.abbreviationsRecord(), c.options.abbreviations.value_or(""));
  EXPECT_EQ(r.wordFontRecord(), c.options.wordFont.value_or(""));
  EXPECT_EQ(r.definitionFontRecord(), c.options.definitionFont.value_or(""));
  EXPECT_EQ(r.keyboardRecord(), c.options.keyboard.value_or(""));
  // Every node sits at a level with its parent one level up, and the nodes
  // of level 1 cover all entries.
  uint64_t levelOne = 0;
  for (const auto& n : r.prefixNodes()) {
    ASSERT_GE(n.level, 1);
    if (n.level == 1) {
      EXPECT_EQ(n.parent, -1);
      // Only level 1 is summed, because children cover entries that their parent has already
      // counted. In SplitNodes one parent of 1500 and its children would otherwise add up to more
      // than the list holds.
      levelOne += n.count;
    } else {
      // Guards the index in the next line: -1 marks a node without a parent and is allowed at
      // level 1 alone.
      ASSERT_GE(n.parent, 0);
      EXPECT_EQ(r.prefixNodes()[n.parent].level, n.level - 1);
    }
  }
  EXPECT_EQ(levelOne, entries.size());
}

// The case name becomes part of the test name, so it must be unique within the list and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, SoundDatabaseTest, ::testing::ValuesIn(soundCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DatabaseReaderTest, SplitNodeHasChildrenThatCoverIt) {
  // Every headword is "a" and at least one more letter, so all 1500 fall under one node of level 1
  // and there is always a second character to split them by.
  const auto entries = wordsEntries(1500, "a", 10, 3);
  const DatabaseReader r = read(qvtest::buildTinyDatabase(entries));
  ASSERT_TRUE(r.sound()) << faultList(r);
  const auto& nodes = r.prefixNodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes[0].level, 1);
  EXPECT_EQ(nodes[0].characters[0], 'a');
  EXPECT_EQ(nodes[0].count, entries.size());
  // With a single node at level 1, all the others must be its direct children. This would fail if
  // a child were split again or a second top node appeared.
  EXPECT_EQ(nodes[0].childCount, static_cast<int>(nodes.size()) - 1);
  for (size_t i = 1; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].level, 2);
    EXPECT_EQ(nodes[i].characters[0], 'a');
  }
}

TEST(DatabaseReaderTest, StructureModeDecodesChunksOnDemand) {
  const auto entries = oneChunkEach(12);
  const DatabaseReader r =
      read(qvtest::buildTinyDatabase(entries), DatabaseReader::Mode::Structure);
  EXPECT_TRUE(r.sound()) << faultList(r);
  // Structure mode checks the layout but fills no entries; the text of a chunk is had by calling
  // decodeChunk, as below.
  EXPECT_TRUE(r.entries().empty());
  ASSERT_EQ(r.chunks(ChunkKind::Definition).size(), 12u);
  // With one definition to a chunk, entry 11 lies in chunk 11. Ten chunks fill data record 0, so
  // chunk 11 is in data record 1 at slot 1, both counted from 0.
  const long c = r.chunkOf(ChunkKind::Definition, 11);
  ASSERT_EQ(c, 11);
  EXPECT_EQ(r.chunks(ChunkKind::Definition)[11].dataRecord, 1);
  EXPECT_EQ(r.chunks(ChunkKind::Definition)[11].slot, 1);
  std::vector<std::string> texts;
  std::string error;
  ASSERT_TRUE(r.decodeChunk(ChunkKind::Definition, 11, texts, &error)) << error;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], entries[11].second);
  // The entries are numbered 0 to 11, so 12 is the first number past the end, and -1 is the answer
  // for an entry that no chunk holds.
  EXPECT_EQ(r.chunkOf(ChunkKind::Word, 12), -1);
}

TEST(DatabaseReaderTest, UnreadableFileIsOneFault) {
  qvtest::TempDir dir;
  // The first path is never created and the second is the directory itself. Each must end the
  // reading with a single fault, not with a row of others that follow from having no bytes.
  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {(dir / "none.pdb").string(), "cannot open"},
      {dir.str(), "not a regular file"},
  };
  for (const auto& c : cases) {
    DatabaseReader r;
    EXPECT_FALSE(r.open(c.path)) << c.path;
    ASSERT_EQ(r.faults().size(), 1u) << c.path;
    EXPECT_NE(r.faults()[0].text().find(c.text), std::string::npos) << r.faults()[0].text();
    EXPECT_EQ(r.faults()[0].kind, qv::DbFaultKind::Unreadable);
    EXPECT_FALSE(r.sound());
  }
}

TEST(DatabaseReaderTest, OpensFileFromDisk) {
  qvtest::TempDir dir;
  const auto entries = wordsEntries(50, "", 30, 5);
  qvtest::writeFile(dir / "t.pdb", qvtest::buildTinyDatabase(entries));
  DatabaseReader r;
  ASSERT_TRUE(r.open((dir / "t.pdb").string()));
  EXPECT_TRUE(r.sound()) << faultList(r);
  EXPECT_EQ(r.entries().size(), entries.size());
}

// ---- Damaged databases ------------------------------------------------------

// The base of the damage table: one word data record and two definition data
// records (ten chunks and two), with an about record.
std::string baseDatabase() {
  // The about record gives the last definition data record a neighbour, so the end of that record
  // is set by an offset in the record list and not by the end of the file. The cases that shorten
  // or lengthen it rely on this.
  TinyOptions o;
  o.about = "about";
  return qvtest::buildTinyDatabase(oneChunkEach(12), o);
}

// Records of the base: 0 header, 1 prefix table, 2 and 3 chunk index
// records, 4 the word data record, 5 and 6 the definition data records, 7
// the about record.
constexpr int kFirstDefinition = 5;

// One edit of the base database and the fault it must lead to. The edit works in place and may
// change the length of the file.
struct Damage {
  const char* name;
  std::function<void(std::string&)> damage;
  int record;  // of the fault expected
  // Counted from the start of the record named above, or from the start of the file when the
  // record is kFileLevel.
  size_t offset;
  const char* what;  // part of its text
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

using qvtest::putBe16;
using qvtest::putBe32;
using qvtest::readBe16;
using qvtest::readBe32;
using qvtest::recordOffset;

// An edit may cause more than one fault and the test looks for one of them. That is why header
// byte 100 serves two cases: it breaks the CRC, reported at 546, and the rule for reserved bytes,
// reported at 100.
std::vector<Damage> damages() {
  // Offsets of file-level faults follow the container: type at 60, creator at 64, record count at
  // 76, and from 78 the record list with eight bytes to a record. The entry of record 5 is thus at
  // 78 + 40 = 118.
  const int file = qv::DbFault::kFileLevel;
  return {
      {"FlippedCrcByte", [](std::string& db) { db[recordOffset(db, 0) + 547] ^= 0x10; }, 0, 546,
       "CRC-32"},
      {"FlippedHeaderByteBreaksCrc", [](std::string& db) { db[recordOffset(db, 0) + 100] = 1; }, 0,
       546, "CRC-32"},
      {"ReservedHeaderByte", [](std::string& db) { db[recordOffset(db, 0) + 100] = 1; }, 0, 100,
       "reserved bytes"},
      {"RecordCutShort",
       [](std::string& db) {
         // Definition data record 1 loses its last three bytes; the about
         // record after it moves back.
         const size_t about = recordOffset(db, 7);
         db.erase(about - 3, 3);
         // The chunk header still gives the old size, so chunk 1 now ends three bytes past its
         // record. The fault is expected at 22, where the size of chunk 1 stands.
         putBe32(db, 78 + 8 * 7, static_cast<uint32_t>(about - 3));
       },
       kFirstDefinition + 1, 22, "chunk 1 end"},
      {"FileCutInsideDataRecord", [](std::string& db) { db.resize(recordOffset(db, 6) + 50); },
       file, 78 + 8 * 7, "offset of record 7"},
      {"FileCutInsideRecordList", [](std::string& db) { db.resize(100); }, file, 78, "record list"},
      {"FileCutInsideHeader", [](std::string& db) { db.resize(40); }, file, 0, "database header"},
      {"WrongType", [](std::string& db) { db[60] = 'd'; }, file, 60, "type"},
      {"WrongCreator", [](std::string& db) { db[67] = 'V'; }, file, 64, "creator"},
      {"NameWithoutClosingZero", [](std::string& db) { db.replace(0, 32, std::string(32, 'n')); },
       file, 0, "name"},
      {"RecordOffsetPastEnd",
       [](std::string& db) { putBe32(db, 78 + 8 * 5, static_cast<uint32_t>(db.size() + 1)); }, file,
       78 + 8 * 5, "offset of record 5"},
      {"RecordOffsetInsideList", [](std::string& db) { putBe32(db, 78 + 8 * 2, 90); }, file,
       78 + 8 * 2, "offset of record 2"},
      {"RecordOffsetsOutOfOrder",
       [](std::string& db) { putBe32(db, 78 + 8 * 3, readBe32(db, 78 + 8 * 2) - 2); }, file,
       78 + 8 * 3, "offset of record 3"},
      {"RecordCountAboveRecords", [](std::string& db) { putBe16(db, 76, 9); }, file, 78,
       "offset of record 0"},
      {"RecordCountBelowRecords", [](std::string& db) { putBe16(db, 76, 7); }, file, 76,
       "record count"},
      {"WrongChunkCount",
       [](std::string& db) {
         // Both the data record and its index entry say 9, so only the count is wrong.
         putBe16(db, recordOffset(db, kFirstDefinition), 9);
         // A data record opens with 110 bytes: the chunk count at 0 and, from 10 on, ten bytes to
         // a chunk for offset, size, first entry (four bytes) and entry count. Chunk 1 so has its
         // offset at 20, its size at 22 and its first entry at 24. An index record repeats these
         // headers one after another, the first at its start and the second at 110.
         putBe16(db, recordOffset(db, 3), 9);
       },
       kFirstDefinition, 0, "chunk count"},
      {"ChunkCountAboveTen",
       [](std::string& db) {
         // The header has room for ten chunks, 10 + 10 * 10 = 110 bytes, so an eleventh would be
         // read out of the first stream. The count must be refused before it is used to walk the
         // chunks.
         putBe16(db, recordOffset(db, 4), 11);
         putBe16(db, recordOffset(db, 2), 11);
       },
       4, 0, "chunk count"},
      {"IndexEntryDiffersFromRecordHeader",
       [](std::string& db) { db[recordOffset(db, 3) + 110 + 15] ^= 1; }, kFirstDefinition + 1, 15,
       "record header against its entry"},
      {"IndexRecordOddSize",
       [](std::string& db) {
         // Record 2 loses its last byte to record 3, whose offset moves back.
         putBe32(db, 78 + 8 * 3, readBe32(db, 78 + 8 * 3) - 1);
       },
       2, 0, "word chunk index record size"},
      {"ChunkOffsetWrong",
       [](std::string& db) {
         // Streams start at 110 and follow each other without gaps. An offset of 112 would leave
         // chunk 0 two bytes, which contradicts its size.
         putBe16(db, recordOffset(db, kFirstDefinition) + 20, 112);
         putBe16(db, recordOffset(db, 3) + 20, 112);
       },
       kFirstDefinition, 20, "chunk 1 offset"},
      {"ChunkEntryRangeGap",
       [](std::string& db) {
         // Chunk 0 holds entry 0 alone, so chunk 1 must begin at entry 1. Saying 2 leaves entry 1
         // in no chunk.
         putBe32(db, recordOffset(db, kFirstDefinition) + 24, 2);
         putBe32(db, recordOffset(db, 3) + 24, 2);
       },
       kFirstDefinition, 24, "chunk 1 first entry"},
      {"ChunkEntryCountWrong",
       [](std::string& db) {
         // Only the count of word chunk 0 changes, from 12 to 11. The record's own count at 6 is
         // left alone, and the fault is expected there, where the two no longer agree.
         putBe16(db, recordOffset(db, 4) + 18, 11);
         putBe16(db, recordOffset(db, 2) + 18, 11);
       },
       4, 6, "entry count"},
      {"CorruptStream",
       [](std::string& db) {
         const size_t at = recordOffset(db, kFirstDefinition) + 110;
         // Sizes and offsets stay as they were, so the layout checks have nothing to report and
         // the fault has to come from decoding the stream at 110.
         for (size_t i = 0; i < 6; ++i) db[at + i] = '\x00';
       },
       kFirstDefinition, 110, "definition chunk 0"},
      {"StreamNotWhollyUsed",
       [](std::string& db) {
         // Chunk 0 of definition data record 1 claims two more bytes, which
         // stand after its stream; chunk 1 and the about record move on.
         const size_t rec = recordOffset(db, kFirstDefinition + 1);
         // Definition data record 1 is the second one, so its copy in the index record starts 110
         // bytes in.
         const size_t index = recordOffset(db, 3) + 110;
         const uint16_t size0 = static_cast<uint16_t>(readBe16(db, rec + 12) + 2);
         const uint16_t offset1 = static_cast<uint16_t>(readBe16(db, rec + 20) + 2);
         // Both copies get the same values. Otherwise the reader would report a header that
         // differs from its index entry, which is another case of this table.
         for (size_t at : {rec, index}) {
           putBe16(db, at + 12, size0);
           putBe16(db, at + 20, offset1);
         }
         // size0 already includes the two extra bytes, so size0 - 2 is where the old stream ends.
         // The zeros go between it and chunk 1, whose offset was raised to match.
         db.insert(rec + 110 + size0 - 2, 2, '\0');
         // The about record is the only one behind the insertion, so no other offset has to move.
         // The record list lies before it and can still be read in place.
         putBe32(db, 78 + 8 * 7, static_cast<uint32_t>(recordOffset(db, 7) + 2));
       },
       kFirstDefinition + 1, 110, "stream ends after"},
      {"EmptyRecordNotLast",
       [](std::string& db) {
         // One definition data record fewer: the record with two chunks
         // becomes the about record's neighbour and the count no longer fits.
         putBe16(db, recordOffset(db, kFirstDefinition), 0);
         // A count of zero is not damage in itself, since a full last record is followed by one
         // without chunks. Here it stands in the first of two records.
         putBe16(db, recordOffset(db, 3), 0);
       },
       kFirstDefinition, 0, "chunk count"},
      {"PrefixNodeWrongSlot",
       [](std::string& db) { db[recordOffset(db, 1) + 2 + 16 * 11 + 11] = 0; }, 1, 2 + 16 * 11 + 11,
       "definition slot"},
      {"PrefixNodeWrongRecord",
       [](std::string& db) { putBe16(db, recordOffset(db, 1) + 2 + 16 * 11 + 8, 0); }, 1,
       2 + 16 * 11 + 8, "definition record"},
      {"PrefixNodeCountWrong",
       [](std::string& db) { putBe16(db, recordOffset(db, 1) + 2 + 16 * 3 + 4, 2); }, 1,
       2 + 16 * 4 + 12, "first entry"},
      {"PrefixNodeSecondCharacterAtLevelOne",
       [](std::string& db) { db[recordOffset(db, 1) + 2 + 16 * 2 + 1] = 'x'; }, 1, 2 + 16 * 2 + 1,
       "character 2"},
      {"PrefixTableCountWrong",
       [](std::string& db) {
         // The table is a two-byte node count and 16 bytes to a node. The twelve headwords start
         // with twelve letters, so there are 12 nodes in 2 + 16 * 12 = 194 bytes, while a count of
         // 13 asks for 210.
         putBe16(db, recordOffset(db, 1),
                 static_cast<uint16_t>(readBe16(db, recordOffset(db, 1)) + 1));
       },
       1, 0, "prefix table record size"},
      {"FirstDefinitionRecordNumberWrong",
       [](std::string& db) {
         putBe16(db, recordOffset(db, 0) + 14, 4);
         // The CRC is made to fit again after the edit, so the header passes that check and the
         // wrong field has to be found by its own value. The header cases below do the same.
         qvtest::fixHeaderCrc(db);
       },
       0, 14, "first definition data record number"},
      {"AboutRecordNumberWrong",
       [](std::string& db) {
         // The base has eight records, 0 to 7, so 9 names one that does not exist.
         putBe16(db, recordOffset(db, 0) + 16, 9);
         qvtest::fixHeaderCrc(db);
       },
       0, 16, "about record number"},
      {"EntryCountWrong",
       [](std::string& db) {
         putBe32(db, recordOffset(db, 0) + 26, 13);
         qvtest::fixHeaderCrc(db);
       },
       0, 26, "entry count"},
      {"HeaderConstantWrong",
       [](std::string& db) {
         putBe16(db, recordOffset(db, 0) + 4, 2);
         qvtest::fixHeaderCrc(db);
       },
       0, 4, "constant"},
      {"UnicodeFlagTwo",
       [](std::string& db) {
         putBe32(db, recordOffset(db, 0) + 34, 2);
         qvtest::fixHeaderCrc(db);
       },
       0, 34, "unicode flag"},
  };
}

class DamagedDatabaseTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabaseTest, FaultNamesRecordAndOffset) {
  const Damage& c = GetParam();
  std::string db = baseDatabase();
  // Shows that the base has no fault of its own, so whatever is found after the damage comes from
  // the damage.
  ASSERT_TRUE(read(db).sound()) << faultList(read(db));
  c.damage(db);
  const DatabaseReader r = read(db);
  EXPECT_FALSE(r.sound());
  // Other faults may stand beside the wanted one, as one wrong value can contradict several
  // others. Record, offset and text must all match in the same fault.
  const bool named = std::any_of(r.faults().begin(), r.faults().end(), [&](const auto& f) {
    return f.record == c.record && f.offset == c.offset &&
           f.text().find(c.what) != std::string::npos;
  });
  EXPECT_TRUE(named) << "wanted record " << c.record << ", offset " << c.offset << ", '" << c.what
                     << "'; found:\n"
                     << faultList(r);
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedDatabaseTest, ::testing::ValuesIn(damages()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DatabaseReaderTest, ListsEveryFaultNotJustTheFirst) {
  std::string db = baseDatabase();
  db[60] = 'X';                                   // type
  db[recordOffset(db, 0) + 547] ^= 1;             // CRC
  // Twelve short headwords fit in one word chunk, so the right slot is 0 and 7 is wrong for node
  // 5.
  db[recordOffset(db, 1) + 2 + 16 * 5 + 10] = 7;  // a word slot
  const DatabaseReader r = read(db);
  // The three edits lie in the container head, the header record and the prefix table, and the
  // checks below expect the faults in that order. It must stop on a mismatch, because they index
  // the list.
  ASSERT_EQ(r.faultCount(), 3u) << faultList(r);
  EXPECT_EQ(r.faults()[0].offset, 60u);
  EXPECT_EQ(r.faults()[1].offset, 546u);
  EXPECT_EQ(r.faults()[2].offset, 2u + 16 * 5 + 10);
  EXPECT_EQ(r.faults()[0].kind, qv::DbFaultKind::ForeignType);
  EXPECT_EQ(r.faults()[1].kind, qv::DbFaultKind::HeaderRecord);
  EXPECT_EQ(r.faults()[2].kind, qv::DbFaultKind::PrefixTable);
  // The entries are still read: the damage touched no chunk.
  EXPECT_EQ(r.entries().size(), 12u);
}

TEST(DatabaseReaderTest, FaultTextGivesRecordOffsetExpectedAndFound) {
  std::string db = baseDatabase();
  // Node 11 starts at 2 + 16 * 11 = 178 and its definition record number is 8 bytes further, at
  // 186. The "record 1" that opens the message is the prefix table in the file, while "expected 1"
  // counts definition data records from 0.
  putBe16(db, recordOffset(db, 1) + 2 + 16 * 11 + 8, 0);
  const DatabaseReader r = read(db);
  ASSERT_EQ(r.faults().size(), 1u) << faultList(r);
  EXPECT_EQ(r.faults()[0].text(),
            "record 1, offset 186: prefix node 11 definition record: expected 1 (the data record "
            "holding entry 11), found 0");
}

TEST(DatabaseReaderTest, EveryTruncationIsAFaultAndStaysInBounds) {
  const std::string db = qvtest::buildTinyDatabase(wordsEntries(30, "", 20, 2));
  ASSERT_TRUE(read(db).sound());
  for (size_t n = 0; n < db.size(); ++n) {
    // A new string for each cut keeps the bytes after it out of the buffer, so reading too far
    // cannot quietly find the original data. The cuts run from an empty file to one that lacks its
    // last byte.
    const DatabaseReader r = read(db.substr(0, n));
    EXPECT_FALSE(r.sound()) << "cut to " << n << " bytes";
  }
}

TEST(DatabaseReaderTest, RandomBytesAreFaultsNeverACrash) {
  const uint32_t seed = qvtest::testSeed();
  // The seed is part of the failure message with the round, so a failing file can be made again.
  std::mt19937 rng(seed);
  const std::string base = qvtest::buildTinyDatabase(wordsEntries(40, "", 50, 9));
  for (int round = 0; round < 2000; ++round) {
    std::string db;
    // Even rounds use random bytes of 0 to 2047 and odd rounds a sound database with a few bytes
    // overwritten. The first kind mostly tests the early checks, the second the deeper ones.
    if (round % 2 == 0) {
      db.resize(rng() % 2048);
      for (char& c : db) c = static_cast<char>(rng());
      // A valid container head makes the reader go deeper.
      if (db.size() >= 80 && round % 4 == 0) {
        std::copy(base.begin(), base.begin() + 80, db.begin());
      }
    } else {
      db = base;
      const int flips = 1 + static_cast<int>(rng() % 8);
      // The new byte may equal the old one, and two draws may hit the same place, so a changed
      // file can still be sound.
      for (int i = 0; i < flips; ++i) db[rng() % db.size()] = static_cast<char>(rng());
    }
    const DatabaseReader r = read(db);
    // Neither outcome can be demanded of random damage, so the test asks for agreement: a sound
    // file yields as many entries as it claims, and any other names at least one fault.
    if (r.sound()) {
      EXPECT_EQ(r.entries().size(), r.entryCount()) << "seed " << seed << " round " << round;
    } else {
      EXPECT_FALSE(r.faults().empty());
    }
  }
}

struct SplitCase {
  const char* name;
  ChunkKind kind;
  // A length byte counts itself: 4 and "cat", 1 for an empty headword, 3 and "go" make eight
  // bytes. Literals are broken after an escape where the next letter is a hex digit, as "\x04cat"
  // would take the c and the a into the number.
  std::string bytes;
  // The number of texts the chunk should hold. Bytes left over after that many are an error, and
  // so is running out before.
  size_t count;
  bool ok;
  std::vector<std::string> texts;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitChunkTest : public ::testing::TestWithParam<SplitCase> {};

// The bytes go straight to splitChunk with no stream or record around them. A headword length of 0
// is an error, as it would not even cover the length byte, while in a definition chunk a 0
// announces the long form.
TEST_P(SplitChunkTest, RecordsOrError) {
  const SplitCase& c = GetParam();
  std::vector<std::string> texts;
  std::string error;
  const bool ok = qv::splitChunk(c.kind, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                 c.bytes.size(), c.count, texts, &error);
  EXPECT_EQ(ok, c.ok) << error;
  // On failure only the message is checked; what texts holds then is left open.
  if (c.ok) {
    EXPECT_EQ(texts, c.texts);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

// Builds the long form: a zero, then the length in two bytes, high byte first, counting the three
// prefix bytes. For n of 255 that is 258, so the prefix is 0, 1, 2. Two bytes limit n to 65532.
std::string longDefinition(size_t n) {
  std::string s("\0\0\0", 3);
  s[1] = static_cast<char>((n + 3) >> 8);
  s[2] = static_cast<char>(n + 3);
  return s + std::string(n, 'q');
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SplitChunkTest,
    ::testing::Values(SplitCase{"Headwords",
                                ChunkKind::Word,
                                "\x04"
                                "cat\x01\x03go",
                                3,
                                true,
                                {"cat", "", "go"}},
                      SplitCase{"HeadwordLengthZero",
                                ChunkKind::Word,
                                std::string("\x02"
                                            "a\x00",
                                            3),
                                2,
                                false,
                                {}},
                      SplitCase{"HeadwordPastEnd",
                                ChunkKind::Word,
                                "\x05"
                                "cat",
                                1,
                                false,
                                {}},
                      SplitCase{"FewerThanCounted",
                                ChunkKind::Word,
                                "\x02"
                                "a",
                                2,
                                false,
                                {}},
                      SplitCase{"MoreThanCounted",
                                ChunkKind::Word,
                                "\x02"
                                "a\x02"
                                "b",
                                1,
                                false,
                                {}},
                      SplitCase{"ShortAndLongDefinitions",
                                ChunkKind::Definition,
                                "\x07"
                                "feline" +
                                    longDefinition(255),
                                2,
                                true,
                                {"feline", std::string(255, 'q')}},
                      SplitCase{"LongDefinitionCutShort",
                                ChunkKind::Definition,
                                std::string("\x00\x01", 2),
                                1,
                                false,
                                {}},
                      SplitCase{"LongDefinitionBelowItsPrefix",
                                ChunkKind::Definition,
                                std::string("\x00\x00\x02", 3),
                                1,
                                false,
                                {}},
                      SplitCase{"EmptyChunkOfNoEntries", ChunkKind::Definition, "", 0, true, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Databases made by the builder ----------------------------------------

class BuiltDatabaseTest : public qvtest::BuildFixture,
                          public ::testing::WithParamInterface<size_t> {};

TEST_P(BuiltDatabaseTest, ReadsBackTheWordListEntryForEntry) {
  // Each size gets its own fixed seed, 1001 for one entry and 3000 for 2000, so runs can be
  // repeated.
  const unsigned seed = 1000 + static_cast<unsigned>(GetParam());
  std::printf("seed %u\n", seed);
  const auto entries = qvtest::syllableEntries(GetParam(), seed);
  std::vector<std::string> lines;
  for (const auto& [h, d] : entries) lines.push_back(h + "\t" + d);
  writeWordList(lines);
  // The message is evaluated only when the build fails, so fatal() may be empty after a successful
  // one.
  ASSERT_TRUE(build()) << fatal().back();
  DatabaseReader r;
  ASSERT_TRUE(r.open(outputPath().string()));
  EXPECT_TRUE(r.sound()) << faultList(r);
  ASSERT_EQ(r.entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Stops at the first difference, since one shifted entry would otherwise report nearly all of
    // the 60000. Comparing by position requires the entries to be in the order in which the
    // builder writes them.
    ASSERT_EQ(r.entries()[i].headword, entries[i].first) << "entry " << i;
    ASSERT_EQ(r.entries()[i].definition, entries[i].second) << "entry " << i;
  }
  EXPECT_EQ(r.container().name, "TestDict");
  size_t lookupFaults = 0;
  // Lookups are tried on the database just read, so this also covers whether the entries can be
  // found and not only whether they are stored. The count comes back apart from the list of
  // faults.
  const auto faults = qv::verifyLookups(r, qv::Language(), &lookupFaults);
  EXPECT_EQ(lookupFaults, 0u) << (faults.empty() ? "" : faults[0].text());
}

// Two writers made apart from each other, the builder and the test's own,
// give the same records for the same entries.
TEST_F(BuiltDatabaseTest, RecordsEqualThoseOfTheTestWriter) {
  // Written with TEST_F, so it runs once and must not call GetParam(). Equal records mean that
  // both writers split the entries into chunks at the same places and made the same streams.
  const auto entries = qvtest::syllableEntries(30000, 77);
  std::vector<std::string> lines;
  for (const auto& [h, d] : entries) lines.push_back(h + "\t" + d);
  writeWordList(lines);
  ASSERT_TRUE(build());
  const auto built = qvtest::splitRecords(output());
  const auto tiny = qvtest::splitRecords(qvtest::buildTinyDatabase(entries));
  // Stops on a different number of records, as the loop indexes both lists with the same k.
  ASSERT_EQ(built.size(), tiny.size());
  for (size_t k = 0; k < built.size(); ++k) EXPECT_EQ(built[k], tiny[k]) << "record " << k;
}

// A list of no entries builds nothing (BuilderTest.NoEntriesAreRefused).
INSTANTIATE_TEST_SUITE_P(Sizes, BuiltDatabaseTest, ::testing::Values(1, 2000, 60000),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return "Entries" + std::to_string(p.param);
                         });

}  // namespace
