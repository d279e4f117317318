// The word list's encoding, through the compiler: a list in any encoding
// builds the database of the same list written in the dictionary's encoding,
// byte for byte, or is refused with its line; standard output keeps its
// progress lines, warnings go to standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_fixture.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using qvtest::readFile;
using qvtest::writeFile;

// The same French list in the forms it comes in.
const std::string kFrenchUtf8 =
    "caf\xC3\xA9,coffee\r\n\xC3\xA9"
    "cole,school\r\nz\xC3\xA8"
    "bre,zebra\r\n";
// The literals are split after \xE9 and \xE8 because the c of "cole" and the b of "bre" are hex
// digits and would be taken into the escape.
const std::string kFrench1252 =
    "caf\xE9,coffee\r\n\xE9"
    "cole,school\r\nz\xE8"
    "bre,zebra\r\n";
// The same Russian list.
const std::string kRussianUtf8 =
    "\xD0\xBA\xD0\xBE\xD1\x82,cat\r\n\xD0\xB4\xD0\xBE\xD0\xBC,house\r\n";
// One byte for each Cyrillic letter, where UTF-8 takes two. The KOI8-R list below has the same
// words under other byte values: the first letter is 0xEA here and 0xCB there.
const std::string kRussian1251 = "\xEA\xEE\xF2,cat\r\n\xE4\xEE\xEC,house\r\n";
const std::string kRussianKoi8 = "\xCB\xCF\xD4,cat\r\n\xC4\xCF\xCD,house\r\n";

// UTF-16 of an ASCII or Latin-1 text given in Windows-1252.
std::string utf16(const std::string& latin1, bool bigEndian) {
  std::string out;
  for (unsigned char c : latin1) {
    // Putting a zero byte beside the character is right only where its byte equals its code point.
    // That holds for ASCII and for 0xA0 to 0xFF, but not for 0x80 to 0x9F in Windows-1252, so keep
    // those out of the lists given here. é, 0xE9, becomes E9 00 in little-endian order and 00 E9
    // in big-endian.
    const char unit[2] = {static_cast<char>(c), '\0'};
    // Braces build the string from two chars, so the zero byte is stored like the other one.
    out += bigEndian ? std::string{unit[1], unit[0]} : std::string{unit[0], unit[1]};
  }
  return out;
}

// The database is empty when the run left no output file, which is how the tests for refused lists
// see that nothing was built.
struct Build {
  qvtest::RunResult run;
  std::string database;
};

Build build(const std::string& list, std::vector<std::string> options,
            const std::string& format = "csv") {
  // New folders for each call, so a database found afterwards can only come from this run, and two
  // builds in one test cannot affect each other.
  qvtest::TempDir temp, cwd;
  writeFile(cwd / "list.txt", list);
  options.push_back("--source_format=" + format);
  options.push_back("--infile=list.txt");
  options.push_back("--outfile=out.pdb");
  options.push_back("--id=Enc");
  Build b;
  // The date is fixed, and the name of the list, the name of the output and the --id= are the same
  // for each call. Without that, two builds of equal lists could differ in their bytes or in their
  // messages for reasons that have nothing to do with the encoding.
  b.run =
      qvtest::runCompiler(options, cwd.str(), temp.str(), {{"SOURCE_DATE_EPOCH", "1700000000"}});
  if (std::filesystem::exists(cwd / "out.pdb")) b.database = readFile(cwd / "out.pdb");
  // A converted list never outlives the build.
  for (const std::string& name : qvtest::listFiles(temp.path()))
    EXPECT_EQ(name.find("enc_out"), std::string::npos) << name;
  return b;
}

// One comparison of two builds: list with options must give the same database as direct with
// directOptions. The format comes last and has a default, so a row names it only when it is not
// CSV.
struct ConvertingCase {
  const char* name;
  std::string list;                  // as the author has it
  std::vector<std::string> options;  // beyond the input and output
  std::string direct;                // the same list in the dictionary's encoding
  std::vector<std::string> directOptions;
  std::string format = "csv";
};

// GoogleTest calls this to print a parameter. A failure then shows the name of the case instead of
// the raw bytes of its lists.
void PrintTo(const ConvertingCase& c, std::ostream* os) { *os << c.name; }

std::vector<ConvertingCase> convertingCases() {
  const std::vector<std::string> french = {"--source_language=French"};
  const std::vector<std::string> russian = {"--source_language=Russian"};
  const std::string bom = "\xEF\xBB\xBF";
  // The UTF-16 rows are made from the Windows-1252 list, whose bytes are also the code points of
  // its characters. Where the dictionary is in a code page, direct holds the code page's bytes;
  // where --unicode=1 is given, it holds UTF-8.
  return {
      {"Utf8WithMark", bom + kFrenchUtf8, french, kFrench1252, french},
      {"Utf8Named",
       kFrenchUtf8,
       {"--source_language=French", "--encoding=UTF-8"},
       kFrench1252,
       french},
      {"Utf8NamedInCapitals",
       kFrenchUtf8,
       {"--source_language=French", "--ENCODING=utf8"},
       kFrench1252,
       french},
      {"Utf16LeWithMark", "\xFF\xFE"s + utf16(kFrench1252, false), french, kFrench1252, french},
      {"Utf16BeWithMark", "\xFE\xFF"s + utf16(kFrench1252, true), french, kFrench1252, french},
      {"Utf16LeNamed",
       utf16(kFrench1252, false),
       {"--source_language=French", "--encoding=UTF-16LE"},
       kFrench1252,
       french},
      // UTF-16 without a mark: the zero bytes of its ASCII characters tell
      // the byte order (read as big-endian, the list gave no entry).
      {"Utf16LeNamedWithoutOrder",
       utf16(kFrench1252, false),
       {"--source_language=French", "--encoding=utf-16"},
       kFrench1252,
       french},
      {"Utf16BeNamedWithoutOrder",
       utf16(kFrench1252, true),
       {"--source_language=French", "--encoding=UTF-16"},
       kFrench1252,
       french},
      {"NoLanguageIsWindows1252", bom + kFrenchUtf8, {}, kFrench1252, {}},
      {"Windows1251NamedIntoUnicode",
       kRussian1251,
       {"--source_language=Russian", "--unicode=1", "--encoding=windows-1251"},
       kRussianUtf8,
       {"--source_language=Russian", "--unicode=1"}},
      {"Koi8IntoWindows1251",
       kRussianKoi8,
       {"--source_language=Russian", "--encoding=KOI8-R"},
       kRussian1251,
       russian},
      {"Utf8MarkIntoUnicode",
       bom + kRussianUtf8,
       {"--source_language=Russian", "--unicode=1"},
       kRussianUtf8,
       {"--source_language=Russian", "--unicode=1"}},
      {"TabWithMark",
       bom + "caf\xC3\xA9\tcoffee\r\n\xC3\xA9"
             "cole\tschool\r\n",
       french,
       "caf\xE9\tcoffee\r\n\xE9"
       "cole\tschool\r\n",
       french, "tab"},
      // The option wins over the mark: the mark's bytes are Windows-1252
      // text then, which the scanner drops as it drops a mark.
      {"OptionWinsOverMark",
       bom + kFrench1252,
       {"--source_language=French", "--encoding=windows-1252"},
       kFrench1252,
       french},
  };
}

class ConvertingBuild : public ::testing::TestWithParam<ConvertingCase> {};

TEST_P(ConvertingBuild, GivesTheDatabaseOfTheListInTheDictionarysEncoding) {
  const ConvertingCase& c = GetParam();
  const Build converted = build(c.list, c.options, c.format);
  const Build direct = build(c.direct, c.directOptions, c.format);
  // The direct build is the yardstick, so the test stops here if it failed: comparing with it
  // would say nothing.
  ASSERT_EQ(direct.run.exitCode, 0) << direct.run.out;
  EXPECT_EQ(converted.run.exitCode, 0) << converted.run.out << converted.run.err;
  // Two builds that both wrote nothing would compare as equal, so an empty database is ruled out
  // first.
  EXPECT_FALSE(converted.database.empty());
  // The comparison is made inside EXPECT_TRUE, so that a failure prints one sentence and not two
  // binary databases.
  EXPECT_TRUE(converted.database == direct.database) << "the databases differ";
  // The same progress lines and the same summary, and no warning.
  EXPECT_EQ(converted.run.out, direct.run.out);
  EXPECT_EQ(converted.run.err, direct.run.err);
  EXPECT_EQ(converted.run.err.find("warning"), std::string::npos) << converted.run.err;
}

INSTANTIATE_TEST_SUITE_P(Lists, ConvertingBuild, ::testing::ValuesIn(convertingCases()),
                         qvtest::CaseName());

// The report may be just the beginning of what the compiler prints, because the test compares only
// as many characters as are given here. Some rows include the advice on the next line and others
// stop before it.
struct RefusedCase {
  const char* name;
  std::string list;
  std::vector<std::string> options;
  std::string report;  // after "qvmakerc error: line "
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedCase> refusedCases() {
  const std::string bom = "\xEF\xBB\xBF";
  // The bytes D0 96 are U+0416, on the third line, and F0 9F 98 80 are U+1F600, on the second.
  // 0xC3 opens a character of two bytes, but 0x28 cannot continue one. 0xFF occurs nowhere in
  // UTF-8, and the 0x2C reported with it is just the comma that follows.
  return {
      {"CharacterOutsideTheCodePage",
       bom + "a,b\r\nc,d\r\n\xD0\x96uk,beetle\r\n",
       {"--source_language=French"},
       "3 of list.txt holds U+0416, which windows-1252 cannot hold\n--unicode=1 keeps every "
       "character, or choose a --source_language= whose code page holds it\n"},
      {"CharacterBeyondTheBasicPlane",
       bom + "a,b\n\xF0\x9F\x98\x80,smile\n",
       {},
       "2 of list.txt holds U+1F600, which windows-1252 cannot hold\n"},
      {"InvalidUtf8",
       "a,b\r\nfa\xC3\x28on,way\r\n",
       {"--encoding=UTF-8", "--source_language=French"},
       "2 of list.txt is not valid UTF-8: bytes 0xC3 0x28\nname the encoding it is written in "
       "with --encoding=\n"},
      // A lone CR ends a line as an editor counts it.
      {"InvalidUtf8AfterLoneCarriageReturns",
       bom + "a,b\rc,d\r\xFF,e\r",
       {},
       "3 of list.txt is not valid UTF-8: bytes 0xFF 0x2C\n"},
  };
}

class RefusedBuild : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBuild, NamesTheFirstLineAndBuildsNothing) {
  const RefusedCase& c = GetParam();
  const Build b = build(c.list, c.options);
  EXPECT_EQ(b.run.exitCode, 1);
  EXPECT_EQ(b.database, "");
  // The comparison starts at the first byte of the output, so nothing but the banner and the one
  // progress line may come before the error.
  const std::string prefix = qvtest::banner() + "Analyzing...\nqvmakerc error: line ";
  EXPECT_EQ(b.run.out.substr(0, prefix.size() + c.report.size()), prefix + c.report) << b.run.out;
  // Each list has exactly one line that cannot be converted, hence "1 line". The name of the
  // target encoding is left open, as the text ends just before it.
  EXPECT_NE(b.run.err.find("qvmakerc: 1 line of list.txt cannot be converted into "),
            std::string::npos)
      << b.run.err;
}

INSTANTIATE_TEST_SUITE_P(Lists, RefusedBuild, ::testing::ValuesIn(refusedCases()),
                         qvtest::CaseName());

TEST(RefusedBuild, ListsTwentyLinesAndTheirCount) {
  std::string list = "\xEF\xBB\xBF";
  for (int i = 1; i <= 50; ++i)
    list += i % 2 == 0 ? "\xD0\x96"
                         ",x\r\n"
                       : "a,b\r\n";
  const Build b = build(list, {});
  EXPECT_EQ(b.run.exitCode, 1);
  size_t listed = 0;
  // Moving on by one after each hit keeps the search from finding the same one again. The closing
  // count is not taken for a listed line, since a number and not "line " follows its "qvmakerc: ".
  for (size_t at = 0; (at = b.run.err.find("qvmakerc: line ", at)) != std::string::npos; ++at)
    ++listed;
  EXPECT_EQ(listed, 20u) << b.run.err;
  EXPECT_NE(b.run.err.find("qvmakerc: line 2: U+0416 not in windows-1252\n"), std::string::npos);
  EXPECT_NE(b.run.err.find("qvmakerc: line 40: U+0416"), std::string::npos);
  EXPECT_EQ(b.run.err.find("qvmakerc: line 42:"), std::string::npos);
  EXPECT_NE(
      b.run.err.find("qvmakerc: 25 lines of list.txt cannot be converted into windows-1252\n"),
      std::string::npos)
      << b.run.err;
}

TEST(UnmarkedList, ThatLooksLikeUtf16IsRefused) {
  // The list is refused in both byte orders with the same message, which names both encodings
  // because the author has to choose.
  for (bool bigEndian : {false, true}) {
    const Build b = build(utf16(kFrench1252, bigEndian), {"--source_language=French"});
    EXPECT_EQ(b.run.exitCode, 1);
    EXPECT_EQ(b.database, "");
    EXPECT_NE(b.run.out.find("qvmakerc error: list.txt looks like UTF-16 without a byte-order "
                             "mark\n--encoding=UTF-16LE (or UTF-16BE) converts the list\n"),
              std::string::npos)
        << b.run.out;
  }
  // Cyrillic UTF-16 has few zero bytes, but its line ends are whole units.
  std::string cyrillic;
  // Each unit is appended with its length of 2, since the zero byte in units such as ",\0" would
  // otherwise end the string. Only 6 of the 28 bytes are zero, those of the comma, the c and the
  // two line ends.
  for (const char* unit :
       {"\x3A\x04", "\x3E\x04", "\x42\x04", ",\0", "c\0", "\r\0", "\n\0", "\x34\x04", "\x3E\x04",
        "\x3C\x04", "\x42\x04", "\x43\x04", "\r\0", "\n\0"})
    cyrillic.append(unit, 2);
  EXPECT_EQ(build(cyrillic, {}).run.exitCode, 1);
}

// Text whose zero bytes stand at both kinds of offsets does not tell the
// byte order of UTF-16: the author is asked to name it.
TEST(UnmarkedList, NamedUtf16WhoseOrderTheTextDoesNotTellIsRefused) {
  std::string units;
  // The eight bytes are 3A 04, 04 3E, 00 00, 42 04. The only zeros stand at offsets 4 and 5, one
  // even and one odd, so neither byte order has more of them to speak for it.
  for (const char* unit : {"\x3A\x04", "\x04\x3E", "\0\0", "\x42\x04"}) units.append(unit, 2);
  const Build b = build(units, {"--encoding=utf-16"});
  EXPECT_EQ(b.run.exitCode, 1);
  EXPECT_EQ(b.database, "");
  EXPECT_NE(b.run.out.find("qvmakerc error: list.txt has no byte-order mark and its text does "
                           "not tell which byte order of UTF-16 it is in\nname it: "
                           "--encoding=utf-16le or --encoding=utf-16be\n"),
            std::string::npos)
      << b.run.out;
}

TEST(UnmarkedList, InUtf8ForACodePageBuildsAsTodayWithAWarning) {
  const Build b = build(kFrenchUtf8, {"--source_language=French"});
  EXPECT_EQ(b.run.exitCode, 0);
  // The bytes as they stand: the database of the raw list.
  const Build same = build(kFrenchUtf8, {"--source_language=French", "--encoding=windows-1252"});
  EXPECT_TRUE(b.database == same.database);
  // Among the build's warnings, with every such line, and in its summary.
  EXPECT_EQ(b.run.err,
            "qvmakerc warning: lines in UTF-8 beyond ASCII, kept as they stand for a dictionary "
            "in a code page: --encoding=UTF-8 converts the list (or --unicode=1 stores it as "
            "UTF-8) (3): lines 1, 2, 3\n"
            "qvmakerc: 3 entries written from 3 lines read; lines in UTF-8 kept as they stand: 3; "
            "database out.pdb written\n");
  EXPECT_EQ(b.run.out, same.run.out);
}

TEST(UnmarkedList, NotUtf8ForAUnicodeDictionaryBuildsWithAWarning) {
  const Build b = build("a,b\r\n" + kFrench1252, {"--unicode=1"});
  EXPECT_EQ(b.run.exitCode, 0);
  // Takes the first line together with its line end and leaves the rest of standard error
  // unchecked.
  EXPECT_EQ(b.run.err.substr(0, b.run.err.find('\n') + 1),
            "qvmakerc warning: lines that are not UTF-8, kept as they stand for a Unicode "
            "dictionary: --encoding= with the list's encoding converts it (3): lines 2, 3, 4\n");
}

TEST(UnmarkedList, InTheCodePageOrAsciiBuildsWithoutAWord) {
  // The s suffix makes the second item a std::string like the first. A braced list of mixed types
  // would not compile in this loop.
  for (const std::string& list : {kFrench1252, "plain,ascii\r\n"s}) {
    const Build b = build(list, {"--source_language=French"});
    EXPECT_EQ(b.run.exitCode, 0);
    EXPECT_EQ(b.run.err.find("warning"), std::string::npos) << b.run.err;
  }
}

TEST(CheckedList, IsConvertedAsInABuild) {
  qvtest::TempDir temp, cwd;
  writeFile(cwd / "list.txt", utf16(kFrench1252, false));
  // With --check the verdict is part of the report on standard output, and the exit code is 1 just
  // as for the build that would fail.
  const auto unmarked16 = qvtest::runCompiler(
      {"--infile=list.txt", "--source_language=French", "--check"}, cwd.str(), temp.str());
  EXPECT_EQ(unmarked16.exitCode, 1);
  EXPECT_NE(unmarked16.out.find("Result: a build would fail: list.txt looks like UTF-16 without a "
                                "byte-order mark\n"),
            std::string::npos)
      << unmarked16.out;

  writeFile(cwd / "list.txt", kFrenchUtf8);
  const auto unmarked = qvtest::runCompiler(
      {"--infile=list.txt", "--source_language=French", "--check"}, cwd.str(), temp.str());
  EXPECT_NE(unmarked.out.find("  lines in UTF-8 beyond ASCII, kept as they stand for a "
                              "dictionary in a code page"),
            std::string::npos)
      << unmarked.out;
  // A check may leave the lock file in TEMP and nothing else, so a working copy of the list that
  // stayed behind would show up here.
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty() ||
              qvtest::listFiles(temp.path()) == std::vector<std::string>{"qvmakerc.lock"});
}

TEST(PipedList, IsConvertedWhenItsEncodingIsNamed) {
  // A pipe is read once: without --encoding= it reaches the scanner as it
  // stands; with it, the converted copy does.
  const Build direct = build(kFrench1252, {"--source_language=French"});
  qvtest::TempDir temp, cwd;
  // The pipe stands at the path where the compiler expects its list. The bytes FF FE at the start
  // tell the byte order that --encoding=UTF-16 leaves open.
  qvtest::PipeFeeder feeder(cwd / "list.txt", "\xFF\xFE"s + utf16(kFrench1252, false),
                            qvtest::Feed::Once);
  qvtest::ChildSetup child;
  // Puts a bound on the run: a compiler that tried to read the pipe a second time could wait for
  // data that never comes.
  child.wallSeconds = 60;
  const auto r =
      qvtest::runCompiler({"--infile=list.txt", "--outfile=out.pdb", "--id=Enc",
                           "--source_language=French", "--encoding=UTF-16"},
                          cwd.str(), temp.str(), {{"SOURCE_DATE_EPOCH", "1700000000"}}, child);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(readFile(cwd / "out.pdb") == direct.database);
}

}  // namespace
