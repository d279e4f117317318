// Writing entries back as a word list: the line forms, the joining of cut
// parts, and what cannot come back from a build.
#include "reader/word_list_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::DbEntry;
using qv::WordListFormat;

// One entry with the exact line expected for it in each format, line end included. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct LineCase {
  const char* name;
  DbEntry entry;
  std::string tab;
  std::string csv;
};

// GoogleTest finds this by argument type when it prints a parameter. Without it a failure would
// show the fields' raw bytes instead of the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class WordListLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WordListLineTest, TabAndCsvForms) {
  const LineCase& c = GetParam();
  EXPECT_EQ(qv::wordListLine(c.entry, WordListFormat::Tab), c.tab);
  EXPECT_EQ(qv::wordListLine(c.entry, WordListFormat::Csv), c.csv);
}

// The tab form never quotes. The CSV form quotes a field that holds a quote or a comma, or that
// starts with the marker, and doubles inner quotes: a"b becomes "a""b". In both forms a line feed
// becomes a backslash and an n, taking the space before it along, so "a \nb \n" gives a\nb\n. An
// empty definition drops the comma in CSV, but with an empty headword as well the comma stays, so
// the line is not blank. High bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, WordListLineTest,
    ::testing::Values(
        LineCase{"Plain", {"cat", "feline"}, "cat\tfeline\r\n", "cat,feline\r\n"},
        LineCase{"QuoteInHeadword", {"a\"b", "x"}, "a\"b\tx\r\n", "\"a\"\"b\",x\r\n"},
        LineCase{"CommaInDefinition", {"x", "a,b"}, "x\ta,b\r\n", "x,\"a,b\"\r\n"},
        LineCase{"InnerBlankUnquoted", {"x", "a b"}, "x\ta b\r\n", "x,a b\r\n"},
        LineCase{"LineBreakEscaped", {"one", "a \nb \n"}, "one\ta\\nb\\n\r\n", "one,a\\nb\\n\r\n"},
        LineCase{"LineBreakFirst", {"\nx", "y"}, "\\nx\ty\r\n", "\\nx,y\r\n"},
        LineCase{"EmptyDefinition", {"alone", ""}, "alone\t\r\n", "alone\r\n"},
        LineCase{"EmptyHeadword", {"", "nothing"}, "\tnothing\r\n", ",nothing\r\n"},
        LineCase{"BothEmpty", {"", ""}, "\t\r\n", ",\r\n"},
        LineCase{"TabInDefinition", {"t", "a\tb"}, "t\ta\tb\r\n", "t,a\tb\r\n"},
        LineCase{"MarkerAtFieldStart",
                 {"#@!Glossaview!@#x", "#@!Glossaview!@#"},
                 "#@!Glossaview!@#x\t#@!Glossaview!@#\r\n",
                 "\"#@!Glossaview!@#x\",\"#@!Glossaview!@#\"\r\n"},
        LineCase{"MarkerInsideUnquoted",
                 {"a#@!Glossaview!@#", "b"},
                 "a#@!Glossaview!@#\tb\r\n",
                 "a#@!Glossaview!@#,b\r\n"},
        LineCase{"HighBytes", {"caf\xE9", "\xFF"}, "caf\xE9\t\xFF\r\n", "caf\xE9,\xFF\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

std::string part(size_t n, char c) { return std::string(n, c); }

// Entries before and after joining. parts runs parallel to out and says how many input entries
// went into each result, so its numbers add up to the size of in: {2, 1} stands for three inputs.
struct JoinCase {
  const char* name;
  std::vector<DbEntry> in;
  std::vector<DbEntry> out;
  std::vector<size_t> parts;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinCutPartsTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinCutPartsTest, JoinsExactRunsOnly) {
  const JoinCase& c = GetParam();
  std::vector<size_t> parts;
  const auto out = qv::joinCutParts(c.in, &parts);
  // A fatal check, because the loop below indexes c.out by positions of out.
  ASSERT_EQ(out.size(), c.out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].headword, c.out[i].headword) << i;
    EXPECT_EQ(out[i].definition, c.out[i].definition) << i;
  }
  EXPECT_EQ(parts, c.parts);
}

// The cases are built at run time because their definitions have to sit at exact lengths around
// 8000 bytes.
std::vector<JoinCase> joinCases() {
  const std::string a = part(8000, 'a'), b = part(8000, 'b');
  std::vector<DbEntry> eleven;
  std::string elevenText;
  for (int k = 1; k <= 11; ++k) {
    // A label takes four bytes either way: " (9)" has a space before the bracket, "(10)" gives it
    // up for the second digit. Joining has to recognise both forms in one run.
    const std::string label =
        k < 10 ? " (" + std::to_string(k) + ")" : "(" + std::to_string(k) + ")";
    // Each full part has its own letter, 'b' for the first up to 'k' for the tenth, so a swapped
    // or lost part shows in the text. The last part is the single byte "z", which makes 80001
    // bytes in all.
    const std::string text = k < 11 ? part(8000, static_cast<char>('a' + k)) : "z";
    eleven.push_back({"w" + label, text});
    elevenText += text;
  }
  // With the four-byte label these make headwords of 29 and 30 bytes. The first pair is joined,
  // the second is left as it stands.
  const std::string h25(25, 'h');
  const std::string h26(26, 'h');
  // A part followed by another is padded with spaces to 8000 bytes: 7990 bytes get 10 spaces and
  // 7999 get one, while 7983 are too few to count as a cut. If the next part starts with a line
  // feed after padding, one more space goes before it, hence two spaces after 7999 bytes; after a
  // full 8000 none is added. A short part can end a run but not continue it, so "mid" is joined
  // and "x (3)" keeps its label.
  return {
      {"TwoParts",
       {{"x (1)", a}, {"x (2)", "tail"}, {"y", "why"}},
       {{"x", a + "tail"}, {"y", "why"}},
       {2, 1}},
      {"ThreeParts", {{"x (1)", a}, {"x (2)", b}, {"x (3)", b}}, {{"x", a + b + b}}, {3}},
      {"ElevenPartsWithTwoDigitLabels", eleven, {{"w", elevenText}}, {11}},
      {"BaseOfTwentyFiveBytes", {{h25 + " (1)", a}, {h25 + " (2)", "t"}}, {{h25, a + "t"}}, {2}},
      {"BaseTooLongForACut",
       {{h26 + " (1)", a}, {h26 + " (2)", "t"}},
       {{h26 + " (1)", a}, {h26 + " (2)", "t"}},
       {1, 1}},
      {"FirstPartShort",
       {{"x (1)", "short"}, {"x (2)", "t"}},
       {{"x (1)", "short"}, {"x (2)", "t"}},
       {1, 1}},
      {"LonePart", {{"x (1)", a}, {"y", "t"}}, {{"x (1)", a}, {"y", "t"}}, {1, 1}},
      {"OtherBase", {{"x (1)", a}, {"z (2)", "t"}}, {{"x (1)", a}, {"z (2)", "t"}}, {1, 1}},
      {"PartsOutOfOrder", {{"x (1)", a}, {"x (3)", "t"}}, {{"x (1)", a}, {"x (3)", "t"}}, {1, 1}},
      {"RunStopsAtAShortMiddlePart",
       {{"x (1)", a}, {"x (2)", "mid"}, {"x (3)", "t"}},
       {{"x", a + "mid"}, {"x (3)", "t"}},
       {2, 1}},
      {"EmptyLastPartBecomesASpace", {{"x (1)", a}, {"x (2)", ""}}, {{"x", a + " "}}, {2}},
      {"TrimmedSpacesComeBackAsPadding",
       {{"x (1)", part(7990, 'a')}, {"x (2)", part(7999, 'b')}, {"x (3)", "t"}},
       {{"x", part(7990, 'a') + part(10, ' ') + part(7999, 'b') + " t"}},
       {3}},
      {"PartBeginningWithALineBreakKeepsItsSpace",
       {{"x (1)", part(7999, 'a')}, {"x (2)", "\nb"}},
       {{"x", part(7999, 'a') + "  \nb"}},
       {2}},
      {"LineBreakRightAfterAFullPart", {{"x (1)", a}, {"x (2)", "\nb"}}, {{"x", a + "\nb"}}, {2}},
      {"PartTooShortForACut",
       {{"x (1)", part(7983, 'a')}, {"x (2)", "t"}},
       {{"x (1)", part(7983, 'a')}, {"x (2)", "t"}},
       {1, 1}},
      {"BaseEndingInASpace",
       {{"x  (1)", a}, {"x  (2)", "t"}},
       {{"x  (1)", a}, {"x  (2)", "t"}},
       {1, 1}},
      {"LabelWithoutBase", {{" (1)", a}, {" (2)", "t"}}, {{" (1)", a}, {" (2)", "t"}}, {1, 1}},
  };
}

// ValuesIn copies the cases, so the temporary vector need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(Parts, JoinCutPartsTest, ::testing::ValuesIn(joinCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// joined tells the check that the entry was put together from cut parts. It decides whether a
// definition over 8000 bytes is reported: 8001 bytes are a problem with false and none with true.
struct ProblemCase {
  const char* name;
  DbEntry entry;
  bool joined;
  const char* problem;  // part of the text; empty for none
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class RoundTripProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(RoundTripProblemTest, NamesWhatABuildWouldChange) {
  const ProblemCase& c = GetParam();
  const std::string problem = qv::roundTripProblem(c.entry, c.joined);
  // A case without a problem needs an exact comparison: searching for an empty text succeeds in
  // any string, so the other branch would accept every message.
  if (std::string(c.problem).empty())
    EXPECT_EQ(problem, "");
  else
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
}

// The limits are tested on both sides: a headword of 25 bytes passes and one of 26 is reported, a
// definition of 8000 bytes passes and one of 8001 is reported. A line feed passes at the start of
// a field or after a space, but not straight after a letter.
INSTANTIATE_TEST_SUITE_P(
    Problems, RoundTripProblemTest,
    ::testing::Values(
        ProblemCase{"Plain", {"cat", "feline"}, false, ""},
        ProblemCase{"EscapedLineBreaks", {"\nx", "a \nb \n"}, false, ""},
        ProblemCase{"Empty", {"", ""}, false, ""},
        ProblemCase{"LoneLineFeed", {"x", "a\nb"}, false, "line break without a space"},
        ProblemCase{"CarriageReturn", {"x", "a\rb"}, false, "CR"},
        ProblemCase{"LeadingSpace", {" x", "y"}, false, "space at the start"},
        ProblemCase{"TrailingSpace", {"x", "y "}, false, "space at the end"},
        ProblemCase{"TabInHeadword", {"a\tb", "y"}, false, "TAB"},
        ProblemCase{"LongHeadword", {std::string(26, 'h'), "y"}, false, "shortens"},
        ProblemCase{"HeadwordOfTwentyFive", {std::string(25, 'h'), "y"}, false, ""},
        ProblemCase{
            "LongDefinitionNotFromParts", {"x", std::string(8001, 'd')}, false, "cuts into parts"},
        ProblemCase{"LongDefinitionFromParts", {"x", std::string(8001, 'd')}, true, ""},
        ProblemCase{"DefinitionOfEightThousand", {"x", std::string(8000, 'd')}, false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsHeaderLineTest, CarriesIdAndFlagsButNoTexts) {
  // Starts as false, so the true expected below can only come from the call.
  bool idWritten = false;
  EXPECT_EQ(qv::settingsHeaderLine("MyDict", true, false, &idWritten),
            "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[MyDict]-TITLE=[Dictionary]-UNICODE=[1]"
            "-LARGEFONT=[0]-DEBUG_MODE=[0]\r\n");
  EXPECT_TRUE(idWritten);
  // Each of these ids is left out of the line: one of twelve bytes, one with a closing bracket,
  // one with an equals sign and an empty one. The flag is still true from the call above, so the
  // first round also proves that a refused id resets it. The rest of the line is written all the
  // same.
  for (const std::string id : {"TwelveBytes!", "a]b", "a=b", ""}) {
    const std::string line = qv::settingsHeaderLine(id, false, true, &idWritten);
    EXPECT_FALSE(idWritten) << id;
    EXPECT_EQ(line.find("ID=["), std::string::npos) << id;
    EXPECT_NE(line.find("-LARGEFONT=[1]"), std::string::npos);
  }
}

}  // namespace
