// The settings header line: the editor's writer and reader, and the
// compiler's reader that fills the build settings and the two text files.
#include "input/header_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine_fixture.h"
#include "input/csv_scanner.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;
using namespace std::string_literals;

// A std::string, so that the cases can join it to literals with +.
const std::string kMarker = qv::kHeaderMarker;

}  // namespace

namespace qv {
// GoogleTest finds this by the namespace of its argument, so it has to stand in qv and not in the
// unnamed namespace. PrintToString quotes the texts and shows line ends and other control bytes as
// escapes, which makes differences in them visible.
void PrintTo(const EditorOptions& o, std::ostream* os) {
  *os << "{id=" << ::testing::PrintToString(o.id) << " title=" << ::testing::PrintToString(o.title)
      << " unicode=" << o.unicode << " largeFont=" << o.largeFont << " debugMode=" << o.debugMode
      << " description=" << ::testing::PrintToString(o.description)
      << " abbreviations=" << ::testing::PrintToString(o.abbreviations)
      << " language=" << ::testing::PrintToString(o.language) << "}";
}
}  // namespace qv

namespace {

// ---- the writer ----------------------------------------------------------

TEST(HeaderLineWriter, DefaultsGiveTheDocumentedLine) {
  // The defaults have no language, and the line then has no LANGUAGE key at all, whereas empty
  // ABOUT and ABBREVIATION are still written.
  EXPECT_EQ(qv::formatSettingsHeader(qv::EditorOptions{}),
            kMarker +
                "-VERSION=[1.3.5]-ID=[none]-TITLE=[Dictionary]-UNICODE=[0]-LARGEFONT=[0]"
                "-DEBUG_MODE=[0]-ABOUT=[]-ABBREVIATION=[]\r\n");
}

TEST(HeaderLineWriter, TextsAreEscapedAndTheRestWrittenAsItIs) {
  qv::EditorOptions o;
  // A closing bracket would end the value when read back, so it is written as \x5D.
  o.id = "My]D";
  // The backslash and n typed here are left as they are, so they look the same as an escaped line
  // break.
  o.title = "T\\n,\"x\"";
  o.unicode = 1;
  o.largeFont = 1;
  o.debugMode = 1;
  // Both orders of CR and LF come out as one \n: the line feed is written as the escape and the
  // carriage return dropped.
  o.description = "a\r\nb\n\rc";
  o.abbreviations = "x\r\ny";
  EXPECT_EQ(qv::formatSettingsHeader(o),
            kMarker +
                "-VERSION=[1.3.5]-ID=[My\\x5DD]-TITLE=[T\\n,\"x\"]-UNICODE=[1]-LARGEFONT=[1]"
                "-DEBUG_MODE=[1]-ABOUT=[a\\nb\\nc]-ABBREVIATION=[x\\ny]\r\n");
}

// ---- the editor's reader -------------------------------------------------

qv::EditorOptions shownBefore() {
  // Values that differ from the defaults nearly throughout, so a case can tell a field left alone
  // from one that was reset. unicode is the flag that starts at 0, to be seen going to 1.
  qv::EditorOptions o;
  o.id = "old";
  o.title = "Old title";
  o.unicode = 0;
  o.largeFont = 1;
  o.debugMode = 1;
  o.description = "old description";
  o.abbreviations = "old abbreviations";
  return o;
}

// One file and the options it must give, starting from shownBefore(). The name becomes part of the
// test's name, so it may hold only letters and digits and must be unique.
struct EditorCase {
  const char* name;
  std::string file;
  qv::EditorOptions expected;
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

std::vector<EditorCase> editorCases() {
  // Makes the expected options from shownBefore() and the changes a case names. A field that is
  // not named must therefore keep its earlier value.
  auto with = [](auto change) {
    qv::EditorOptions o = shownBefore();
    change(o);
    return o;
  };
  std::string longTitle(60, 't');
  return {
      {"FullLine",
       kMarker + "-VERSION=[1.3.5]-ID=[Dict]-TITLE=[A title]-UNICODE=[1]-LARGEFONT=[0]"
                 "-DEBUG_MODE=[0]-ABOUT=[a\\nb]-ABBREVIATION=[x\\ny]\r\n\"w\",\"d\"\r\n",
       {"Dict", "A title", 1, 0, 0, "a\r\nb", "x\r\ny", ""}},
      {"WithoutMarkerResetsFlagsIdAndTitleOnly", "-ID=[Dict]-ABOUT=[new]\r\na,b\r\n",
       with([](auto& o) {
         // Without the marker the ID in the line is not used: id, title and flags go back to the
         // defaults. The description keeps its old text although the line has an ABOUT key.
         o.id = "none";
         o.title = "Dictionary";
         o.unicode = o.largeFont = o.debugMode = 0;
       })},
      {"MissingKeysKeepTheirValues", kMarker + "-TITLE=[New]\r\n",
       with([](auto& o) { o.title = "New"; })},
      {"MarkerAnywhereInTheLine", "x" + kMarker + "-ID=[In]\r\n",
       with([](auto& o) { o.id = "In"; })},
      {"EmptyFlagIsZero", kMarker + "-LARGEFONT=[]-DEBUG_MODE=[2]",
       with([](auto& o) { o.largeFont = o.debugMode = 0; })},
      {"FlagFromFirstCharacter", kMarker + "-UNICODE=[1x]-DEBUG_MODE=[0]", with([](auto& o) {
         // The first character alone decides: 1x is on, while 01 in the next case is off.
         o.unicode = 1;
         o.debugMode = 0;
       })},
      {"FlagOneAfterZero", kMarker + "-LARGEFONT=[01]", with([](auto& o) { o.largeFont = 0; })},
      {"TitleEndsAtBracket", kMarker + "-TITLE=[a]b]-ID=[i]", with([](auto& o) {
         // The first bracket ends the title, and the rest, b], makes the line one that is not
         // well-formed. The ID is still found by searching.
         o.title = "a";
         o.id = "i";
       })},
      // A well-formed line is read field by field: a key name inside a
      // value is text.
      {"KeyInsideAnEarlierValueIsText", kMarker + "-TITLE=[see ABOUT=[fake]-ABOUT=[real]",
       with([](auto& o) {
         // The value runs to its first closing bracket, and the next key follows at once, so the
         // line is well-formed and the inner ABOUT= is not looked at.
         o.title = "see ABOUT=[fake";
         o.description = "real";
       })},
      {"IdInsideTitle", kMarker + "-TITLE=[XID=[q]-ID=[real]", with([](auto& o) {
         o.title = "XID=[q";
         o.id = "real";
       })},
      // A line that is not well-formed is searched: the first occurrence wins.
      {"KeyInsideAValueOfABrokenLine", kMarker + "-TITLE=[see ABOUT=[fake]x-ABOUT=[real]",
       with([](auto& o) {
         // The x after the bracket is the difference from the case above: now the keys are
         // searched for, and the first ABOUT= lies inside the title.
         o.title = "see ABOUT=[fake";
         o.description = "fake";
       })},
      {"EscapedBracketsComeBack",
       kMarker + "-ID=[a\\x5D]-TITLE=[[n\\x5D noun]-ABOUT=[x\\x5D\\ny]-LANGUAGE=[Russian]",
       with([](auto& o) {
         // The escaped bracket does not end the value and comes back as a plain one. An opening
         // bracket needs no escape, and \n comes back as CR LF.
         o.id = "a]";
         o.title = "[n] noun";
         o.description = "x]\r\ny";
         o.language = "Russian";
       })},
      {"TypedBackslashNIsALineBreak", kMarker + "-ABOUT=[c:\\new\\\\n]",
       with([](auto& o) { o.description = "c:\r\new\\\r\n"; })},
      {"ValueWithoutBracketRunsToLineEnd", kMarker + "-ID=[abc\r\nnext]",
       with([](auto& o) { o.id = "abc"; })},
      {"NothingAfterEquals", kMarker + "-ID=", with([](auto& o) { o.id = ""; })},
      {"BracketNotChecked", kMarker + "-ID=xabc]", with([](auto& o) { o.id = "abc"; })},
      {"LoneCarriageReturnEndsTheLine", kMarker + "-ID=[a]\r-TITLE=[b]",
       with([](auto& o) { o.id = "a"; })},
      // Texts come back as they were written, however long.
      {"IdAndTitleNotCut", kMarker + "-ID=[123456789012345]-TITLE=[" + longTitle + "]",
       with([&](auto& o) {
         o.id = "123456789012345";
         o.title = longTitle;
       })},
      {"ZeroByteInValueKept", kMarker + "-ID=[a\0b]"s, with([](auto& o) { o.id = "a\0b"s; })},
  };
}

class EditorReader : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorReader, SetsTheOptionValues) {
  const EditorCase& c = GetParam();
  qvtest::TempDir dir;
  writeFile(dir / "list.csv", c.file);
  // Must be the same start as in with(), or the fields a case leaves out would not match.
  qv::EditorOptions o = shownBefore();
  qv::readSettingsHeader((dir / "list.csv").c_str(), o);
  EXPECT_EQ(o, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorReader, ::testing::ValuesIn(editorCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EditorReaderFile, UnreadableFileChangesNothing) {
  qvtest::TempDir dir;
  qv::EditorOptions o = shownBefore();
  qv::readSettingsHeader((dir / "missing.csv").c_str(), o);
  EXPECT_EQ(o, shownBefore());
  qv::readSettingsHeader(dir.str().c_str(), o);  // a folder: opens, cannot be read
  EXPECT_EQ(o, shownBefore());
}

// What the editor saves, it opens again: long abbreviations included, which
// take the line far beyond the compiler's 2047 characters.
TEST(EditorReaderFile, RoundTripThroughTheWriter) {
  qvtest::TempDir dir;
  qv::EditorOptions o;
  o.id = "Dict";
  // Brackets, quotes, commas and the text of a key together: the closing brackets are escaped, so
  // the ID=[x] in here cannot be taken for the ID.
  o.title = "Title, [with] \"quotes\" ID=[x]";
  o.largeFont = 1;
  o.description = "line one\r\n[n] noun -ABOUT=[x]";
  // As written, an item such as [ab7] with its line end takes 10 characters, since the bracket
  // becomes four and the line break two. The 400 items come to 4690.
  for (int i = 0; i < 400; ++i) o.abbreviations += "[ab" + std::to_string(i) + "]\r\n";
  o.language = "Russian";
  std::string file = qv::formatSettingsHeader(o) + "w,d\r\n";
  ASSERT_GT(file.size(), 2047u);
  writeFile(dir / "list.csv", file);
  // Starts from other values than o, so a key that was not written or not read shows as a
  // difference.
  qv::EditorOptions back = shownBefore();
  qv::readSettingsHeader((dir / "list.csv").c_str(), back);
  EXPECT_EQ(back, o);
}

// ---- the compiler's reader -----------------------------------------------

class CompilerReader : public qvtest::EngineFixture {
 protected:
  // Makes the word list, points the settings at it and applies its header. The flags and other
  // settings have to be set before the call, as they decide what the header may change.
  void apply(const std::string& firstLines) {
    std::string list = (work_ / "list.csv").string();
    writeFile(list, firstLines);
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, list.c_str()));
    // Reports are counted from here, so the return value is checked against this call alone: true
    // exactly when no fatal report was added.
    const size_t before = fatal().size();
    const bool applied = qv::applyHeaderValues(qv::g_settings);
    EXPECT_EQ(applied, fatal().size() == before);
  }
  // A missing file gives nullopt and an empty one an empty string, so a test can tell "not
  // written" from "written with nothing in it".
  std::optional<std::string> file(const char* name) {
    if (!qvtest::fs::exists(work_ / name)) return std::nullopt;
    return readFile(work_ / name);
  }
};

// What the settings and the two text files must be after the line was applied. The line breaks of
// the about text become spaces and those of the abbreviations CR LF; both files end with a zero
// byte.
struct CompilerCase {
  const char* name;
  std::string line;
  std::string identifier;
  int largeFont;
  std::optional<std::string> about;  // nullopt: no file written
  std::optional<std::string> abbr;
};

void PrintTo(const CompilerCase& c, std::ostream* os) { *os << c.name; }

std::vector<CompilerCase> compilerCases() {
  // How much of an ABOUT value fits when it follows the marker directly: the line's capacity less
  // the marker and the 8 characters of the key with its bracket. The cases with 70000 characters
  // are cut to this.
  const size_t kValueRoom =
      qv::kHeaderLineCapacity - kMarker.size() - std::string("-ABOUT=[").size();
  // Unlike the editor's reader, this one also takes keys from a line without the marker, and the
  // character after the equals sign is skipped unchecked: wID=xyz,def gives the ID "yz,def".
  return {
      {"FullLine",
       kMarker + "-VERSION=[1.3.5]-ID=[Dict]-TITLE=[T]-UNICODE=[1]-LARGEFONT=[1]"
                 "-DEBUG_MODE=[1]-ABOUT=[a\\nb]-ABBREVIATION=[x\\ny]\r\nw,d\r\n",
       "Dict", 1, "a b\0"s, "x\r\ny\0"s},
      {"KeysReadWithoutMarker", "-ID=[Plain]-LARGEFONT=[1x]\r\n", "Plain", 1, std::nullopt,
       std::nullopt},
      {"FirstLineOfAnyKindIsSearched", "wID=xyz,def\r\n", "yz,def", 0, std::nullopt, std::nullopt},
      {"MissingKeysChangeNothing", kMarker + "-TITLE=[T]\r\n", "none", 0, std::nullopt,
       std::nullopt},
      {"EmptyTextsGiveTheZeroByteOnly", kMarker + "-ABOUT=[]-ABBREVIATION=[]", "none", 0, "\0"s,
       "\0"s},
      {"KeyInsideAnEarlierValueIsText", kMarker + "-TITLE=[LARGEFONT=[1]-LARGEFONT=[0]", "none", 0,
       std::nullopt, std::nullopt},
      {"AboutKeyInsideTitle", kMarker + "-TITLE=[ABOUT=[t]-ABOUT=[real]", "none", 0, "real\0"s,
       std::nullopt},
      {"KeyInsideAValueOfABrokenLine", kMarker + "-TITLE=[LARGEFONT=[1]x-LARGEFONT=[0]", "none", 1,
       std::nullopt, std::nullopt},
      {"EscapedBracketsComeBack",
       kMarker + "-ID=[a\\x5D]-ABOUT=[[n\\x5D noun\\nx]-ABBREVIATION=[\\x5D\\n]", "a]", 0,
       "[n] noun x\0"s, "]\r\n\0"s},
      {"OtherBackslashesKept", kMarker + "-ABBREVIATION=[c:\\x\\\\n]", "none", 0, std::nullopt,
       "c:\\x\\\r\n\0"s},
      // The ID fills the database name: 31 bytes, the rest cut (with a warning).
      {"IdCutAtTheDatabaseName", "-ID=[" + std::string(40, 'i') + "]", std::string(31, 'i'), 0,
       std::nullopt, std::nullopt},
      {"UnicodeIdNotCutAtEleven", "-ID=[\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96]",
       "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96", 0, std::nullopt, std::nullopt},
      {"ValueRunsToLineEnd", "-ID=[abc\r\n-LARGEFONT=[1]", "abc", 0, std::nullopt, std::nullopt},
      {"LoneCarriageReturnEndsTheLine", "-ID=[abc\r-LARGEFONT=[1]", "abc", 0, std::nullopt,
       std::nullopt},
      // A line far beyond the old 2047 characters is read whole.
      {"LongLineReadWhole", kMarker + "-ABOUT=[" + std::string(3000, 'x') + "]-ID=[late]", "late",
       0, std::string(3000, 'x') + "\0"s, std::nullopt},
      // The line is cut at its capacity: a key beyond is not found and a
      // value is cut there.
      {"LineCutAtCapacity", kMarker + "-ABOUT=[" + std::string(70000, 'x') + "]-ID=[late]", "none",
       0, std::string(kValueRoom, 'x') + "\0"s, std::nullopt},
      // A UTF-8 byte-order mark before the line is not part of it.
      {"ByteOrderMarkNotCountedInTheLine",
       "\xEF\xBB\xBF" + kMarker + "-ABOUT=[" + std::string(70000, 'x') + "]", "none", 0,
       std::string(kValueRoom, 'x') + "\0"s, std::nullopt},
      {"ByteOrderMarkCutShortIsText", "\xEF\xBB-ABOUT=[a]", "none", 0, "a\0"s, std::nullopt},
      {"LineEndWithinTheFirstBytes", "-\n-ID=[late]", "none", 0, std::nullopt, std::nullopt},
      {"ShorterThanAByteOrderMark", "ID", "none", 0, std::nullopt, std::nullopt},
  };
}

// Adds the case parameter to the fixture by a second base, so the tests further down can go on
// using CompilerReader without one.
class CompilerTable : public CompilerReader, public ::testing::WithParamInterface<CompilerCase> {};

TEST_P(CompilerTable, SettingsAndFiles) {
  const CompilerCase& c = GetParam();
  apply(c.line);
  // Also holds for the cases where the ID or the line is cut: cutting is not a fatal error.
  EXPECT_TRUE(fatal().empty());
  EXPECT_EQ(std::string(qv::g_settings.identifier), c.identifier);
  EXPECT_EQ(qv::g_settings.largeFont, c.largeFont);
  EXPECT_EQ(file("_about.txt"), c.about);
  EXPECT_EQ(file("_abbr.txt"), c.abbr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompilerTable, ::testing::ValuesIn(compilerCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A command-line option clears its header flag, so the option wins.
TEST_F(CompilerReader, ClearedHeaderFlagsLeaveTheirSettingsAndFiles) {
  writeFile(work_ / "_about.txt", "mine");
  writeFile(work_ / "_abbr.txt", "my abbr");
  EXPECT_TRUE(qv::setText(qv::g_settings.identifier, "ABC"));
  qv::g_settings.largeFont = 0;
  // With a flag at 0 the key is passed over, for the two texts as well: their files must keep what
  // was written above.
  qv::g_settings.identifierFromHeader = 0;
  qv::g_settings.aboutFromHeader = 0;
  qv::g_settings.abbrFromHeader = 0;
  qv::g_settings.largeFontFromHeader = 0;
  apply(kMarker + "-ID=[X]-LARGEFONT=[1]-ABOUT=[a]-ABBREVIATION=[b]\r\n");
  EXPECT_STREQ(qv::g_settings.identifier, "ABC");
  EXPECT_EQ(qv::g_settings.largeFont, 0);
  EXPECT_EQ(file("_about.txt"), "mine");
  EXPECT_EQ(file("_abbr.txt"), "my abbr");
}

// COMPRESSION=[best] chooses the best level; any other value the standard;
// a --compression= option (the header flag cleared) wins.
TEST_F(CompilerReader, CompressionKeySetsTheLevelUnlessTheOptionWasGiven) {
  struct Case {
    const char* line;
    // In the cases where the key must act, this is the opposite of the level expected, so a reader
    // that does nothing would fail. The value is compared by case: Best is not best.
    int32_t before;
    int32_t fromHeader;
    int32_t after;
  };
  const Case cases[] = {
      {"-COMPRESSION=[best]", 0, 1, 1},
      {"-COMPRESSION=[standard]", 1, 1, 0},
      {"-COMPRESSION=[Best]", 1, 1, 0},
      {"-COMPRESSION=[best", 0, 1, 1},
      {"-ID=[x]", 1, 1, 1},
      {"-COMPRESSION=[best]", 0, 0, 0},
      {"-COMPRESSION=[standard]", 1, 0, 1},
  };
  for (const Case& c : cases) {
    // The settings live on from one round to the next, so both fields are set anew for each case.
    qv::g_settings.compression = c.before;
    qv::g_settings.compressionFromHeader = c.fromHeader;
    apply(kMarker + c.line + "\r\n");
    EXPECT_EQ(qv::g_settings.compression, c.after) << c.line << " from header " << c.fromHeader;
  }
}

TEST_F(CompilerReader, MissingAboutKeyLeavesAnOldAboutFile) {
  writeFile(work_ / "_about.txt", "old");
  apply(kMarker + "-ID=[X]-ABBREVIATION=[b]\r\n");
  // A missing key leaves the file alone. An empty ABOUT=[] would have replaced its contents with a
  // single zero byte.
  EXPECT_EQ(file("_about.txt"), "old");
  EXPECT_EQ(file("_abbr.txt"), "b\0"s);
}

TEST_F(CompilerReader, UncreatableFileIsFatal) {
  std::string about = (work_ / "no-such-folder" / "_about.txt").string();
  // The folder in this path does not exist, so the file cannot be created. The path has to be set
  // before the header is applied.
  EXPECT_TRUE(qv::setText(qv::g_settings.aboutPath, about.c_str()));
  // apply() checks here as well that the reader returns false, since a fatal report is added.
  apply(kMarker + "-ABOUT=[a]-ID=[X]\r\n");
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "could not open " + about + " file");
  EXPECT_STREQ(qv::g_settings.identifier, "none");  // the reader stopped at the report
}

TEST_F(CompilerReader, UnreadableWordListIsSkippedSilently) {
  EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "missing.csv").c_str()));
  // Called directly, because apply() would first write the list that has to be missing. The result
  // is still true: a list that cannot be read is no failure at this step.
  EXPECT_TRUE(qv::applyHeaderValues(qv::g_settings));
  EXPECT_TRUE(fatal().empty());
  EXPECT_STREQ(qv::g_settings.identifier, "none");
  EXPECT_TRUE(qvtest::listFiles(work_.path()).empty());
}

// The conversion applies the header line in the compiler only; the editor
// passes its settings itself.
TEST_F(CompilerReader, ConversionAppliesTheLineInTheCompilerOnly) {
  const std::string list = kMarker + "-ID=[Hdr]-ABOUT=[a]\r\nw,d\r\n";
  // The editor has to come first. The compiler's round sets the identifier and writes _about.txt,
  // and both would still be there in a round after it.
  for (qv::Host host : {qv::Host::Editor, qv::Host::Compiler}) {
    qv::g_host = host;
    writeFile(work_ / "list.csv", list);
    EXPECT_TRUE(qv::setText(qv::g_settings.inputPath, (work_ / "list.csv").c_str()));
    std::string path;
    EXPECT_TRUE(qv::convertCsv(path));
    ASSERT_FALSE(path.empty());
    // The output holds the word line alone, so the header line is left out for both hosts, even
    // where its values are not applied.
    EXPECT_EQ(readFile(path), "w\td\r\n");
    bool compiler = host == qv::Host::Compiler;
    EXPECT_STREQ(qv::g_settings.identifier, compiler ? "Hdr" : "none");
    EXPECT_EQ(file("_about.txt").has_value(), compiler);
    // convertCsv leaves a working file behind under path, and the caller has to remove it.
    qv::removeWorkingFile(path);
  }
}

}  // namespace
