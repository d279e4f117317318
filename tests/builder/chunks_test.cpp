// Chunks, data records and chunk index records, inspected through the files
// a debug build keeps in the working folder.
#include "builder/chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "build_fixture.h"
#include "builder/entry_store.h"
#include "builder/prefix_table.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/settings.h"
#include "format/compressor.h"

namespace {

using qvtest::be16;
using qvtest::be32;
using qvtest::BuildFixture;
using qvtest::readFile;

// Rebuilds the expected bytes of chunks and data records from the entries and compares them with
// the files a build keeps. ChunkTest turns debug mode on for the tests derived from it, so chunk
// streams, data records and index records can be read from the working folder after build(). The
// boundary tests check where chunks are cut, the record tests how ten chunks share a data record,
// and the node tests how prefix nodes point at them. The node tests also read the nodes left in
// g_build, so they look at the state of the latest build.
std::string decode(const std::string& stream) {
  std::vector<uint8_t> out;
  size_t consumed = 0;
  std::string error;
  EXPECT_TRUE(qv::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), out,
                               &consumed, &error))
      << error;
  return std::string(out.begin(), out.end());
}

// The length byte counts itself: "apple" is stored as 6 and five letters. A headword of 254 bytes
// gives 255, the most one byte can hold.
std::string headwordRecord(const std::string& h) { return static_cast<char>(h.size() + 1) + h; }

// Up to 254 bytes the definition has one length byte that counts itself. A longer one starts with
// a zero byte and a 16-bit length, high byte first, that counts all three: 8000 bytes give 8003,
// stored as 0, 0x1F, 0x43.
std::string definitionRecord(const std::string& d) {
  if (d.size() <= 254) return static_cast<char>(d.size() + 1) + d;
  const size_t r = d.size() + 3;
  return std::string(1, '\0') + static_cast<char>(r >> 8) + static_cast<char>(r & 0xFF) + d;
}

// Matches at the start of the name only, so "words_" finds chunk files and not the "rec_words_"
// data records. The order of the names is kept.
std::vector<std::string> filesStartingWith(const std::vector<std::string>& names,
                                           const std::string& p) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (n.rfind(p, 0) == 0) out.push_back(n);
  return out;
}

class ChunkTest : public BuildFixture {
 protected:
  // Set after the base class has done its own setup, so that nothing done there can undo it.
  void SetUp() override {
    BuildFixture::SetUp();
    qv::g_settings.debug = 1;
  }
};

struct BoundaryCase {
  const char* name;
  std::vector<qvtest::Entry> entries;
  std::vector<std::string> wordChunks;
  std::vector<std::string> definitionChunks;
};

// Each definition is one byte and takes a 2-byte record, so the headwords alone decide where these
// lists are cut.
std::vector<qvtest::Entry> headwordsOfLengths(const std::vector<size_t>& lengths) {
  std::vector<qvtest::Entry> entries;
  for (size_t n : lengths) entries.push_back({std::string(n, 'h'), "d"});
  return entries;
}

std::vector<BoundaryCase> boundaryCases() {
  // 32 headword records of 255 bytes make 8160; one of 31 fills 8191 exactly.
  std::vector<size_t> exact(32, 254);
  // 30 letters and a length byte make the 31 bytes that bring the chunk to 8191.
  exact.push_back(30);
  std::vector<size_t> over = exact;
  // One letter more makes 8192, so the last headword moves whole into a chunk of its own,
  // words_000032_00001.bin. The definitions come to 66 bytes and stay in one chunk: the two kinds
  // are cut independently.
  over.back() = 31;
  // 8000 bytes take the 3-byte prefix and 187 take one byte: 8003 + 188 = 8191, which still fits
  // one chunk.
  const std::vector<qvtest::Entry> defsExact = {{"a", std::string(8000, 'x')},
                                                {"b", std::string(187, 'y')}};
  // 8003 + 189 = 8192, so each definition gets its own chunk.
  const std::vector<qvtest::Entry> defsOver = {{"a", std::string(8000, 'x')},
                                               {"b", std::string(188, 'y')}};
  return {
      {"Words8191",
       headwordsOfLengths(exact),
       {"words_000000_00033.bin"},
       {"trans_000000_00033.bin"}},
      {"Words8192",
       headwordsOfLengths(over),
       {"words_000000_00032.bin", "words_000032_00001.bin"},
       {"trans_000000_00033.bin"}},
      {"Definitions8191", defsExact, {"words_000000_00002.bin"}, {"trans_000000_00002.bin"}},
      {"Definitions8192",
       defsOver,
       {"words_000000_00002.bin"},
       {"trans_000000_00001.bin", "trans_000001_00001.bin"}},
  };
}

class BoundaryTest : public ChunkTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(BoundaryTest, ChunkFilesHoldWholeRecords) {
  const BoundaryCase& c = GetParam();
  writeWordList(qvtest::toLines(c.entries));
  ASSERT_TRUE(build()) << fatal()[0];
  const auto names = workFiles();
  EXPECT_EQ(filesStartingWith(names, "words_"), c.wordChunks);
  EXPECT_EQ(filesStartingWith(names, "trans_"), c.definitionChunks);
  // Each chunk decodes to its entries' records, byte for byte as stored.
  for (const auto& [chunks, words] :
       {std::pair{&c.wordChunks, true}, {&c.definitionChunks, false}}) {
    for (const std::string& name : *chunks) {
      // "words_" and "trans_" are both six characters long, so the first entry is at position 6
      // and the count at 13 for either kind: words_000032_00001.bin gives 32 and 1.
      const size_t first = std::stoul(name.substr(6, 6));
      const size_t count = std::stoul(name.substr(13, 5));
      std::string expected;
      for (size_t k = first; k < first + count; ++k)
        expected += words ? headwordRecord(c.entries[k].headword)
                          : definitionRecord(c.entries[k].definition);
      EXPECT_EQ(decode(readFile(workFile(name))), expected) << name;
    }
  }
  // These two working files go away even in debug mode.
  EXPECT_FALSE(qvtest::fs::exists(workFile("1.bin")));
  EXPECT_FALSE(qvtest::fs::exists(workFile("2.bin")));
}

INSTANTIATE_TEST_SUITE_P(Chunks, BoundaryTest, ::testing::ValuesIn(boundaryCases()),
                         qvtest::CaseName());

struct RecordCountCase {
  const char* name;
  // 32 records of 255 bytes make 8160, and a 33rd would pass 8191.
  size_t entries;  // headwords of 254 bytes: 32 to a chunk
  std::vector<uint16_t> chunksPerRecord;
};

class RecordCountTest : public ChunkTest, public ::testing::WithParamInterface<RecordCountCase> {};

// A data record closes at ten chunks and a new one opens at once. 320 headwords fill ten chunks,
// so the second record is written with none; 321 put one chunk in it.
TEST_P(RecordCountTest, OpenRecordIsAlwaysWritten) {
  const RecordCountCase& c = GetParam();
  writeWordList(qvtest::toLines(headwordsOfLengths(std::vector<size_t>(c.entries, 254))));
  ASSERT_TRUE(build());
  const auto records = filesStartingWith(workFiles(), "rec_words_");
  ASSERT_EQ(records.size(), c.chunksPerRecord.size());
  const std::string index = readFile(workFile("rec_indW.bin"));
  // The index is the 110-byte heads of the data records one after the other, in record order.
  ASSERT_EQ(index.size(), 110 * records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    const std::string record = readFile(workFile(records[r]));
    EXPECT_EQ(records[r], qv::dataRecordName(qv::ChunkKind::Word, static_cast<long>(r)));
    EXPECT_EQ(be16(record, 0), c.chunksPerRecord[r]) << records[r];
    EXPECT_EQ(index.substr(110 * r, 110), record.substr(0, 110)) << records[r];
    // A record without chunks is its head alone, all zero bytes.
    if (c.chunksPerRecord[r] == 0) {
      EXPECT_EQ(record, std::string(110, '\0'));
    }
  }
  // The header record starts the definition data records after W word records.
  const std::string header = readFile(workFile("rec_0.bin"));
  // Records 0 to 3 are the header, the prefix table and the two indexes, and the word data records
  // come next. One word record puts the first definition record at 5, two put it at 6.
  EXPECT_EQ(be16(header, 14), 4 + records.size());
  EXPECT_EQ(qv::g_build.wordRecordCount_, static_cast<int32_t>(records.size()));
}

INSTANTIATE_TEST_SUITE_P(Chunks, RecordCountTest,
                         ::testing::Values(RecordCountCase{"OneChunk", 1, {1}},
                                           RecordCountCase{"TenChunks", 320, {10, 0}},
                                           RecordCountCase{"ElevenChunks", 321, {10, 1}}),
                         qvtest::CaseName());

TEST_F(ChunkTest, RecordLayoutAndPadding) {
  const unsigned seed = 20261;
  std::printf("seed %u\n", seed);
  const auto entries = qvtest::generateEntries(3000, seed);
  writeWordList(qvtest::toLines(entries));
  ASSERT_TRUE(build());
  const auto names = workFiles();
  size_t oddStreams = 0;
  const std::pair<qv::ChunkKind, const char*> kinds[] = {{qv::ChunkKind::Word, "words"},
                                                         {qv::ChunkKind::Definition, "trans"}};
  for (const auto& [kind, tag] : kinds) {
    // Runs on across the records of one kind, so a gap or an overlap between two chunks shows up
    // at the next descriptor.
    uint32_t nextEntry = 0;
    for (const std::string& name : filesStartingWith(names, std::string("rec_") + tag + "_")) {
      const std::string record = readFile(workFile(name));
      const uint16_t chunks = be16(record, 0);
      ASSERT_LE(chunks, 10);
      if (chunks == 0) {
        EXPECT_EQ(record, std::string(110, '\0'));
        continue;
      }
      EXPECT_EQ(be32(record, 2), nextEntry) << name;
      uint32_t entriesInRecord = 0;
      // The head is 10 bytes (chunk count, first entry, number of entries) and ten descriptors of
      // 10 bytes, so the first stream starts at 110.
      size_t offset = 110;
      for (uint16_t k = 0; k < 10; ++k) {
        const size_t d = 10 + 10 * k;
        if (k >= chunks) {
          EXPECT_EQ(record.substr(d, 10), std::string(10, '\0')) << name << " slot " << k;
          continue;
        }
        // A descriptor holds the stream's offset, its padded size, its first entry and its entry
        // count, in 2, 2, 4 and 2 bytes.
        const uint16_t size = be16(record, d + 2);
        const uint32_t first = be32(record, d + 4);
        const uint16_t count = be16(record, d + 8);
        EXPECT_EQ(be16(record, d), offset) << name << " slot " << k;
        EXPECT_EQ(size % 2, 0) << name << " slot " << k;
        EXPECT_EQ(first, nextEntry) << name << " slot " << k;
        const std::string stream = readFile(workFile(qv::chunkFileName(kind, first, count)));
        ASSERT_FALSE(stream.empty()) << name << " slot " << k;
        // The chunk file holds the stream without padding. In the record an odd stream is followed
        // by one zero byte that counts in its size: a stream of 101 bytes is listed as 102.
        EXPECT_EQ(size, stream.size() + stream.size() % 2);
        EXPECT_EQ(record.substr(offset, stream.size()), stream);
        if (stream.size() % 2 == 1) {
          ++oddStreams;
          EXPECT_EQ(record[offset + stream.size()], '\0');
        }
        offset += size;
        nextEntry += count;
        entriesInRecord += count;
      }
      EXPECT_EQ(record.size(), offset) << name;
      EXPECT_EQ(be32(record, 6), entriesInRecord) << name;
    }
    // The last chunk must end exactly at the last entry, or entries at the end would be missing
    // unnoticed.
    EXPECT_EQ(nextEntry, entries.size()) << tag;
  }
  // Guards the padding check above, which would prove nothing if every stream happened to be even.
  EXPECT_GT(oddStreams, 0u) << "the word list should give some odd-length streams";
}

// Every node's word and definition positions name the chunk holding the
// word and the definition of its first entry, as the index records list them.
void expectPositions(const std::string& wordIndex, const std::string& definitionIndex) {
  // Searches the descriptors for the chunk whose range, from its first entry up to but not
  // including first plus count, holds the entry. Returns false and leaves the outputs alone when
  // no chunk does.
  auto locate = [](const std::string& index, uint32_t entry, uint16_t* record, uint8_t* slot) {
    for (size_t r = 0; r < index.size() / 110; ++r) {
      for (uint16_t k = 0; k < be16(index, 110 * r); ++k) {
        const size_t d = 110 * r + 10 + 10 * k;
        if (entry >= be32(index, d + 4) && entry < be32(index, d + 4) + be16(index, d + 8)) {
          *record = static_cast<uint16_t>(r);
          *slot = static_cast<uint8_t>(k);
          return true;
        }
      }
    }
    return false;
  };
  size_t checked = 0;
  // The four levels are stored from index 0, hence the l + 1 in the messages.
  for (int l = 0; l < 4; ++l) {
    for (int32_t i = 0; i < qv::g_build.nodeCount_[l]; ++i) {
      const qv::PrefixNode& n = qv::g_build.nodes_[l][i];
      uint16_t record = 0;
      uint8_t slot = 0;
      ASSERT_TRUE(locate(wordIndex, static_cast<uint32_t>(n.first_), &record, &slot));
      EXPECT_EQ(n.wordRecord_, record) << "level " << l + 1 << " node " << i;
      EXPECT_EQ(n.wordSlot_, slot) << "level " << l + 1 << " node " << i;
      ASSERT_TRUE(locate(definitionIndex, static_cast<uint32_t>(n.first_), &record, &slot));
      EXPECT_EQ(n.definitionRecord_, record) << "level " << l + 1 << " node " << i;
      EXPECT_EQ(n.definitionSlot_, slot) << "level " << l + 1 << " node " << i;
      ++checked;
    }
  }
  // With no nodes at all the loops would pass without comparing anything.
  EXPECT_GT(checked, 0u);
}

TEST_F(ChunkTest, NodeOfThirdChunkOfSecondRecord) {
  // 384 headwords of 254 bytes fill twelve word chunks; "b" opens chunk 12,
  // the third chunk of word data record 1.
  auto entries = headwordsOfLengths(std::vector<size_t>(384, 254));
  // The same first letter throughout keeps these 384 entries in one node, so "b" is node 1 of the
  // first level.
  for (auto& e : entries) e.headword[0] = 'a';
  entries.push_back({"b" + std::string(253, 'h'), "bee"});
  writeWordList(qvtest::toLines(entries));
  ASSERT_TRUE(build());
  ASSERT_EQ(qv::g_build.nodeCount_[0], 1 + 1);
  const qv::PrefixNode& b = qv::g_build.nodes_[0][1];
  // Entry 384 is the first of chunk 384 / 32 = 12. With ten chunks to a data record that is record
  // 1, slot 2.
  EXPECT_EQ(b.first_, 384);
  EXPECT_EQ(b.wordRecord_, 1);
  EXPECT_EQ(b.wordSlot_, 2);
  expectPositions(readFile(workFile("rec_indW.bin")), readFile(workFile("rec_indT.bin")));
  // The prefix table record carries the positions.
  const std::string table = readFile(workFile("rec_tab.bin"));
  bool found = false;
  for (size_t i = 0; i < be16(table, 0); ++i) {
    // Nodes follow the 2-byte count at 16 bytes each, with the character first, the word record at
    // byte 6 and the word slot at byte 10.
    const size_t e = 2 + 16 * i;
    if (table[e] != 'b') continue;
    found = true;
    EXPECT_EQ(be16(table, e + 6), 1);
    EXPECT_EQ(table[e + 10], 2);
  }
  EXPECT_TRUE(found);
}

TEST_F(ChunkTest, EveryNodeAtEveryLevelLocatesItsFirstEntry) {
  const unsigned seed = 4242;
  std::printf("seed %u\n", seed);
  writeWordList(qvtest::toLines(qvtest::generateEntries(30000, seed)));
  ASSERT_TRUE(build()) << fatal()[0];
  // A list too small to split nodes this far would leave the deeper levels untested.
  ASSERT_GT(qv::g_build.nodeCount_[2], 0) << "the word list should reach level 3";
  expectPositions(readFile(workFile("rec_indW.bin")), readFile(workFile("rec_indT.bin")));
}

TEST_F(ChunkTest, CountChunksMatchesTheCut) {
  const unsigned seed = 77;
  std::printf("seed %u\n", seed);
  writeWordList(qvtest::toLines(qvtest::generateEntries(5000, seed)));
  ASSERT_TRUE(load());
  // Counted from the loaded entries before anything is compressed. The limit check relies on this
  // count, so it has to agree with the chunks the build really cuts.
  const int32_t words = qv::countChunks(qv::ChunkKind::Word);
  const int32_t definitions = qv::countChunks(qv::ChunkKind::Definition);
  ASSERT_TRUE(build());
  const auto names = workFiles();
  EXPECT_EQ(filesStartingWith(names, "words_").size(), static_cast<size_t>(words));
  EXPECT_EQ(filesStartingWith(names, "trans_").size(), static_cast<size_t>(definitions));
  EXPECT_GT(definitions, words);
}

}  // namespace
