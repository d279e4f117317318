// The block compressor: fixed output for known inputs, the choice of
// matches, the fast search against the exhaustive scan, the decoder and the
// file interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compressor.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string toHex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += buf;
  }
  return out;
}

Bytes fast(const Bytes& in) { return qv::compressBuffer(in.data(), in.size()); }
Bytes reference(const Bytes& in) { return qv::compressBufferReference(in.data(), in.size()); }

// The stream read token by token, written apart from the decoder so that the
// two check each other.
struct Token {
  enum Kind { Literal, Short, Long, LongWithLength, End } kind;
  size_t at;        // input position the token starts at
  size_t length;    // 1 for a literal
  size_t distance;  // 0 for a literal
  size_t dataAt;    // offset of its first data byte in the stream
};

std::vector<Token> listTokens(const Bytes& s) {
  std::vector<Token> tokens;
  size_t pos = 0, bitsLeft = 0, out = 0;
  unsigned flags = 0;
  auto word = [&] {
    flags = s.at(pos) | (s.at(pos + 1) << 8);
    pos += 2;
    bitsLeft = 16;
  };
  auto bit = [&] {
    const unsigned b = flags & 1;
    flags >>= 1;
    if (--bitsLeft == 0) word();
    return b;
  };
  word();
  for (;;) {
    Token t{Token::Literal, out, 1, 0, 0};
    if (bit() == 1) {
      t.dataAt = pos++;
    } else if (bit() == 1) {
      t.dataAt = pos;
      const unsigned b0 = s.at(pos), b1 = s.at(pos + 1);
      pos += 2;
      t.distance = 8192 - (((b1 >> 3) << 8) | b0);
      if ((b1 & 7) != 0) {
        t.kind = Token::Long;
        t.length = (b1 & 7) + 2;
      } else {
        t.length = s.at(pos++);
        t.kind = t.length == 0 ? Token::End : Token::LongWithLength;
      }
    } else {
      const unsigned h = bit(), l = bit();
      t.dataAt = pos;
      t.kind = Token::Short;
      t.length = 2 + 2 * h + l;
      t.distance = 256 - s.at(pos++);
    }
    tokens.push_back(t);
    if (t.kind == Token::End) break;
    out += t.length;
  }
  EXPECT_EQ(pos, s.size()) << "bytes after the end marker";
  return tokens;
}

Bytes decodeAll(const Bytes& stream) {
  Bytes out;
  size_t consumed = 0;
  std::string error;
  EXPECT_TRUE(qv::decodeStream(stream.data(), stream.size(), out, &consumed, &error)) << error;
  EXPECT_EQ(consumed, stream.size()) << "the end marker is not the last token";
  return out;
}

// Known inputs and their streams, the same from both searches.
struct Golden {
  const char* name;
  Bytes input;
  const char* output;
};

Bytes distinctBytes(size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>('A' + i));
  return b;
}

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTest, BothSearchesGiveTheKnownStream) {
  const Golden& g = GetParam();
  EXPECT_EQ(toHex(reference(g.input)), toHex(fromHex(g.output)));
  EXPECT_EQ(toHex(fast(g.input)), toHex(fromHex(g.output)));
  EXPECT_EQ(decodeAll(fromHex(g.output)), g.input);
}

TEST_P(GoldenTest, FileGivesTheKnownStream) {
  const Golden& g = GetParam();
  qvtest::TempDir dir;
  qvtest::writeFile(dir / "1.bin", std::string(g.input.begin(), g.input.end()));
  ASSERT_EQ(qv::compressFile((dir / "1.bin").c_str(), (dir / "2.bin").c_str()), 0);
  EXPECT_EQ(toHex(bytesOf(qvtest::readFile(dir / "2.bin"))), toHex(fromHex(g.output)));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GoldenTest,
    ::testing::Values(
        Golden{"Empty", {}, "02 00 01 00 00"},
        Golden{"ThreeLiterals", bytesOf("abc"), "17 00 61 62 63 01 00 00"},
        Golden{"RunOfFour", bytesOf("aaaa"), "51 00 61 FF 01 00 00"},
        Golden{"Repeat", bytesOf("abcabc"), "47 01 61 62 63 FD 01 00 00"},
        // The end marker's second bit fills the flag word: its bytes follow an
        // empty flag word.
        Golden{"FourteenDistinct", distinctBytes(14),
               "FF BF 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 00 00 01 00 00"},
        // Its first bit fills the flag word: the second is bit 0 of the next.
        Golden{"FifteenDistinct", distinctBytes(15),
               "FF 7F 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 01 00 01 00 00"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The token choice in the cases that fix it, from both searches.
class ChoiceTest : public ::testing::TestWithParam<Bytes (*)(const Bytes&)> {
 protected:
  std::vector<Token> tokensOf(const Bytes& input) {
    stream_ = GetParam()(input);
    EXPECT_EQ(decodeAll(stream_), input);
    return listTokens(stream_);
  }
  Bytes stream_;
};

TEST_P(ChoiceTest, RunTakesTheFarthestFullLengthMatch) {
  const auto t = tokensOf(Bytes(1000, 'x'));
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].kind, Token::Literal);
  const size_t distances[] = {1, 256, 511, 766}, lengths[] = {255, 255, 255, 234};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i + 1].kind, Token::LongWithLength);
    EXPECT_EQ(t[i + 1].distance, distances[i]);
    EXPECT_EQ(t[i + 1].length, lengths[i]);
  }
  EXPECT_EQ(t[5].kind, Token::End);
}

TEST_P(ChoiceTest, PairWhoseFarthestCopyIsTooFarIsLiteral) {
  // ab, 254 other bytes, ab, 10 other bytes, ab; the bytes after the first
  // two ab differ.
  Bytes in = bytesOf("ab");
  for (int v = 0; v < 256; ++v)
    if (v != 'a' && v != 'b') in.push_back(static_cast<uint8_t>(v));
  in.push_back('a');
  in.push_back('b');
  for (int i = 0; i < 10; ++i) in.push_back(static_cast<uint8_t>(200 - 7 * i));
  in.push_back('a');
  in.push_back('b');
  ASSERT_EQ(in.size(), 270u);
  ASSERT_NE(in[2], in[258]);
  size_t checked = 0;
  for (const Token& k : tokensOf(in)) {
    if (k.at == 256 || k.at == 257 || k.at == 268 || k.at == 269) {
      EXPECT_EQ(k.kind, Token::Literal) << "at " << k.at;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4u);
}

TEST_P(ChoiceTest, BlocksAreCodedApart) {
  // 17665 equal bytes: the last byte opens a block of its own.
  auto t = tokensOf(Bytes(17665, 'q'));
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 2].kind, Token::Literal);
  EXPECT_EQ(t[t.size() - 2].at, 17664u);

  // A second block that repeats the first finds nothing in it.
  std::mt19937 rng(7);
  Bytes in(qv::kCompressBlock);
  for (auto& b : in) b = static_cast<uint8_t>(rng());
  in.insert(in.end(), in.begin(), in.begin() + 300);
  bool opensWithLiteral = false;
  for (const Token& k : tokensOf(in)) {
    if (k.kind == Token::End || k.at < qv::kCompressBlock) continue;
    if (k.at == qv::kCompressBlock) opensWithLiteral = k.kind == Token::Literal;
    EXPECT_LE(k.distance, k.at - qv::kCompressBlock) << "at " << k.at;
  }
  EXPECT_TRUE(opensWithLiteral);
}

TEST_P(ChoiceTest, FullLengthAtFullDistanceIsNoEndMarker) {
  std::mt19937 rng(11);
  Bytes in(8192);
  for (auto& b : in) b = static_cast<uint8_t>(rng());
  in.insert(in.end(), in.begin(), in.begin() + 255);
  const auto t = tokensOf(in);
  ASSERT_GE(t.size(), 2u);
  const Token& m = t[t.size() - 2];
  EXPECT_EQ(m.kind, Token::LongWithLength);
  EXPECT_EQ(m.at, 8192u);
  EXPECT_EQ(m.distance, 8192u);
  EXPECT_EQ(m.length, 255u);
  EXPECT_EQ(toHex(Bytes(stream_.begin() + m.dataAt, stream_.begin() + m.dataAt + 3)), "00 00 FF");
}

INSTANTIATE_TEST_SUITE_P(Searches, ChoiceTest, ::testing::Values(&fast, &reference),
                         [](const auto& testInfo) {
                           return testInfo.index == 0 ? std::string("Fast")
                                                      : std::string("Reference");
                         });

}  // namespace
