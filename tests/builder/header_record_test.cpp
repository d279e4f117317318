// The header record's fields and CRC, and the optional records.
#include "builder/header_record.h"

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "engine/build_state.h"
#include "engine/settings.h"

namespace {

using qvtest::be16;
using qvtest::be32;
using qvtest::BuildFixture;

// The expected fields follow a numbering rule: word records start at 4, so firstDefinition is 4 +
// words, and the optional records come after the last definition record. The initializers are
// positional, and the two font fields stand in the opposite order to the two font flags:
// definition font before word font.
struct HeaderCase {
  const char* name;
  int32_t words, definitions, entries;
  int32_t about, abbr, wordFont, definitionFont, keyboard;
  int32_t unicode, largeFont;
  // Fields 14, 16, 18, 20, 22, 24.
  uint16_t firstDefinition, aboutField, abbrField, definitionFontField, wordFontField,
      keyboardField;
};

class HeaderRecordTest : public BuildFixture, public ::testing::WithParamInterface<HeaderCase> {};

// The buffer starts out as 0x55 rather than zero, so a byte that makeHeaderRecord leaves unwritten
// fails the comparisons, above all those that expect zeros.
std::string makeHeader() {
  std::string r(550, '\x55');
  qv::makeHeaderRecord(reinterpret_cast<uint8_t*>(r.data()));
  return r;
}

// The counts and flags are set directly in g_build and g_settings, so no word list has to be
// loaded to reach a given layout.
TEST_P(HeaderRecordTest, Fields) {
  const HeaderCase& c = GetParam();
  qv::BuildState& b = qv::g_build;
  b.wordRecordCount_ = c.words;
  b.definitionRecordCount_ = c.definitions;
  b.entryCount_ = c.entries;
  b.aboutFound_ = c.about;
  b.abbrFound_ = c.abbr;
  b.wordFontFound_ = c.wordFont;
  b.definitionFontFound_ = c.definitionFont;
  b.keyboardFound_ = c.keyboard;
  qv::g_settings.unicode = c.unicode;
  qv::g_settings.largeFont = c.largeFont;
  const std::string r = makeHeader();
  // The explicit length is needed because the literal begins with a zero byte and would otherwise
  // make an empty string.
  EXPECT_EQ(r.substr(0, 14), std::string("\0\0\0\x01\0\x01\0\x01\0\x02\0\x03\0\x04", 14));
  EXPECT_EQ(be16(r, 14), c.firstDefinition);
  EXPECT_EQ(be16(r, 16), c.aboutField);
  EXPECT_EQ(be16(r, 18), c.abbrField);
  EXPECT_EQ(be16(r, 20), c.definitionFontField);
  EXPECT_EQ(be16(r, 22), c.wordFontField);
  EXPECT_EQ(be16(r, 24), c.keyboardField);
  EXPECT_EQ(be32(r, 26), static_cast<uint32_t>(c.entries));
  EXPECT_EQ(be32(r, 30), 0u);
  EXPECT_EQ(be32(r, 34), static_cast<uint32_t>(c.unicode));
  EXPECT_EQ(be32(r, 38), static_cast<uint32_t>(c.largeFont));
  EXPECT_EQ(r.substr(42, 504), std::string(504, '\0'));
  // The checksum covers bytes 0 to 545 and is stored low byte first in the last four, so it is
  // compared as bytes and not through be32.
  const uint32_t crc = qv::crc32(reinterpret_cast<const uint8_t*>(r.data()), 546);
  EXPECT_EQ(r.substr(546),
            std::string({static_cast<char>(crc), static_cast<char>(crc >> 8),
                         static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)}));
}

// In AllOptionalRecords one word record puts the first definition at 5, and two definition records
// put about at 7, followed by abbr 8, word font 9, definition font 10 and keyboard 11. An absent
// record gets field 0 and takes no number: without abbr and fonts, AboutAndKeyboard goes from 9
// straight to 10. The 65536 entries need more than 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Header, HeaderRecordTest,
    ::testing::Values(
        HeaderCase{"NoOptionalRecords", 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0},
        HeaderCase{"AboutAndKeyboard", 2, 3, 7, 1, 0, 0, 0, 1, 0, 0, 6, 9, 0, 0, 0, 10},
        HeaderCase{"TwoFontsNumberedWordFontFirst", 2, 3, 7, 0, 0, 1, 1, 0, 0, 0, 6, 0, 0, 10, 9,
                   0},
        HeaderCase{"AllOptionalRecords", 1, 2, 65536, 1, 1, 1, 1, 1, 1, 1, 5, 7, 8, 10, 9, 11},
        HeaderCase{"FlagsOnly", 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 5, 0, 0, 0, 0, 0}),
    qvtest::CaseName());

TEST(Crc32Test, StandardCheckValue) {
  EXPECT_EQ(qv::crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  // With length 0 there is nothing to read, so a null pointer is accepted and the result is 0.
  EXPECT_EQ(qv::crc32(nullptr, 0), 0u);
}

class HeaderCrcTest : public BuildFixture {};

TEST_F(HeaderCrcTest, CoversBytes0To545Only) {
  qv::g_build.wordRecordCount_ = 1;
  qv::g_build.definitionRecordCount_ = 1;
  qv::g_build.entryCount_ = 3;
  std::string r = makeHeader();
  const std::string stored = r.substr(546);
  for (size_t i = 0; i < 550; ++i) {
    std::string changed = r;
    // A CRC detects every single-bit change within its range, so one flipped bit per byte is
    // enough to show whether that byte is covered.
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    const uint32_t crc = qv::crc32(reinterpret_cast<const uint8_t*>(changed.data()), 546);
    const std::string le = {static_cast<char>(crc), static_cast<char>(crc >> 8),
                            static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)};
    if (i < 546) {
      EXPECT_NE(le, stored) << "byte " << i;
    } else {
      // These four bytes hold the checksum itself; changing them leaves the computed value as it
      // was.
      EXPECT_EQ(le, stored) << "byte " << i;
    }
  }
}

struct OptionalCase {
  const char* name;
  bool present;
  size_t size;
  bool refused;
};

class OptionalRecordTest : public BuildFixture,
                           public ::testing::WithParamInterface<OptionalCase> {};

TEST_P(OptionalRecordTest, CopiedByteForByte) {
  const OptionalCase& c = GetParam();
  std::string bytes;
  // The pattern runs through all 256 byte values. It gives a line feed at index 1, a carriage
  // return at 38 and a zero at 219, so a copy that translates line ends or stops at a zero would
  // differ.
  for (size_t i = 0; i < c.size; ++i) bytes += static_cast<char>(i * 7 + 3);
  const qvtest::fs::path source = out_ / "about.txt";
  if (c.present) qvtest::writeFile(source, bytes);
  // The record is held for the database; only a debug build writes its file.
  for (int debug : {0, 1}) {
    // The pass without debug goes first, so a file left by the debug pass cannot upset its check
    // that none exists.
    qv::g_settings.debug = debug;
    int32_t flag = 0;
    std::vector<uint8_t> held;
    const bool copied = qv::copyOptionalRecord(source.c_str(), "rec_about.bin", &flag, held);
    // A missing source counts as success; only the size limit makes the copy fail.
    EXPECT_EQ(copied, !c.refused);
    if (c.refused) {
      // Reports pile up over the two passes: one after the first, two after the second.
      ASSERT_EQ(fatal().size(), debug + 1u);
      EXPECT_EQ(fatal().back(), source.string() + " is " + std::to_string(c.size) +
                                    " bytes, more than the 65535 bytes a record can hold; "
                                    "shorten it\n");
      EXPECT_FALSE(qvtest::fs::exists(workFile("rec_about.bin")));
      continue;
    }
    // An empty file still sets the flag, so the flag and not the held size tells whether the
    // record exists.
    EXPECT_EQ(flag, c.present ? 1 : 0);
    EXPECT_EQ(std::string(held.begin(), held.end()), c.present ? bytes : "");
    EXPECT_EQ(qvtest::fs::exists(workFile("rec_about.bin")), c.present && debug == 1) << debug;
    if (c.present && debug == 1) {
      EXPECT_EQ(qvtest::readFile(workFile("rec_about.bin")), bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Optional, OptionalRecordTest,
                         ::testing::Values(OptionalCase{"Missing", false, 0, false},
                                           OptionalCase{"EmptyFileCounts", true, 0, false},
                                           OptionalCase{"TextWithZeroByte", true, 300, false},
                                           OptionalCase{"Largest", true, 65535, false},
                                           OptionalCase{"TooLarge", true, 65536, true}),
                         qvtest::CaseName());

// A directory exists at the path but is treated like a missing file: success, flag 0 and no
// report.
TEST_F(HeaderCrcTest, FolderAtTheSourcePathIsNoRecord) {
  qvtest::fs::create_directory(out_ / "about.txt");
  int32_t flag = 0;
  std::vector<uint8_t> held;
  EXPECT_TRUE(qv::copyOptionalRecord((out_ / "about.txt").c_str(), "rec_about.bin", &flag, held));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(fatal().empty());
}

}  // namespace
