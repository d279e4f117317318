// The block compressor: fixed output for known inputs, the choice of
// matches, the fast search against the exhaustive scan, the decoder and the
// file interface.
#include "format/compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

using qv::SearchKind;

Bytes fast(const Bytes& in) { return qv::compressBuffer(in.data(), in.size()); }
Bytes reference(const Bytes& in) { return qv::compressBufferReference(in.data(), in.size()); }
Bytes compressWith(SearchKind kind, const Bytes& in) {
  return qv::compressBufferWith(kind, in.data(), in.size());
}

const SearchKind kAllSearches[] = {SearchKind::Fast, SearchKind::HashChains,
                                   SearchKind::SuffixArray, SearchKind::Exhaustive};

std::string searchName(SearchKind kind) {
  switch (kind) {
    case SearchKind::Fast: return "Fast";
    case SearchKind::HashChains: return "HashChains";
    case SearchKind::SuffixArray: return "SuffixArray";
    case SearchKind::Exhaustive: return "Exhaustive";
  }
  return "Unknown";
}

// The stream read token by token, written apart from the decoder so that the
// two check each other.
struct Token {
  enum Kind { Literal, Short, Long, LongWithLength, End } kind;
  size_t at;        // input position the token starts at
  size_t length;    // 1 for a literal
  size_t distance;  // 0 for a literal
  size_t dataAt;    // offset of its first data byte in the stream
};

// groups, when given, receives the number of data bytes of every group.
std::vector<Token> listTokens(const Bytes& s, std::vector<size_t>* groups = nullptr) {
  std::vector<Token> tokens;
  size_t pos = 0, bitsLeft = 0, out = 0;
  unsigned flags = 0;
  size_t groupStart = 0;
  auto word = [&] {
    if (groups != nullptr && pos > 0) groups->push_back(pos - groupStart - 2);
    groupStart = pos;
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
  if (groups != nullptr) groups->push_back(pos - groupStart - 2);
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

// Known inputs and their streams, the same from every search.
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

TEST_P(GoldenTest, EverySearchGivesTheKnownStream) {
  const Golden& g = GetParam();
  const std::string expected = toHex(fromHex(g.output));
  EXPECT_EQ(toHex(fast(g.input)), expected);
  EXPECT_EQ(toHex(reference(g.input)), expected);
  for (SearchKind kind : {SearchKind::HashChains, SearchKind::SuffixArray})
    EXPECT_EQ(toHex(compressWith(kind, g.input)), expected) << searchName(kind);
  EXPECT_EQ(decodeAll(fromHex(g.output)), g.input);
}

// The worked examples are already the smallest streams of their inputs, and
// the best level keeps the standard stream when it is no longer.
TEST_P(GoldenTest, BestLevelGivesTheKnownStream) {
  const Golden& g = GetParam();
  const Bytes best = qv::compressBuffer(g.input.data(), g.input.size(), qv::CompressionLevel::Best);
  EXPECT_EQ(toHex(best), toHex(fromHex(g.output)));
  EXPECT_EQ(decodeAll(best), g.input);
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
    ::testing::Values(Golden{"Empty", {}, "02 00 01 00 00"},
                      Golden{"ThreeLiterals", bytesOf("abc"), "17 00 61 62 63 01 00 00"},
                      Golden{"RunOfFour", bytesOf("aaaa"), "51 00 61 FF 01 00 00"},
                      Golden{"Repeat", bytesOf("abcabc"), "47 01 61 62 63 FD 01 00 00"},
                      // A literal and four matches with length byte: distances 1, 256, 511
                      // and 766, lengths 255, 255, 255 and 234.
                      Golden{"ThousandEqualBytes", Bytes(1000, 'a'),
                             "55 05 61 FF F8 FF 00 F8 FF 01 F0 FF 02 E8 EA 01 00 00"},
                      // The end marker's second bit fills the flag word: its bytes follow an
                      // empty flag word.
                      Golden{"FourteenDistinct", distinctBytes(14),
                             "FF BF 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 00 00 01 00 00"},
                      // Its first bit fills the flag word: the second is bit 0 of the next.
                      Golden{"FifteenDistinct", distinctBytes(15),
                             "FF 7F 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 01 00 01 00 00"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The token choice in the cases that fix it, from every search.
class ChoiceTest : public ::testing::TestWithParam<SearchKind> {
 protected:
  std::vector<Token> tokensOf(const Bytes& input) {
    stream_ = compressWith(GetParam(), input);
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

INSTANTIATE_TEST_SUITE_P(Searches, ChoiceTest, ::testing::ValuesIn(kAllSearches),
                         [](const auto& testInfo) { return searchName(testInfo.param); });

// Inputs for the property test: each kind stresses another part of the
// match choice.
enum class Kind { Random, Text, Runs, TwoLetters, Periodic };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Random: return "random";
    case Kind::Text: return "text";
    case Kind::Runs: return "runs";
    case Kind::TwoLetters: return "two letters";
    case Kind::Periodic: return "periodic";
  }
  return "?";
}

Bytes generate(Kind kind, size_t size, std::mt19937& rng) {
  Bytes out;
  out.reserve(size);
  auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  switch (kind) {
    case Kind::Random:
      while (out.size() < size) out.push_back(static_cast<uint8_t>(rng()));
      break;
    case Kind::Text: {
      // Words of a small vocabulary with spaces, punctuation and line ends,
      // and now and then a repeated phrase.
      std::vector<std::string> words(40 + below(80));
      for (auto& w : words)
        for (size_t i = 1 + below(9); i > 0; --i) w += static_cast<char>('a' + below(26));
      while (out.size() < size) {
        if (out.size() > 100 && below(20) == 0) {
          const size_t from = below(out.size() - 50), length = 5 + below(45);
          for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
          continue;
        }
        const std::string& w = words[std::min(below(words.size()), below(words.size()))];
        out.insert(out.end(), w.begin(), w.end());
        const size_t p = below(30);
        out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
      }
      break;
    }
    case Kind::Runs: {
      // Runs of a few values, mostly short, some past 255 bytes, a few past
      // the window.
      const uint8_t values[] = {0, 0xFF, 'a', static_cast<uint8_t>(rng())};
      while (out.size() < size) {
        const size_t p = below(100);
        const size_t length = p < 70   ? 1 + below(20)
                              : p < 97 ? 1 + below(700)
                                       : 8000 + below(12000);
        out.insert(out.end(), length, values[below(4)]);
      }
      break;
    }
    case Kind::TwoLetters:
      while (out.size() < size) out.push_back(below(2) ? 'a' : 'b');
      break;
    case Kind::Periodic: {
      Bytes pattern(1 + below(below(4) == 0 ? 600 : 40));
      for (auto& b : pattern) b = static_cast<uint8_t>('0' + below(10));
      while (out.size() < size) {
        out.push_back(below(500) == 0 ? static_cast<uint8_t>(rng())
                                      : pattern[out.size() % pattern.size()]);
      }
      break;
    }
  }
  out.resize(size);
  return out;
}

TEST(FastSearchTest, ChoosesWhatTheReferenceChooses) {
  const uint32_t seed = qvtest::testSeed();
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  const Kind kinds[] = {Kind::Random, Kind::Text, Kind::Runs, Kind::TwoLetters, Kind::Periodic};
  // Sizes around the window and the block, then sizes drawn at random.
  std::vector<size_t> sizes = {0,    1,    2,    3,     255,   256,   257,  8191,
                               8192, 8193, 8448, 17663, 17664, 17665, 35329};
  for (int i = 0; i < 60; ++i) {
    const size_t p = rng() % 10;
    sizes.push_back(p < 4   ? rng() % 65
                    : p < 7 ? rng() % 4000
                    : p < 9 ? rng() % 18000
                            : rng() % 40001);
  }
  // One compressor per search runs over all inputs, as a build's threads do:
  // what a table keeps from an earlier input must not change a stream.
  qv::ChunkCompressor reused[] = {qv::ChunkCompressor(SearchKind::Fast),
                                  qv::ChunkCompressor(SearchKind::HashChains),
                                  qv::ChunkCompressor(SearchKind::SuffixArray)};
  for (size_t size : sizes) {
    for (Kind kind : kinds) {
      const Bytes in = generate(kind, size, rng);
      const Bytes expected = reference(in);
      ASSERT_EQ(decodeAll(expected), in)
          << kindName(kind) << " input of " << size << " bytes, seed " << seed;
      for (size_t k = 0; k < 3; ++k) {
        const SearchKind search = kAllSearches[k];
        Bytes again;
        reused[k].compress(in.data(), in.size(), again);
        const Bytes fresh = compressWith(search, in);
        const Bytes* results[] = {&fresh, &again};
        for (const Bytes* got : results) {
          ASSERT_EQ(*got == expected, true)
              << searchName(search) << (got == &again ? " (reused)" : "") << " on a "
              << kindName(kind) << " input of " << size << " bytes, seed " << seed
              << ": the streams differ from byte "
              << (std::mismatch(got->begin(), got->end(), expected.begin(), expected.end()).first -
                  got->begin());
        }
      }
    }
  }
}

// The decoder on streams that are cut short or point outside the output.
Bytes textLike(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  return generate(Kind::Text, size, rng);
}

TEST(DecoderTest, EveryProperPrefixIsRejected) {
  // Together these hold every token kind and both end-marker boundaries.
  const Bytes inputs[] = {bytesOf("abcabc"), Bytes(1000, 'x'), distinctBytes(14), distinctBytes(15),
                          textLike(3000, 5)};
  for (const Bytes& in : inputs) {
    const Bytes stream = reference(in);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      Bytes out;
      size_t consumed = 0;
      std::string error;
      EXPECT_FALSE(qv::decodeStream(stream.data(), cut, out, &consumed, &error))
          << "input of " << in.size() << " bytes, stream cut to " << cut << " of " << stream.size();
      EXPECT_FALSE(error.empty());
    }
  }
}

struct Corrupt {
  const char* name;
  const char* stream;
  const char* why;  // part of the error
};

const char* kCut = "ends before its end marker";
const char* kBeforeStart = "before the start of the output";

void PrintTo(const Corrupt& c, std::ostream* os) { *os << c.name; }

class CorruptStreamTest : public ::testing::TestWithParam<Corrupt> {};

TEST_P(CorruptStreamTest, IsRejected) {
  const Bytes stream = fromHex(GetParam().stream);
  Bytes out;
  std::string error;
  EXPECT_FALSE(qv::decodeStream(stream.data(), stream.size(), out, nullptr, &error));
  EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CorruptStreamTest,
    ::testing::Values(Corrupt{"Nothing", "", kCut}, Corrupt{"HalfAFlagWord", "02", kCut},
                      // A short match at distance 1 with no output yet.
                      Corrupt{"ShortMatchFirst", "00 00 FF 01 00 00", kBeforeStart},
                      // A long match of length 9 at distance 1 with no output yet.
                      Corrupt{"LongMatchFirst", "02 00 FF FF 01 00 00", kBeforeStart},
                      // A literal, then a long match at distance 2.
                      Corrupt{"LongMatchTooFarBack", "15 00 61 FE FF 01 00 00", kBeforeStart},
                      // Sixteen literals and no next flag word.
                      Corrupt{"NoFlagWordAfterSixteenBits",
                              "FF FF 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61", kCut},
                      // The end marker's length byte is missing.
                      Corrupt{"CutEndMarker", "02 00 01 00", kCut}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DecoderTest, StopsAtTheEndMarker) {
  const Bytes in = textLike(500, 9);
  const Bytes stream = reference(in);
  Bytes padded = stream;
  padded.push_back(0xAB);
  padded.push_back(0xCD);
  Bytes out;
  size_t consumed = 0;
  std::string error;
  ASSERT_TRUE(qv::decodeStream(padded.data(), padded.size(), out, &consumed, &error)) << error;
  EXPECT_EQ(consumed, stream.size());
  EXPECT_EQ(out, in);
}

TEST(DecoderTest, KeepsToTheOutputLimit) {
  const Bytes stream = reference(Bytes(1000, 'x'));
  Bytes out;
  std::string error;
  EXPECT_FALSE(qv::decodeStream(stream.data(), stream.size(), out, nullptr, &error, 999));
  EXPECT_FALSE(error.empty());
  EXPECT_LE(out.size(), 999u);
  EXPECT_TRUE(qv::decodeStream(stream.data(), stream.size(), out, nullptr, &error, 1000));
  EXPECT_EQ(out, Bytes(1000, 'x'));
}

// compressStream and compressFile on real files.
class CompressFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const Bytes& bytes) {
    qvtest::writeFile(dir_ / name, std::string(bytes.begin(), bytes.end()));
  }
  Bytes get(const std::string& name) const { return bytesOf(qvtest::readFile(dir_ / name)); }

  qvtest::TempDir dir_;
};

TEST_F(CompressFileTest, LongFileIsCodedInBlocks) {
  const Bytes in = textLike(40000, 3);
  put("1.bin", in);
  FILE* src = std::fopen(path("1.bin").c_str(), "rb");
  FILE* dst = std::fopen(path("2.bin").c_str(), "wb");
  ASSERT_TRUE(src && dst);
  const int32_t written = qv::compressStream(src, dst);
  std::fclose(src);
  std::fclose(dst);
  const Bytes expected = reference(in);
  EXPECT_EQ(written, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(get("2.bin"), expected);
}

TEST_F(CompressFileTest, ReplacesTheTarget) {
  put("1.bin", bytesOf("abcabc"));
  put("2.bin", Bytes(5000, 'z'));
  EXPECT_EQ(qv::compressFile(path("1.bin").c_str(), path("2.bin").c_str()), 0);
  EXPECT_EQ(toHex(get("2.bin")), "47 01 61 62 63 FD 01 00 00");
}

TEST_F(CompressFileTest, MissingSourceCreatesNoTarget) {
  EXPECT_EQ(qv::compressFile(path("none.bin").c_str(), path("2.bin").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "2.bin"));
}

TEST_F(CompressFileTest, TargetThatCannotBeCreated) {
  put("1.bin", bytesOf("abc"));
  EXPECT_EQ(qv::compressFile(path("1.bin").c_str(), path("no/such/folder/2.bin").c_str()), 1);
}

TEST_F(CompressFileTest, ShortWriteFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A stream that fits the file buffer fails only when it is flushed; a long
  // one fails in the middle.
  for (const Bytes& in : {bytesOf("abc"), textLike(40000, 4)}) {
    put("1.bin", in);
    FILE* src = std::fopen(path("1.bin").c_str(), "rb");
    FILE* dst = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(src && dst);
    EXPECT_EQ(qv::compressStream(src, dst), -1) << in.size() << " bytes";
    std::fclose(src);
    std::fclose(dst);
    EXPECT_EQ(qv::compressFile(path("1.bin").c_str(), "/dev/full"), 1) << in.size() << " bytes";
  }
}

TEST_F(CompressFileTest, ReadErrorEndsTheInput) {
  put("1.bin", bytesOf("abcabc"));
  FILE* src = std::fopen(path("1.bin").c_str(), "ab");  // reading it fails
  FILE* dst = std::fopen(path("2.bin").c_str(), "wb");
  ASSERT_TRUE(src && dst);
  EXPECT_EQ(qv::compressStream(src, dst), 5);
  EXPECT_TRUE(std::ferror(src));
  std::fclose(src);
  std::fclose(dst);
  EXPECT_EQ(toHex(get("2.bin")), "02 00 01 00 00");
}

// ---- the best level ---------------------------------------------------------

Bytes best(const Bytes& in) {
  return qv::compressBuffer(in.data(), in.size(), qv::CompressionLevel::Best);
}

// Every rule of the format a best stream must keep besides decoding back:
// each block opens with a literal, no match reaches into an earlier block,
// no group holds more than 25 data bytes.
void expectSoundStream(const Bytes& stream, const Bytes& in, const std::string& what) {
  EXPECT_EQ(decodeAll(stream), in) << what;
  std::vector<size_t> groups;
  const std::vector<Token> tokens = listTokens(stream, &groups);
  for (size_t g : groups) EXPECT_LE(g, 25u) << what;
  for (const Token& t : tokens) {
    if (t.kind == Token::End) continue;
    const size_t blockStart = t.at / qv::kCompressBlock * qv::kCompressBlock;
    if (t.at == blockStart) {
      EXPECT_EQ(t.kind, Token::Literal) << what << " at " << t.at;
    }
    EXPECT_LE(t.distance, t.at - blockStart) << what << " at " << t.at;
    EXPECT_LE(t.at + t.length, in.size()) << what << " at " << t.at;
  }
}

// The size of the smallest stream of an input of one block, by trying every
// token at every position with the nearest distance of each length, found by
// scanning every distance. The state is the position and the flag bits in
// the open group, so the last group's flag word is counted as it is written.
size_t smallestStreamSize(const Bytes& in) {
  const size_t n = in.size();
  if (n == 0) return 5;
  constexpr uint64_t kNone = ~uint64_t{0};
  // bits[i][r]: 8 per data byte and 16 per finished flag word of the best
  // tokens for the first i bytes that leave r flag bits in the open group.
  std::vector<std::array<uint64_t, 16>> bits(n + 1);
  for (auto& b : bits) b.fill(kNone);
  bits[1][1] = 8;  // the first byte is a literal
  for (size_t i = 1; i < n; ++i) {
    std::vector<size_t> nearest(256, 0);
    size_t longest = 1;
    for (size_t d = 1; d <= std::min<size_t>(i, 8192); ++d) {
      size_t length = 0;
      while (i + length < n && length < 255 && in[i - d + length] == in[i + length]) ++length;
      for (; longest < length; ++longest) nearest[longest + 1] = d;
    }
    for (unsigned r = 0; r < 16; ++r) {
      if (bits[i][r] == kNone) continue;
      auto step = [&](size_t to, unsigned flagBits, unsigned dataBytes) {
        const unsigned placed = r + flagBits;
        const uint64_t c = bits[i][r] + 8 * dataBytes + (placed >= 16 ? 16 : 0);
        uint64_t& target = bits[to][placed % 16];
        target = std::min(target, c);
      };
      step(i + 1, 1, 1);
      for (size_t length = 2; length <= 255 && i + length <= n; ++length) {
        const size_t d = nearest[length];
        if (d == 0) continue;
        if (length <= 5 && d <= 255)
          step(i + length, 4, 1);
        else if (length >= 3 && length <= 9)
          step(i + length, 2, 2);
        else if (length >= 10)
          step(i + length, 2, 3);
      }
    }
  }
  uint64_t smallest = kNone;
  for (unsigned r = 0; r < 16; ++r) {
    if (bits[n][r] == kNone) continue;
    // The end marker's two bits, the last flag word and the marker's bytes.
    smallest = std::min(smallest, bits[n][r] + (r + 2 >= 16 ? 16 : 0) + 16 + 24);
  }
  return static_cast<size_t>(smallest / 8);
}

uint32_t tableSeed() {
  if (const char* s = std::getenv("QV_TEST_SEED")) return static_cast<uint32_t>(std::stoul(s));
  return 20261225;
}

TEST(BestLevelTest, SmallestStreamToWithinTheLastFlagWord) {
  // Repeatable; QV_TEST_SEED draws another table.
  const uint32_t seed = tableSeed();
  std::mt19937 rng(seed);
  const Kind kinds[] = {Kind::Random, Kind::Text, Kind::Runs, Kind::TwoLetters, Kind::Periodic};
  size_t shorter = 0, inputs = 0;
  for (int i = 0; i < 40; ++i) {
    // Some past 255 bytes, where the distance decides the form.
    const size_t size = i < 4 ? static_cast<size_t>(i) : 5 + rng() % (i % 2 ? 300 : 900);
    for (Kind kind : kinds) {
      const Bytes in = generate(kind, size, rng);
      const std::string what = std::string(kindName(kind)) + " input of " + std::to_string(size) +
                               " bytes, seed " + std::to_string(seed);
      const size_t standard = fast(in).size();
      const size_t smallest = smallestStreamSize(in);
      // The parse itself, searching every candidate: a flag word is whole
      // however few bits the last group holds, one byte at most.
      const Bytes exact = qv::compressBufferExhaustiveParse(in.data(), in.size());
      EXPECT_GE(exact.size(), smallest) << what;
      EXPECT_LE(exact.size(), smallest + 1) << what;
      expectSoundStream(exact, in, what);
      // The best level bounds its search: close to it, and never longer
      // than the standard stream.
      const Bytes b = best(in);
      EXPECT_GE(b.size(), smallest) << what;
      EXPECT_LE(b.size(), smallest + 3 + smallest / 50) << what;
      EXPECT_LE(b.size(), standard) << what;
      expectSoundStream(b, in, what);
      shorter += b.size() < standard;
      ++inputs;
    }
  }
  // Many of these inputs leave the greedy choice room to lose.
  EXPECT_GT(shorter, inputs / 4);
}

// A seeded table of generated chunks and the chunks of real text: decoded
// back exactly, never longer than the standard stream, and the same from a
// compressor that has coded other inputs before.
TEST(BestLevelTest, ChunksDecodeBackAndAreNeverLonger) {
  const uint32_t seed = tableSeed();
  std::printf("seed %u (set QV_TEST_SEED to change it)\n", seed);
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, Bytes>> chunks;
  const Kind kinds[] = {Kind::Random, Kind::Text, Kind::Runs, Kind::TwoLetters, Kind::Periodic};
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{40}, size_t{255}, size_t{256},
                      size_t{1000}, size_t{4096}, size_t{8191}}) {
    for (Kind kind : kinds)
      chunks.emplace_back(std::string(kindName(kind)) + " " + std::to_string(size),
                          generate(kind, size, rng));
  }
  size_t realStandard = 0, realBest = 0;
  const size_t firstReal = chunks.size();
  for (const char* file : {"docs/manual.htm", "examples/sample.csv", "README.md"}) {
    const std::string text = qvtest::readFile(std::string(QV_SOURCE_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    for (size_t at = 0; at < text.size(); at += 8191)
      chunks.emplace_back(std::string(file) + " at " + std::to_string(at),
                          bytesOf(text.substr(at, 8191)));
  }
  qv::ChunkCompressor reused;
  for (size_t k = 0; k < chunks.size(); ++k) {
    const auto& [what, in] = chunks[k];
    const Bytes b = best(in);
    const Bytes standard = fast(in);
    EXPECT_LE(b.size(), standard.size()) << what << ", seed " << seed;
    expectSoundStream(b, in, what);
    Bytes again;
    reused.compress(in.data(), in.size(), again, qv::CompressionLevel::Best);
    EXPECT_TRUE(again == b) << what << ": a reused compressor gives another stream";
    // The standard level of the same compressor is still the standard stream.
    reused.compress(in.data(), in.size(), again);
    EXPECT_TRUE(again == standard) << what;
    if (k >= firstReal) realStandard += standard.size(), realBest += b.size();
  }
  std::printf("real text: %zu bytes at the standard level, %zu at the best\n", realStandard,
              realBest);
  EXPECT_LT(realBest * 100, realStandard * 96) << "the best level gains little on real text";
}

TEST(BestLevelTest, BoundsOfTheFormat) {
  // Length 255 at distance 8192: the three bytes 00 00 FF.
  std::mt19937 rng(11);
  Bytes far(8192);
  for (auto& b : far) b = static_cast<uint8_t>(rng());
  far.insert(far.end(), far.begin(), far.begin() + 255);
  const Bytes farStream = best(far);
  expectSoundStream(farStream, far, "255 bytes again after 8192");
  const auto t = listTokens(farStream);
  ASSERT_GE(t.size(), 2u);
  const Token& m = t[t.size() - 2];
  EXPECT_EQ(m.at, 8192u);
  EXPECT_EQ(m.distance, 8192u);
  EXPECT_EQ(m.length, 255u);
  EXPECT_EQ(toHex(Bytes(farStream.begin() + m.dataAt, farStream.begin() + m.dataAt + 3)),
            "00 00 FF");

  // Runs of one byte, one of them a block and one byte long: the last byte
  // opens a block of its own and is a literal.
  for (size_t size : {size_t{2}, size_t{300}, size_t{1000}, size_t{17665}}) {
    const Bytes run(size, 'q');
    const Bytes stream = best(run);
    EXPECT_LE(stream.size(), fast(run).size()) << size;
    expectSoundStream(stream, run, "run of " + std::to_string(size));
  }
  const auto runTokens = listTokens(best(Bytes(17665, 'q')));
  ASSERT_GE(runTokens.size(), 3u);
  EXPECT_EQ(runTokens[runTokens.size() - 2].kind, Token::Literal);
  EXPECT_EQ(runTokens[runTokens.size() - 2].at, 17664u);

  // A block of 17665 bytes of text: the second block repeats the first and
  // finds nothing of it.
  Bytes text = textLike(qv::kCompressBlock, 9);
  text.push_back(text[0]);
  const Bytes textStream = best(text);
  EXPECT_LE(textStream.size(), fast(text).size());
  expectSoundStream(textStream, text, "text of 17665 bytes");
}

}  // namespace
