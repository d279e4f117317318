// Round trips: generated word lists, written as working files with the
// spaces and line-break escapes the loader undoes, are built and read back
// with the reader entry by entry; every prefix node leads to the chunks
// that hold its first entry.
#include <gtest/gtest.h>

#include <random>

#include "build_fixture.h"
#include "reader/database_reader.h"

namespace {

using qv::ChunkKind;
using qvtest::BuildFixture;

class RoundTripTest : public BuildFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(RoundTripTest, EntriesAndNodePositions) {
  const size_t n = GetParam();
  const unsigned seed = 7000 + static_cast<unsigned>(n);
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const auto entries = qvtest::generateEntries(n, seed);
  std::vector<std::string> lines;
  std::vector<std::string> stored;  // each definition as the database holds it
  for (const auto& e : entries) {
    std::string in = e.definition;
    std::string out = e.definition;
    for (size_t at = in.find(' '); at != std::string::npos; at = in.find(' ', at + 2)) {
      if (rng() % 8 != 0 || at + 1 >= in.size()) continue;
      in.replace(at, 1, "\\n");
      out.replace(at, 1, " \n");
    }
    const std::string pad(rng() % 3, ' ');
    lines.push_back(pad + e.headword + pad + "\t" + pad + in + pad);
    stored.push_back(out);
  }
  writeWordList(lines);
  ASSERT_TRUE(build()) << fatal()[0];

  qv::DatabaseReader r;
  ASSERT_TRUE(r.open(outputPath().string()));
  ASSERT_TRUE(r.sound());
  ASSERT_EQ(r.entries().size(), n);
  EXPECT_EQ(r.header().entryCount, n);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(r.entries()[i].headword, entries[i].headword) << "entry " << i;
    ASSERT_EQ(r.entries()[i].definition, stored[i]) << "entry " << i;
  }

  for (const qv::DbPrefixNode& node : r.prefixNodes()) {
    for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
      const long c = r.chunkOf(kind, node.first);
      ASSERT_GE(c, 0) << "node at entry " << node.first;
      const qv::DbChunk& chunk = r.chunks(kind)[static_cast<size_t>(c)];
      const bool word = kind == ChunkKind::Word;
      EXPECT_EQ(word ? node.wordRecord : node.definitionRecord, chunk.dataRecord);
      EXPECT_EQ(word ? node.wordSlot : node.definitionSlot, chunk.slot);
      EXPECT_LE(chunk.first, node.first);
      EXPECT_LT(node.first, chunk.first + chunk.count);
    }
  }
  if (n >= 60000) {
    size_t deep = 0;
    for (const auto& node : r.prefixNodes()) deep += node.level >= 3;
    EXPECT_GT(deep, 0u) << "a large word list reaches level 3";
  }
}

// A list of no entries builds nothing (BuilderTest.NoEntriesAreRefused).
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest, ::testing::Values(1, 2000, 60000),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return "Entries" + std::to_string(p.param);
                         });

}  // namespace
