/*
 * Pins how raw bytes are written for a terminal: printableBytes replaces control bytes and the
 * backslash by \xNN and leaves letters as they are, while printableChar gives one byte either in
 * quotes or as 0xNN.
 */
#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Control bytes of both ranges never reach a terminal; code-page letters do.
TEST(PrintableTest, EscapesControlBytesAndTheBackslashOnly) {
  // The input with a zero byte is built with an explicit length of 2, as a plain literal would end
  // at the zero and test an empty string.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"word", "word"},
      {"a b~", "a b~"},
      {std::string("\0\x1F", 2), "\\x00\\x1F"},
      {"\x7F\x80\x9B\x9F", "\\x7F\\x80\\x9B\\x9F"},
      {"\xA0\xC9"
       "cole\xFF",
       "\xA0\xC9"
       "cole\xFF"},
      {"c:\\x", "c:\\x5Cx"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::printableBytes(c.in), c.out) << c.out;
}

TEST(PrintableTest, NodeCharacterQuotedOrInHex) {
  EXPECT_EQ(qv::printableChar('a'), "'a'");
  // A quote between quotes and a lone space would be hard to read, so both are given in
  // hexadecimal.
  EXPECT_EQ(qv::printableChar('\''), "0x27");
  EXPECT_EQ(qv::printableChar(' '), "0x20");
  EXPECT_EQ(qv::printableChar(0xC9), "0xC9");
}

}  // namespace
