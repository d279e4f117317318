/*
 * Checks how languages are listed, selected and used to fold, compare and transcode text. The
 * enumerated locales supply the names, a selected name fixes the code page and the rules for
 * lowerByte, collateIgnoreCase and collationKey, and CodePageText converts between bytes and
 * UTF-16 on its own. The fixtures work on one shared g_language and reset it around their tests,
 * because keyOf and collate answer for whatever is selected at the moment of the call. Order is
 * checked both by direct comparison and by comparing keys as plain bytes, and the two must give
 * the same sign.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/languages.h"
#include "base/locale_services.h"
#include "code_page_words.h"
#include "test_support.h"

namespace {

// The selection the tests here work on, held as any caller holds one.
qv::Language g_language;

// Reduces a comparison result to -1, 0 or 1, so that results of different sizes can be tested for
// equality and negated: sign(-7) is 0 - 1 = -1. Both std::string::compare and collateIgnoreCase
// are read only by their sign.
int sign(int v) { return (v > 0) - (v < 0); }

// The key is built under the current selection, so keys can be compared with each other only if no
// select or reset happened between them. Callers compare them with std::string::compare, which
// orders by unsigned bytes and puts a key before any longer key it begins.
std::string keyOf(const std::string& text) {
  std::string key;
  g_language.collationKey(text.data(), text.size(), key);
  return key;
}

// Goes through the overload that takes lengths, while the C state cases call the one for
// zero-terminated strings; between them the tests exercise both.
int collate(const std::string& a, const std::string& b) {
  return sign(g_language.collateIgnoreCase(a.data(), a.size(), b.data(), b.size()));
}

// Every test starts and ends in the C state, whatever it selected.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_language.reset(); }
  void TearDown() override { g_language.reset(); }
};

// ---------------------------------------------------------------------------
// The C state.

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of collateIgnoreCase(a, b)
};

// GoogleTest finds this overload by argument type and uses it to show the parameter when a case
// fails, in place of a raw byte dump of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << '"' << c.a << "\" vs \"" << c.b << '"';
}

class CStateOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  // Resetting before the test is enough here, as the body selects no language and leaves the C
  // state as it found it.
  void SetUp() override { g_language.reset(); }
};

// Each pair is compared both ways round and then through its keys, so a comparison that is right
// in one direction only, or a key that orders differently, fails on the same case.
TEST_P(CStateOrder, FoldsOnlyAsciiLettersAndComparesUnsignedBytes) {
  const OrderCase& c = GetParam();
  ASSERT_TRUE(g_language.isCState());
  EXPECT_EQ(sign(g_language.collateIgnoreCase(c.a, c.b)), c.expected);
  EXPECT_EQ(sign(g_language.collateIgnoreCase(c.b, c.a)), -c.expected);
  EXPECT_EQ(sign(keyOf(c.a).compare(keyOf(c.b))), c.expected);
}

// Folding goes to lower case, which decides the punctuation between the two letter ranges: "[" is
// 0x5B and "A" becomes 0x61, so "[" comes first although a raw 'A' is 0x41. "zebra" against 0x80
// needs unsigned bytes, since 0x7A is below 0x80 but above a signed -128. Digits have no numeric
// value: in "word (2)" and "word (10)" the first difference is '2' against '1', so the first
// string is greater.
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

TEST_F(LocaleTest, CStateLowerByteChangesOnlyAsciiCapitals) {
  ASSERT_TRUE(g_language.isCState());
  EXPECT_EQ(g_language.codePage(), "");
  for (int c = 0; c < 256; ++c) {
    // The ASCII capitals lie 32 below their small letters, so 'A' (65) must give 97, while bytes
    // from 0x80 up must come back unchanged.
    const int expected = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    EXPECT_EQ(g_language.lowerByte(static_cast<uint8_t>(c)), expected) << "byte " << c;
  }
}

// ---------------------------------------------------------------------------
// Installed locales and their names.

struct EnumeratedLocale {
  uint32_t identifier;
  std::string englishName;
};

// Collects one entry for each callback from enumerateLocales, turning the hexadecimal text into a
// number and asking for its English name at once. Entries keep the order of enumeration, and names
// may repeat, because several locales can share a language.
std::vector<EnumeratedLocale> enumerated() {
  std::vector<EnumeratedLocale> all;
  qv::enumerateLocales([&all](const char* hex) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex, &end, 16);
    // strtoul stops at the first character that is not a hexadecimal digit, so any trailing text
    // would leave end short of the terminator.
    EXPECT_EQ(*end, '\0') << hex;
    // Only the low 16 bits are kept as the identifier; a value of 0x10409, for instance, would be
    // stored as 0x0409.
    const uint32_t identifier = static_cast<uint32_t>(value) & 0xFFFF;
    all.push_back({identifier, qv::englishLanguageName(identifier)});
  });
  return all;
}

TEST_F(LocaleTest, EveryLocaleHasItsOwnIdentifierAndAName) {
  const std::vector<EnumeratedLocale> all = enumerated();
  // Without a lower bound, an enumeration that yields few or no locales would pass the loop below
  // with next to nothing checked.
  ASSERT_GT(all.size(), 100u);
  std::set<uint32_t> identifiers;
  for (const EnumeratedLocale& locale : all) {
    // insert reports false in second when the identifier is already in the set, so a duplicate is
    // caught at its second appearance and printed in hexadecimal.
    EXPECT_TRUE(identifiers.insert(locale.identifier).second) << std::hex << locale.identifier;
    EXPECT_FALSE(locale.englishName.empty()) << std::hex << locale.identifier;
    EXPECT_LE(locale.englishName.size(), 255u);
    EXPECT_FALSE(qv::localizedLanguageName(locale.identifier).empty());
  }
  EXPECT_EQ(qv::englishLanguageName(0), "");
}

TEST_F(LocaleTest, SeveralLocalesOfOneLanguageGiveOneListedName) {
  std::map<std::string, int> localesPerName;
  // operator[] starts a new name at 0, so after the loop the map has one entry for each distinct
  // name and the number of locales behind it. The size of the map is therefore the length that
  // sourceLanguageNames must have once duplicates are merged.
  for (const EnumeratedLocale& locale : enumerated()) ++localesPerName[locale.englishName];
  EXPECT_GT(localesPerName["English"], 10);
  EXPECT_GT(localesPerName["French"], 10);
  EXPECT_GT(localesPerName["German"], 2);

  const std::vector<std::string> names = qv::sourceLanguageNames();
  EXPECT_EQ(names.size(), localesPerName.size());
  for (const char* language : {"English", "French", "German", "Russian", "Chinese"})
    EXPECT_EQ(std::count(names.begin(), names.end(), language), 1) << language;
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_LT(std::memcmp(names[i - 1].c_str(), names[i].c_str(), names[i - 1].size() + 1), 0)
        << names[i - 1] << " / " << names[i];
}

TEST_F(LocaleTest, LocalizedNameFollowsTheDefaultLocale) {
  uint32_t german = 0;
  // Takes the first German locale found. Zero can mark "none yet" because identifier 0 has no
  // language name, as the test of identifiers checks.
  for (const EnumeratedLocale& locale : enumerated())
    if (locale.englishName == "German" && german == 0) german = locale.identifier;
  ASSERT_NE(german, 0u);

  // The ICU default locale belongs to the whole process, so it is saved here and put back before
  // the checks; otherwise later tests would get French names. The localized name has to be fetched
  // between the two setDefault calls, while French is in force.
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getFrench(), status);
  const std::string inFrench = qv::localizedLanguageName(german);
  icu::Locale::setDefault(saved, status);
  EXPECT_EQ(inFrench, "allemand");
  EXPECT_EQ(qv::englishLanguageName(german), "German");
}

// ---------------------------------------------------------------------------
// Selection.

TEST_F(LocaleTest, EveryListedNameIsAcceptedAndBehavesSanely) {
  const std::vector<std::string> names = qv::sourceLanguageNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Going back to the C state before each name keeps the previous language from standing in for
    // one whose selection had no effect.
    g_language.reset();
    ASSERT_TRUE(g_language.select(name.c_str()));
    EXPECT_FALSE(g_language.isCState());
    EXPECT_FALSE(g_language.codePage().empty());
    // Every supported code page is ASCII-compatible, and lower-casing twice
    // changes nothing more.
    for (int c = 0; c < 256; ++c) {
      // Bytes below 0x80 have one right answer in each listed language. Above that the answer
      // depends on the code page, so the test asks only that folding a folded byte changes
      // nothing.
      const uint8_t lower = g_language.lowerByte(static_cast<uint8_t>(c));
      if (c < 0x80) {
        EXPECT_EQ(lower, (c >= 'A' && c <= 'Z') ? c + 32 : c) << c;
      }
      EXPECT_EQ(g_language.lowerByte(lower), lower) << c;
    }
    EXPECT_EQ(g_language.collateIgnoreCase("abc", "ABC"), 0);
    EXPECT_LT(g_language.collateIgnoreCase("abc", "abd"), 0);
    EXPECT_LT(keyOf("abc").compare(keyOf("abd")), 0);
    EXPECT_EQ(keyOf("abc"), keyOf("ABC"));
  }
}

TEST_F(LocaleTest, UnknownNameLeavesTheSelectionUnchanged) {
  EXPECT_FALSE(g_language.select("Klingonese"));
  EXPECT_FALSE(g_language.select(""));
  EXPECT_TRUE(g_language.isCState());

  // The second half repeats the failure with a language already in force. Byte 0xDF shows which
  // state holds: it folds to 0xFF under Russian and stays 0xDF in the C state, so a failed select
  // that fell back to the C state would be noticed.
  ASSERT_TRUE(g_language.select("Russian"));
  EXPECT_FALSE(g_language.select("Klingonese"));
  EXPECT_EQ(g_language.codePage(), "windows-1251");
  EXPECT_EQ(g_language.lowerByte(0xDF), 0xFF);  // still Russian: Cyrillic YA folds

  g_language.reset();
  EXPECT_TRUE(g_language.isCState());
  EXPECT_EQ(g_language.codePage(), "");
  EXPECT_EQ(g_language.lowerByte(0xDF), 0xDF);
}

// A selection is a value: two of them fold and collate each in its own
// language at once, and a moved one keeps its language.
TEST_F(LocaleTest, SelectionsAreIndependentValues) {
  qv::Language russian;
  qv::Language french;
  ASSERT_TRUE(russian.select("Russian"));
  ASSERT_TRUE(french.select("French"));
  EXPECT_TRUE(g_language.isCState());
  // The calls on the objects are interleaved on purpose. Byte 0xDF is a capital in windows-1251
  // and ß in windows-1252, so a folding table shared between selections would give a wrong answer
  // for one of them.
  EXPECT_EQ(russian.lowerByte(0xC9), 0xE9);  // Cyrillic SHORT I
  EXPECT_EQ(french.lowerByte(0xDF), 0xDF);   // ß stays
  EXPECT_EQ(russian.lowerByte(0xDF), 0xFF);  // Cyrillic YA folds
  EXPECT_EQ(g_language.lowerByte(0xDF), 0xDF);

  // From here on only the new object is asked about Russian; the moved-from one is not read again.
  // French is checked once more to show that the move left it alone.
  qv::Language moved = std::move(russian);
  EXPECT_EQ(moved.codePage(), "windows-1251");
  EXPECT_EQ(moved.lowerByte(0xDF), 0xFF);
  EXPECT_EQ(french.codePage(), "windows-1252");
}

TEST_F(LocaleTest, NameMatchesIgnoringAsciiCase) {
  ASSERT_TRUE(g_language.select("french"));
  EXPECT_EQ(g_language.codePage(), "windows-1252");
}

struct CodePageCase {
  const char* language;
  const char* codePage;
};

void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.language; }

class CodePageOfLanguage : public ::testing::TestWithParam<CodePageCase> {
 protected:
  void TearDown() override { g_language.reset(); }
};

TEST_P(CodePageOfLanguage, IsTheLanguagesAnsiCodePage) {
  // Asking needs no selection; selecting gives the same code page.
  EXPECT_EQ(qv::codePageOfLanguage(GetParam().language), GetParam().codePage);
  ASSERT_TRUE(g_language.select(GetParam().language));
  EXPECT_EQ(g_language.codePage(), GetParam().codePage);
}

// A name that covers several scripts must still settle on one code page: Chinese is expected at
// windows-936 and Serbian at windows-1251, the Cyrillic page. Hindi and Armenian have no ANSI code
// page on Windows, and UTF-8 is expected for them.
INSTANTIATE_TEST_SUITE_P(
    Languages, CodePageOfLanguage,
    ::testing::Values(
        CodePageCase{"Czech", "windows-1250"}, CodePageCase{"Polish", "windows-1250"},
        CodePageCase{"Hungarian", "windows-1250"}, CodePageCase{"Russian", "windows-1251"},
        CodePageCase{"Ukrainian", "windows-1251"}, CodePageCase{"Bulgarian", "windows-1251"},
        CodePageCase{"Serbian", "windows-1251"}, CodePageCase{"English", "windows-1252"},
        CodePageCase{"French", "windows-1252"}, CodePageCase{"German", "windows-1252"},
        CodePageCase{"Greek", "windows-1253"}, CodePageCase{"Turkish", "windows-1254"},
        CodePageCase{"Hebrew", "windows-1255"}, CodePageCase{"Arabic", "windows-1256"},
        CodePageCase{"Persian", "windows-1256"}, CodePageCase{"Lithuanian", "windows-1257"},
        CodePageCase{"Vietnamese", "windows-1258"}, CodePageCase{"Thai", "windows-874"},
        CodePageCase{"Japanese", "windows-932"}, CodePageCase{"Chinese", "windows-936"},
        CodePageCase{"Korean", "windows-949"}, CodePageCase{"Cantonese", "windows-950"},
        CodePageCase{"Hindi", "UTF-8"}, CodePageCase{"Armenian", "UTF-8"}),
    [](const ::testing::TestParamInfo<CodePageCase>& param) {
      // The language becomes part of the test name, where GoogleTest takes only letters, digits
      // and underscores and wants no duplicates. A language with a space or hyphen in its name
      // would need converting first.
      return std::string(param.param.language);
    });

// An unknown language gives an empty string, not a default page, so a caller can tell it from a
// language that has one.
TEST(CodePageOfUnknownLanguage, IsEmpty) {
  EXPECT_EQ(qv::codePageOfLanguage("Klingonese"), "");
  EXPECT_EQ(qv::codePageOfLanguage(""), "");
}

// Text in a code page, for the editor's grid: bytes to UTF-16 and back.
struct CodePageTextCase {
  const char* codePage;
  std::string bytes;
  std::u16string text;
};

class CodePageTextRoundTrip : public ::testing::TestWithParam<CodePageTextCase> {};

// Encoding starts from the decoded text, not from the expected one, so the last check covers the
// full way there and back. Lengths may differ between the two forms: the UTF-8 case turns six
// bytes, D0 B0, 62 and E2 82 AC, into three UTF-16 units. Empty input must succeed as well and
// give empty output.
TEST_P(CodePageTextRoundTrip, DecodesAndEncodesBackToTheSameBytes) {
  const CodePageTextCase& c = GetParam();
  qv::CodePageText codec;
  ASSERT_TRUE(codec.open(c.codePage));
  EXPECT_EQ(codec.codePage(), c.codePage);
  std::u16string text;
  ASSERT_TRUE(codec.decode(c.bytes, text));
  EXPECT_EQ(text, c.text);
  std::string bytes;
  ASSERT_TRUE(codec.encode(text, bytes));
  EXPECT_EQ(bytes, c.bytes);
}

// The Cyrillic letter and the "b" after it are separate literals because a hexadecimal escape
// takes in every hex digit that follows, and "b" is one.
INSTANTIATE_TEST_SUITE_P(CodePages, CodePageTextRoundTrip,
                         ::testing::Values(CodePageTextCase{"windows-1251", qvtest::words::kArbuz,
                                                            u"\u0430\u0440\u0431\u0443\u0437"},
                                           CodePageTextCase{"windows-1252", qvtest::words::kEte,
                                                            u"\u00E9t\u00E9"},
                                           CodePageTextCase{"UTF-8",
                                                            "\xD0\xB0"
                                                            "b\xE2\x82\xAC",
                                                            u"\u0430b\u20AC"},
                                           CodePageTextCase{"windows-932", "\x82\xA0x", u"\u3042x"},
                                           CodePageTextCase{"UTF-8", "", u""}));

TEST(CodePageText, EncodingStopsAtTheFirstCharacterTheCodePageLacks) {
  qv::CodePageText western;
  ASSERT_TRUE(western.open("windows-1252"));
  // Both outputs start with values the call must replace: "old" shows that a failed encode clears
  // the bytes instead of keeping them or leaving the "ab" it could convert, and 99 shows that the
  // position is really written.
  std::string bytes = "old";
  size_t failedAt = 99;
  // Cyrillic a after two Latin letters.
  EXPECT_FALSE(western.encode(u"ab\u0430c", bytes, &failedAt));
  EXPECT_EQ(failedAt, 2u);
  EXPECT_EQ(bytes, "");
  // A character outside the basic plane, at index 1.
  qv::CodePageText cyrillic;
  ASSERT_TRUE(cyrillic.open("windows-1251"));
  // The position counts UTF-16 units. The emoji is a surrogate pair at indexes 1 and 2, and the
  // failure must name the first of them.
  EXPECT_FALSE(cyrillic.encode(u"a\U0001F600", bytes, &failedAt));
  EXPECT_EQ(failedAt, 1u);
  qv::CodePageText utf8;
  ASSERT_TRUE(utf8.open("UTF-8"));
  // UTF-8 can hold the same text, and the pair must be joined into one four-byte sequence, not
  // written as two separate three-byte ones.
  EXPECT_TRUE(utf8.encode(u"a\U0001F600", bytes, &failedAt));
  EXPECT_EQ(bytes, "a\xF0\x9F\x98\x80");
}

TEST(CodePageText, UnknownCodePageAndBadBytes) {
  qv::CodePageText codec;
  std::u16string text = u"old";
  std::string bytes;
  EXPECT_FALSE(codec.decode("abc", text));  // none opened
  // A failed open leaves the codec unable to decode or encode, just as before any open, and a
  // failed decode empties its output, so "old" must be gone. The same object is then opened as
  // UTF-8 below, so an earlier failure must not prevent a later success.
  EXPECT_FALSE(codec.open("no-such-page"));
  EXPECT_FALSE(codec.open(""));
  EXPECT_FALSE(codec.decode("abc", text));
  EXPECT_EQ(text, u"");
  EXPECT_FALSE(codec.encode(u"abc", bytes));
  // A broken UTF-8 sequence is shown as a substitute, never dropped.
  ASSERT_TRUE(codec.open("UTF-8"));
  ASSERT_TRUE(
      codec.decode("a\xFF"
                   "b",
                   text));
  // 0xFF can't occur in UTF-8, so it has to become exactly one unit between "a" and "b". Which
  // substitute is used is left open.
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0], u'a');
  EXPECT_EQ(text[2], u'b');
}

// ---------------------------------------------------------------------------
// Folding and collation in a language.

TEST_F(LocaleTest, CapitalEAcuteFoldsUnderFrenchAndGermanOnly) {
  for (const char* language : {"French", "German"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(g_language.select(language));
    // The distance from capital to small letter is not constant: 0xC9 to 0xE9 is 0x20, 0x8C to
    // 0x9C is 0x10 and 0x9F to 0xFF is 0x60. Adding 0x20 throughout the upper range would also
    // turn ß (0xDF) into ÿ (0xFF) and × (0xD7) into ÷ (0xF7), which is why both are checked as
    // unchanged.
    EXPECT_EQ(g_language.lowerByte(0xC9), 0xE9);  // É -> é in windows-1252
    EXPECT_EQ(g_language.lowerByte(0xC4), 0xE4);  // Ä -> ä
    EXPECT_EQ(g_language.lowerByte(0x8C), 0x9C);  // Œ -> œ
    EXPECT_EQ(g_language.lowerByte(0x9F), 0xFF);  // Ÿ -> ÿ
    EXPECT_EQ(g_language.lowerByte(0xDF), 0xDF);  // ß has no single-byte capital to lose
    EXPECT_EQ(g_language.lowerByte(0xE9), 0xE9);
    EXPECT_EQ(g_language.lowerByte(0xD7), 0xD7);  // ×
  }
  g_language.reset();
  EXPECT_EQ(g_language.lowerByte(0xC9), 0xC9);
}

struct CollationCase {
  const char* a;  // windows-1252 bytes
  const char* b;
  int expected;
};

void PrintTo(const CollationCase& c, std::ostream* os) {
  *os << '"' << c.a << "\" vs \"" << c.b << '"';
}

class FrenchCollation : public ::testing::TestWithParam<CollationCase> {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases never run under the
  // C state by mistake.
  void SetUp() override { ASSERT_TRUE(g_language.select("French")); }
  void TearDown() override { g_language.reset(); }
};

// A result of 0 is expected only where the strings differ by nothing but case. Each pair is also
// tried in reverse and through its keys.
TEST_P(FrenchCollation, IgnoresCaseKeepsAccentsAndPunctuation) {
  const CollationCase& c = GetParam();
  EXPECT_EQ(collate(c.a, c.b), c.expected);
  EXPECT_EQ(collate(c.b, c.a), -c.expected);
  EXPECT_EQ(sign(keyOf(c.a).compare(keyOf(c.b))), c.expected);
}

// Accents decide only when the letters tie: "ester" comes before "Étude" because s is before t,
// while "élan" follows "elan" because nothing else separates them. By bytes, "zebre" (0x7A) would
// come before "été" (0xE9), so that case fails if the C order is still in use. The œ is weighed as
// the letters o and e, and then placed after them to break the tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrenchCollation,
    ::testing::Values(CollationCase{"cote", "COTE", 0},
                      CollationCase{"\xC9lan", "\xE9lan", 0},  // Élan, élan
                      CollationCase{"\xE9lan", "elan", 1},     // élan after elan
                      CollationCase{"c\xF4te", "cote", 1},     // côte
                      CollationCase{"\xE9tude", "fable", -1},  // é among the e's
                      CollationCase{"ester", "\xC9tude", -1},
                      CollationCase{"co-op", "coop", -1},  // the hyphen counts, before letters
                      CollationCase{"a b", "ab", -1},
                      CollationCase{"zebre", "\xE9t\xE9", 1},  // unlike the byte order
                      CollationCase{"\x9C"
                                    "uf",
                                    "oeuf", 1},  // œuf
                      CollationCase{"\x8C"
                                    "UF",
                                    "\x9C"
                                    "uf",
                                    0}),
    [](const ::testing::TestParamInfo<CollationCase>& param) {
      // Cases are named by index because their strings hold spaces, hyphens and bytes that are not
      // allowed in a test name.
      return std::to_string(param.index);
    });

TEST_F(LocaleTest, RussianInWindows1251CollatesAndLowerCases) {
  ASSERT_TRUE(g_language.select("Russian"));
  // Яблоко, жук, ёж, Банан, абрикос, вишня in windows-1251.
  std::vector<std::string> words = {
      "\xDF\xE1\xEB\xEE\xEA\xEE",     "\xE6\xF3\xEA",        "\xB8\xE6", "\xC1\xE0\xED\xE0\xED",
      "\xE0\xE1\xF0\xE8\xEA\xEE\xF1", "\xE2\xE8\xF8\xED\xFF"};
  // Sorting through collate must undo two features of the byte order. By bytes, ёж (0xB8) would
  // come first of all, and Яблоко (0xDF) would precede абрикос (0xE0) because capitals lie below
  // small letters. The expected list has ёж between вишня and жук, and Яблоко last.
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return collate(a, b) < 0; });
  const std::vector<std::string> expected = {"\xE0\xE1\xF0\xE8\xEA\xEE\xF1",
                                             "\xC1\xE0\xED\xE0\xED",
                                             "\xE2\xE8\xF8\xED\xFF",
                                             "\xB8\xE6",
                                             "\xE6\xF3\xEA",
                                             "\xDF\xE1\xEB\xEE\xEA\xEE"};
  EXPECT_EQ(words, expected);
  EXPECT_EQ(collate("\xDF\xC1\xCB\xCE\xCA\xCE", "\xFF\xE1\xEB\xEE\xEA\xEE"), 0);  // ЯБЛОКО
  EXPECT_NE(collate("\xB8\xEB\xEA\xE0", "\xE5\xEB\xEA\xE0"), 0);  // ёлка and елка differ

  EXPECT_EQ(g_language.lowerByte(0xDF), 0xFF);  // Я
  EXPECT_EQ(g_language.lowerByte(0xC0), 0xE0);  // А
  EXPECT_EQ(g_language.lowerByte(0xA8), 0xB8);  // Ё
  // This letter is not in the Russian alphabet, yet it folds: lower-casing covers the letters of
  // the code page, not just those the language uses.
  EXPECT_EQ(g_language.lowerByte(0x80), 0x90);  // Ђ
  EXPECT_EQ(g_language.lowerByte(0xB9), 0xB9);  // №
  EXPECT_EQ(g_language.lowerByte('Q'), 'q');
}

// lowerByte sees one byte without its neighbours, so it can't know which character a lead byte
// begins, and changing such a byte would turn the character into another. Case in multi-byte text
// is therefore handled by collation, which reads whole characters.
TEST_F(LocaleTest, MultiByteCodePagesLeaveLeadBytesAlone) {
  ASSERT_TRUE(g_language.select("Japanese"));
  EXPECT_EQ(g_language.lowerByte(0x82), 0x82);  // lead byte of full-width letters
  EXPECT_EQ(g_language.lowerByte(0xB1), 0xB1);  // half-width katakana
  EXPECT_EQ(g_language.lowerByte('A'), 'a');
  // Full-width Ａ and ａ in windows-932 compare equal, unlike their bytes.
  EXPECT_EQ(collate("\x82\x60", "\x82\x81"), 0);
  ASSERT_TRUE(g_language.select("Hindi"));
  // Under Hindi the code page is UTF-8, where each byte from 0x80 up is only a part of a longer
  // sequence, so none of them may change.
  for (int c = 0x80; c < 0x100; ++c) EXPECT_EQ(g_language.lowerByte(static_cast<uint8_t>(c)), c);
}

// ---------------------------------------------------------------------------
// Keys and comparison agree.

std::string randomHeadword(std::mt19937& rng, const std::vector<std::string>& alphabet) {
  std::uniform_int_distribution<int> lengthOf(0, 12);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string word;
  for (int n = lengthOf(rng); n > 0; --n) word += alphabet[pick(rng)];
  return word;
}

// Makes one-byte entries from the ASCII characters and from the range from..to, both ends
// included. The counter is an int because an 8-bit one could never pass 0xFF and the loop would
// not end.
std::vector<std::string> singleBytes(const char* ascii, int from, int to) {
  std::vector<std::string> alphabet;
  for (const char* p = ascii; *p; ++p) alphabet.emplace_back(1, *p);
  for (int b = from; b <= to; ++b) alphabet.emplace_back(1, static_cast<char>(b));
  return alphabet;
}

struct KeyCase {
  const char* language;  // "" for the C state
  std::vector<std::string> alphabet;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << (*c.language ? c.language : "C"); }

class KeyOrder : public ::testing::TestWithParam<KeyCase> {
 protected:
  void TearDown() override { g_language.reset(); }
};

// Builds random words and a key for each, then checks that comparing two keys gives the same sign
// as collating the two words. This is what lets keys stand in for direct comparison when sorting.
TEST_P(KeyOrder, EqualsCollateIgnoreCaseOnRandomHeadwords) {
  const KeyCase& c = GetParam();
  g_language.reset();
  if (*c.language) {
    ASSERT_TRUE(g_language.select(c.language));
  }

  std::printf("KeyOrder %s\n", *c.language ? c.language : "C");
  const unsigned seed = qvtest::testSeed();
  // The seed is attached to each failure below, since the word numbers in the messages mean
  // something only together with the seed that produced the words.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);

  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) words.push_back(randomHeadword(rng, c.alphabet));
  // Near neighbours are where orders disagree: case and accent variants.
  for (int i = 0; i < 500; ++i) {
    std::string variant = words[static_cast<size_t>(i)];
    // Flipping bit 0x20 changes the case of an ASCII letter, 'a' (0x61) to 'A' (0x41), and of many
    // accented ones, 0xE9 to 0xC9 in windows-1252. On other bytes it gives an unrelated or even
    // malformed character, which the two methods must also agree on. An empty word is copied as it
    // is, because rng() % 0 is undefined.
    if (!variant.empty()) variant[rng() % variant.size()] ^= 0x20;
    words.push_back(variant);
  }
  std::vector<std::string> keys;
  for (const std::string& w : words) keys.push_back(keyOf(w));

  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  int mismatches = 0;
  for (int i = 0; i < 20000 && mismatches < 5; ++i) {
    // The first 500 rounds pair each word with its own variant, which was appended at 3000 plus
    // its index: word 7 meets word 3007. Random picks would seldom bring such neighbours together.
    // The remaining rounds draw both words from all 3500.
    const size_t x = i < 500 ? static_cast<size_t>(i) : pick(rng);
    const size_t y = i < 500 ? 3000 + static_cast<size_t>(i) : pick(rng);
    const int byCollation = collate(words[x], words[y]);
    const int byKey = sign(keys[x].compare(keys[y]));
    if (byCollation != byKey) {
      ++mismatches;
      ADD_FAILURE() << "words " << x << " and " << y << ": collate " << byCollation << ", key "
                    << byKey;
    }
    // Swapping the arguments must flip the sign, and equal words must give 0 both ways. A sort
    // relies on this, and the comparison with the keys alone would not test the reversed call.
    if (byCollation != -collate(words[y], words[x])) {
      ++mismatches;
      ADD_FAILURE() << "collateIgnoreCase is not antisymmetric on " << x << ", " << y;
    }
  }
  // The reused buffers give the same key every time.
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(keyOf(words[i]), keys[i]);
}

// The Japanese and Hindi alphabets include lone pieces such as 0x82, 0xE0 and 0xFF, so the random
// words contain broken sequences and lead bytes that join with whatever follows. Keys and
// collation must treat such input alike.
INSTANTIATE_TEST_SUITE_P(
    Languages, KeyOrder,
    ::testing::Values(KeyCase{"", singleBytes("aAbBeEzZ -'.09_[", 0x80, 0xFF)},
                      KeyCase{"French", singleBytes("aAcCeEoOzZ -'.09", 0x80, 0xFF)},
                      KeyCase{"German", singleBytes("aAoOsSuU -", 0xC0, 0xFF)},
                      KeyCase{"Russian", singleBytes("aA -'.9", 0x80, 0xFF)},
                      KeyCase{"Greek",
                              singleBytes("aA -", 0x80, 0xFF)},  // undefined bytes among them
                      KeyCase{"Vietnamese", singleBytes("aAoOuU ", 0xC0, 0xFF)},
                      KeyCase{"Japanese",
                              {"a", "A", " ", "\x82\x60", "\x82\x81", "\x83\x41", "\x88\x9F",
                               "\xB1", "\x82", "\x81\x5B"}},
                      KeyCase{"Hindi",
                              {"a", "A", " ", "\xE0\xA4\x95", "\xE0\xA4\xBF", "\xE0\xA5\x8D",
                               "\xC3\xA9", "\xFF", "\xE0"}}),
    [](const ::testing::TestParamInfo<KeyCase>& param) {
      // The C state has an empty language, which can't serve as a test name, so it gets one of its
      // own.
      return std::string(*param.param.language ? param.param.language : "CState");
    });

}  // namespace
