// The prefix tree: level-1 runs, splits above 1000 entries, early-ending
// headwords, the fold, the table dump and the record.
#include "builder/prefix_table.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/locale_services.h"
#include "build_fixture.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/state.h"

namespace {

using qvtest::BuildFixture;

// A flat copy of a prefix node, so that a whole level can be compared with == and listed when it
// differs. first counts entries from 0, while the text dump counts them from 1.
struct Node {
  std::string chars;  // the node's characters up to its level
  int32_t first;
  uint32_t count;
  uint16_t children;
  bool operator==(const Node&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Node.
void PrintTo(const Node& n, std::ostream* os) {
  *os << "{\"" << n.chars << "\" first=" << n.first << " count=" << n.count
      << " children=" << n.children << "}";
}

// Levels count from 0, so level(0) gives one-character nodes and level(3) four-character ones.
// Exactly l + 1 bytes are taken, zeros included: a headword "a" that ends before level 1 shows as
// "a\0", not "a".
std::vector<Node> level(int l) {
  std::vector<Node> nodes;
  for (int32_t i = 0; i < qv::g_build.nodeCount_[l]; ++i) {
    const qv::PrefixNode& n = qv::g_build.nodes_[l][i];
    nodes.push_back(
        {std::string(reinterpret_cast<const char*>(n.chars_), static_cast<size_t>(l + 1)), n.first_,
         n.count_, n.childCount_});
  }
  return nodes;
}

// Covers from up to but not including to: numbered("a", 0, 1001, "%04d") runs from a0000 to a1000.
// The fixed width keeps text order equal to number order, so each prefix forms one run.
std::vector<std::string> numbered(const std::string& stem, int from, int to, const char* format) {
  std::vector<std::string> lines;
  for (int i = from; i < to; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, format, i);
    lines.push_back(stem + suffix + "\tx");
  }
  return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PrefixTreeTest : public BuildFixture {
 protected:
  // The ASSERT macros need a void function and leave only this helper when they fail; the calling
  // test goes on.
  void buildTree(const std::vector<std::string>& lines) {
    writeWordList(lines);
    ASSERT_TRUE(load());
    ASSERT_TRUE(qv::buildPrefixTree());
  }
  std::string dump() const { return qvtest::readFile(workFile("_tableDebug.txt")); }
  // Built from iterators because the record is full of zero bytes, which would end a C string.
  static std::string prefixRecord() {
    const std::vector<uint8_t>& r = qv::g_build.prefixRecord_;
    return std::string(r.begin(), r.end());
  }
};

using namespace std::string_literals;

TEST_F(PrefixTreeTest, NoEntriesNoNodes) {
  buildTree({});
  EXPECT_EQ(qv::prefixNodeCount(), 0);
  EXPECT_EQ(dump(), "");
  ASSERT_TRUE(qv::writePrefixTable());
  // The record opens with the node count as two big-endian bytes; with no nodes nothing follows.
  EXPECT_EQ(prefixRecord(), "\0\0"s);
}

TEST_F(PrefixTreeTest, FirstCharacterRunsFoldCase) {
  // "apple" and "Avocado" fold to one node "a" with entries 0 and 1, so "banana" starts "b" at
  // entry 2.
  buildTree({"apple\tx", "Avocado\tx", "banana\tx"});
  EXPECT_EQ(level(0), (std::vector<Node>{{"a", 0, 2, 0}, {"b", 2, 1, 0}}));
  EXPECT_EQ(qv::g_build.nodeCount_[1], 0);
  ASSERT_TRUE(qv::writePrefixTable());
  // One node takes 16 bytes: four characters padded with zeros, the count in two bytes, and in the
  // last four the first entry, counted from 0. The s suffix keeps the embedded zeros.
  const std::string entryA =
      "a\0\0\0"
      "\0\x02"
      "\0\0"
      "\0\0"
      "\0"
      "\0"
      "\0\0\0\0"s;
  const std::string entryB =
      "b\0\0\0"
      "\0\x01"
      "\0\0"
      "\0\0"
      "\0"
      "\0"
      "\0\0\0\x02"s;
  EXPECT_EQ(prefixRecord(), "\0\x02"s + entryA + entryB);
  EXPECT_EQ(qv::g_build.prefixRecord_.size(), 2u + 16 * 2);
}

TEST_F(PrefixTreeTest, EmptyHeadwordsFormANodeOfCharacterZero) {
  buildTree({"\tx", "\ty", "a\tz"});
  // Without the s suffix "\0" would become an empty string and never equal the one-byte node text.
  EXPECT_EQ(level(0), (std::vector<Node>{{"\0"s, 0, 2, 0}, {"a", 2, 1, 0}}));
  EXPECT_EQ(dump(),
            "\r\n\t\0 from=000001 num=000002 childs=000000"
            "\r\n\ta from=000003 num=000001 childs=000000"s);
}

struct SplitCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Node> level1;
  std::vector<Node> level2;
};

// A node is split only above 1000 entries. With 1001, a0000 to a0999 go to "a0" and a1000 alone to
// "a1" at entry 1000. A headword too short for the next level opens a zero node only when no child
// has begun: "a" before "ab" gives "a\0", but "a" after "ab" is counted in "ab", making 2.
std::vector<SplitCase> splitCases() {
  return {
      {"Exactly1000GetsNoChildren", numbered("a", 0, 1000, "%04d"), {{"a", 0, 1000, 0}}, {}},
      {"1001GetsChildren",
       numbered("a", 0, 1001, "%04d"),
       {{"a", 0, 1001, 2}},
       {{"a0", 0, 1000, 0}, {"a1", 1000, 1, 0}}},
      {"OneCharacterHeadwordsFirstFormTheZeroNode",
       std::vector<std::string>{"a\tx", "A\tx", "ab\tx", "aB\tx", "Ab\tx"} +
           numbered("ac", 0, 1000, "%04d"),
       {{"a", 0, 1005, 3}},
       {{"a\0"s, 0, 2, 0}, {"ab", 2, 3, 0}, {"ac", 5, 1000, 0}}},
      {"ShortHeadwordLaterJoinsTheNodeInProgress",
       std::vector<std::string>{"ab\tx", "a\tx"} + numbered("ac", 0, 1000, "%04d"),
       {{"a", 0, 1002, 2}},
       {{"ab", 0, 2, 0}, {"ac", 2, 1000, 0}}},
  };
}

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class SplitTest : public PrefixTreeTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTest, Children) {
  const SplitCase& c = GetParam();
  buildTree(c.lines);
  EXPECT_EQ(level(0), c.level1);
  EXPECT_EQ(level(1), c.level2);
  // The largest children hold exactly 1000 entries, which is not above the limit, so no third
  // level appears.
  EXPECT_EQ(qv::g_build.nodeCount_[2], 0);
}

INSTANTIATE_TEST_SUITE_P(Prefix, SplitTest, ::testing::ValuesIn(splitCases()), qvtest::CaseName());

TEST_F(PrefixTreeTest, DeepNodeAboveThresholdIsListedAndKept) {
  // 1200 headwords abcd0000..abcd1199 split down to one level-4 node.
  buildTree(std::vector<std::string>{"b\tx"} + numbered("abcd", 0, 1200, "%04d"));
  // The "b" first makes the a-run start at entry 1; the tree does not sort.
  EXPECT_EQ(level(3), (std::vector<Node>{{"abcd", 1, 1200, 0}}));
  // The list of oversized deepest nodes comes before the tree. Positions here count from 1, so
  // entry 1 is printed as 000002, and the tabs give the depth.
  EXPECT_EQ(dump(),
            "\r\nNot supported: \r\nabcd from=000002 num=001200\r\n---------------"
            "\r\n\tb from=000001 num=000001 childs=000000"
            "\r\n\ta from=000002 num=001200 childs=000001"
            "\r\n\t\tab from=000002 num=001200 childs=000001"
            "\r\n\t\t\tabc from=000002 num=001200 childs=000001"
            "\r\n\t\t\t\tabcd from=000002 num=001200 childs=000000");
  ASSERT_TRUE(qv::writePrefixTable());
  const std::string record = prefixRecord();
  ASSERT_EQ(record.size(), 2u + 16 * 5);
  EXPECT_EQ(qvtest::be16(record, 0), 5);
  // Depth-first: b, a, ab, abc, abcd; the last one keeps its count of 1200.
  const std::string expectedChars[] = {"b\0\0\0"s, "a\0\0\0"s, "ab\0\0"s, "abc\0"s, "abcd"};
  for (size_t i = 0; i < 5; ++i) {
    // Node i starts at byte 2 + 16 * i, with its count 4 bytes and its first entry 12 bytes
    // further on. For i = 1 these are bytes 18, 22 and 30.
    EXPECT_EQ(record.substr(2 + 16 * i, 4), expectedChars[i]) << i;
    EXPECT_EQ(qvtest::be16(record, 2 + 16 * i + 4), i == 0 ? 1 : 1200) << i;
    EXPECT_EQ(qvtest::be32(record, 2 + 16 * i + 12), i == 0 ? 0u : 1u) << i;
  }
}

TEST_F(PrefixTreeTest, DepthFirstOrderInterleavesLevels) {
  // a (split into a0, a1) then b: the record lists a, a0, a1, b.
  buildTree(numbered("a", 0, 1001, "%04d") + std::vector<std::string>{"b\tx"});
  ASSERT_TRUE(qv::writePrefixTable());
  const std::string record = prefixRecord();
  ASSERT_EQ(qvtest::be16(record, 0), 4);
  EXPECT_EQ(record.substr(2, 4), "a\0\0\0"s);
  EXPECT_EQ(record.substr(18, 4), "a0\0\0"s);
  EXPECT_EQ(record.substr(34, 4), "a1\0\0"s);
  EXPECT_EQ(record.substr(50, 4), "b\0\0\0"s);
}

TEST_F(PrefixTreeTest, FoldFollowsTheSourceLanguage) {
  const std::vector<std::string> lines = {"\xC9t\xE9\tsummer", "\xE9t\xE9\tsummer"};
  buildTree(lines);
  EXPECT_EQ(level(0).size(), 2u) << "the C state folds only A to Z";
  // The tree has to be built again after the language is chosen, since level() reads the tables
  // left by the last build.
  ASSERT_TRUE(qv::g_sourceLanguage.select("French"));
  buildTree(lines);
  EXPECT_EQ(level(0), (std::vector<Node>{{"\xE9", 0, 2, 0}}));
}

TEST_F(PrefixTreeTest, ItemsCountOnlyInTheCompiler) {
  qv::g_host = qv::Host::Compiler;
  writeWordList({"cat\tx", "dog\ty"});
  // Loading comes before the capture, so that only what buildPrefixTree prints is compared.
  ASSERT_TRUE(load());
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(qv::buildPrefixTree());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "itemsCount = 2\n");
  qv::g_host = qv::Host::Editor;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(qv::buildPrefixTree());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PrefixTreeTest, RebuildClearsTheTables) {
  buildTree(numbered("a", 0, 1001, "%04d"));
  // Stops the test if the first build made no second level, as the zeros checked at the end would
  // then prove nothing.
  ASSERT_EQ(qv::g_build.nodeCount_[1], 2);
  buildTree({"a\tx"});
  EXPECT_EQ(qv::prefixNodeCount(), 1);
  EXPECT_EQ(level(0), (std::vector<Node>{{"a", 0, 1, 0}}));
  // The node used before reads zero again, children and positions included.
  const qv::PrefixNode& second = qv::g_build.nodes_[1][0];
  // Read straight from the table: level(1) stops at the node count, now 0, and would not show
  // values left behind.
  EXPECT_EQ(second.count_, 0u);
  EXPECT_EQ(second.first_, 0);
}

}  // namespace
