/*
 * Pins the text order in force after the language is reset: ASCII capitals fold to small letters
 * and bytes compare as unsigned. Each pair goes through the direct comparison, both ways round,
 * and through collation keys, which must agree in sign. The calls name no language, so each test
 * resets it first.
 */
#include "locale_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Only the sign of a comparison is checked, as std::string::compare promises no particular size.
int sign(int v) { return (v > 0) - (v < 0); }

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of collateIgnoreCase(a, b)
};

class CStateOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  void SetUp() override { qv::resetLanguage(); }
};

TEST_P(CStateOrder, FoldsOnlyAsciiLettersAndComparesUnsignedBytes) {
  const OrderCase& c = GetParam();
  ASSERT_TRUE(qv::isCState());
  EXPECT_EQ(sign(qv::collateIgnoreCase(c.a, c.b)), c.expected);
  EXPECT_EQ(sign(qv::collateIgnoreCase(c.b, c.a)), -c.expected);
  std::string ka, kb;
  qv::collationKey(c.a, std::strlen(c.a), ka);
  qv::collationKey(c.b, std::strlen(c.b), kb);
  EXPECT_EQ(sign(ka.compare(kb)), c.expected);
}

// "[" (0x5B) lies between "A" (0x41) and "a" (0x61); its sorting before both shows that folding
// goes to small letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, CStateOrder,
    ::testing::Values(OrderCase{"Apple", "banana", -1}, OrderCase{"banana", "cherry", -1},
                      OrderCase{"apple", "APPLE", 0}, OrderCase{"apple", "apple pie", -1},
                      OrderCase{"apple pie", "applesauce", -1}, OrderCase{"", "a", -1},
                      OrderCase{"", "", 0}, OrderCase{"Zebra", "\xC3\x89t\xC3\xA9", -1},
                      OrderCase{"zebra", "\x80", -1}, OrderCase{"\xC9", "\xE9", -1},
                      OrderCase{"[", "a", -1}, OrderCase{"[", "A", -1}, OrderCase{"_", "Z", -1},
                      OrderCase{"word (2)", "word (10)", 1}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::to_string(param.index); });

TEST(CStateLowerByte, OnlyAsciiCapitalsChange) {
  qv::resetLanguage();
  for (int c = 0; c < 256; ++c) {
    const int expected = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    EXPECT_EQ(qv::lowerByte(static_cast<uint8_t>(c)), expected) << "byte " << c;
  }
}

}  // namespace
