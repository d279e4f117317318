// Builds from dictd and StarDict dictionaries made here: the dictd ones by
// the format's own dictfmt and dictzip, the StarDict ones written entry by
// entry, packed by dictzip and first read by sdcv, so that the fixtures are
// what those tools make and read. Each build's database is exported again
// as a TAB list and compared entry by entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = qvtest::fs;
using qvtest::readFile;
using qvtest::writeFile;

// Asks the shell, since `command -v` exits with 0 only for a name it can resolve. The name is
// pasted into the command unquoted, so pass a plain program name.
bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// GTEST_SKIP returns from the function it stands in, so use this straight in a test body or in
// SetUp, not in a helper, where the test would carry on. Skipped in SetUp, a test's body does not
// run.
#define NEED(tool)                                                     \
  if (!have(tool))                                                     \
  GTEST_SKIP() << tool << " is not installed (Debian package " << tool \
               << "; scripts/setup.sh installs it)"

qvtest::RunResult sh(const std::string& command, const fs::path& cwd) {
  return qvtest::runProgram("/bin/sh", {"-c", command}, cwd.string(), {});
}

// The database's entries as qvdump exports them, one TAB line each.
std::vector<std::string> exported(const fs::path& db) {
  // The export goes beside the database, so the caller's folder must be writable and must not hold
  // a back.tab or back_about.txt of its own: both are removed below.
  const fs::path tab = db.parent_path() / "back.tab";
  const auto r = qvtest::runProgram(
      QVDUMP_PATH, {"export", db.string(), "--format=tab", "--outfile=" + tab.string()}, "", {});
  // EXPECT and not ASSERT, because the fatal form needs a function that returns void. After a
  // failed export the lines still come back, and the caller's comparison fails as well.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  const std::string text = readFile(tab);
  // Splits at CR LF. The break after the last entry yields no empty string, because the loop ends
  // once start reaches the size of the text.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    // When no CR LF is left, end is npos and the count is larger than the rest of the text. substr
    // cuts it down to what remains, so an unterminated last line is kept whole.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  // Removed so that a second call in the same test cannot read the first one's export, and so that
  // neither file stays among the fixture's files.
  fs::remove(tab);
  fs::remove(db.parent_path() / "back_about.txt");
  return lines;
}

std::string info(const fs::path& db) {
  return qvtest::runProgram(QVDUMP_PATH, {"info", db.string()}, "", {}).out;
}

// A small UTF-8 dictionary through dictfmt (the -j form: ":headword:text"),
// packed by dictzip: two articles of one headword, an article of two
// headwords, a headword over the length limit, text beyond ASCII.
const char kTinyInput[] =
    "Made by hand for the tests.\n"
    ":cat:a small feline\n"
    "kept as a pet\n"
    ":dog:a canine\n"
    ":cat:a whip\n"
    ":Straße%%%street:a road in a town\n"
    ":an overlong headword of many words:long\n";

// GoogleTest makes a new fixture object for each test, so a test may rebuild, damage or delete the
// files in dir_ without touching another test's.
class DictdSource : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED("dictfmt");
    NEED("dictzip");
    writeFile(dir_ / "in.txt", kTinyInput);
    // With the separator %%%, the line "Straße%%%street" becomes two headwords for one article,
    // which is where the copied or referring alternate headword in the tests comes from.
    const auto r =
        sh("dictfmt -j --utf8 --break-headwords --headword-separator %%% -s 'Tiny test dictionary' "
           "-u http://example.org/tiny tiny < in.txt && dictzip tiny.dict",
           dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir_ / "tiny.dict.dz"));
    // dictzip replaces its input by the packed file. With the plain tiny.dict gone, a build that
    // succeeds must have read tiny.dict.dz.
    ASSERT_FALSE(fs::exists(dir_ / "tiny.dict"));
  }
  qvtest::RunResult build(std::vector<std::string> args) {
    // The fixed options go in front of the test's own. Their file names are relative to dir_, the
    // folder the compiler is run in.
    args.insert(args.begin(), {"--source_format=dictd", "--infile=tiny.index", "--outfile=t.pdb"});
    return qvtest::runCompiler(args, dir_.str(), temp_.str());
  }
  // The index line of a headword: the numbers the warnings give.
  int indexLine(const std::string& headword) {
    // Counts from 1, as the messages do, and gives 0 when no line has the headword, which callers
    // can tell from a real line. The number is looked up because dictfmt sorts the index, so the
    // order of the input does not give it.
    const std::string index = readFile(dir_ / "tiny.index");
    int line = 1;
    for (size_t start = 0; start < index.size(); ++line) {
      const size_t end = index.find('\n', start);
      // The tab is part of the comparison, so a longer headword that merely begins with this one
      // does not match. Of several equal headwords, such as the two for cat, the first line is
      // returned.
      if (index.compare(start, headword.size() + 1, headword + "\t") == 0) return line;
      start = end + 1;
    }
    return 0;
  }
  qvtest::TempDir dir_;
  qvtest::TempDir temp_;
};

// Expects six entries in sorted order, with the two for cat in the order of the input. The long
// headword is cut to 25 bytes, "an overlong headword of m", and stands in full before its
// definition with a blank line between. In the expected lines \\n is a backslash and the letter n,
// the way the export writes a line break.
TEST_F(DictdSource, EveryIndexLineAnEntryAndTheDatabaseTextsAsNameAndAbout) {
  const auto r = build({});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(exported(dir_ / "t.pdb"),
            std::vector<std::string>({
                "an overlong headword of m\tan overlong headword of many words\\n\\nlong",
                "cat\ta small feline\\nkept as a pet",
                "cat\ta whip",
                "dog\ta canine",
                "straße\ta road in a town",
                "street\ta road in a town",
            }));
  const std::string summary = info(dir_ / "t.pdb");
  EXPECT_NE(summary.find("Tiny test dictionary"), std::string::npos) << summary;
  EXPECT_NE(summary.find("unicode 1"), std::string::npos) << summary;
  EXPECT_NE(r.err.find("tiny.index is in UTF-8: the dictionary is built as Unicode"),
            std::string::npos)
      << r.err;
  // The warning names the line of the index.
  const int line = indexLine("an overlong headword of many words");
  ASSERT_GT(line, 0);
  // The (1) is the count of headwords cut and the number after it the line in tiny.index. The
  // closing "\n" makes sure that no second line is listed.
  EXPECT_NE(r.err.find("each in full at the start of its definition (1): line " +
                       std::to_string(line) + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("alternate headwords with a copy of the article: 1"), std::string::npos)
      << r.err;
  // The about record holds the info and the url; the short name is the
  // database's name and not repeated there.
  const auto about = qvtest::runProgram(
      QVDUMP_PATH, {"export", "t.pdb", "--format=tab", "--outfile=x.tab"}, dir_.str(), {});
  // The export names this file after its --outfile=: x.tab gives x_about.txt.
  const std::string aboutText = readFile(dir_ / "x_about.txt");
  EXPECT_EQ(aboutText.find("Tiny test dictionary"), std::string::npos) << aboutText;
  EXPECT_NE(aboutText.find("Made by hand for the tests."), std::string::npos) << aboutText;
  EXPECT_NE(aboutText.find("http://example.org/tiny"), std::string::npos) << aboutText;
}

TEST_F(DictdSource, MergeJoinsOneHeadwordAndReferGivesAReference) {
  const auto r = build({"--merge", "--synonyms=refer", "--id=Tiny"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> entries = exported(dir_ / "t.pdb");
  // The six entries of the plain build become five, as the two for cat are joined. That moves
  // street from place 5 to place 4.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1], "cat\ta small feline\\nkept as a pet\\n\\na whip");
  EXPECT_EQ(entries[4], "street\tsee straße");
  EXPECT_NE(r.err.find("headwords merged: 1 (from 2 entries)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("alternate headwords referring to the first: 1"), std::string::npos);
  // --id= wins over the short name.
  EXPECT_NE(info(dir_ / "t.pdb").find("Tiny\n"), std::string::npos);
}

TEST_F(DictdSource, UnicodeZeroConvertsIntoTheCodePageOrRefusesByLine) {
  auto r = build({"--unicode=0"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("built as Unicode"), std::string::npos);
  // In the code page ß is one byte, which the export gives as it stands.
  const std::vector<std::string> entries = exported(dir_ / "t.pdb");
  ASSERT_EQ(entries.size(), 6u);
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the e of "straße" is one.
  EXPECT_EQ(entries[4],
            "stra\xDF"
            "e\ta road in a town");
  const std::string summary = info(dir_ / "t.pdb");
  EXPECT_NE(summary.find("unicode 0"), std::string::npos) << summary;

  writeFile(dir_ / "in.txt", std::string(kTinyInput) + ":жук:a beetle\n");
  // The old files go first, so that no tiny.dict.dz of the earlier input is left beside the new
  // data. dictzip is not run this time, so the build reads a plain tiny.dict.
  ASSERT_EQ(
      sh("rm -f tiny.* && dictfmt -j --utf8 -s Tiny -u x tiny < in.txt", dir_.path()).exitCode, 0);
  r = build({"--unicode=0"});
  EXPECT_EQ(r.exitCode, 1);
  const int line = indexLine("жук");
  // U+0436 is ж, the first letter of the added headword жук. The line number is again that of the
  // sorted index, not of in.txt.
  EXPECT_NE(r.out.find("qvmakerc error: line " + std::to_string(line) +
                       " of tiny.index holds U+0436, which windows-1252 cannot hold"),
            std::string::npos)
      << r.out;
}

TEST_F(DictdSource, PlainGzipOfSeveralMembersAndADamagedOne) {
  const auto first = build({});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::vector<std::string> entries = exported(dir_ / "t.pdb");
  // The same data as two gzip members end to end: the trailer's size is
  // the second's alone.
  ASSERT_EQ(sh("dictzip -d tiny.dict.dz && head -c 300 tiny.dict | gzip > a && "
               "tail -c +301 tiny.dict | gzip > b && cat a b > tiny.dict.dz && rm tiny.dict a b",
               dir_.path())
                .exitCode,
            0);
  const auto joined = build({});
  ASSERT_EQ(joined.exitCode, 0) << joined.out;
  EXPECT_EQ(exported(dir_ / "t.pdb"), entries);

  std::string packed = readFile(dir_ / "tiny.dict.dz");
  // Flips four bits of the byte in the middle of the packed file. XOR with a value other than zero
  // is sure to change the byte, whatever it was.
  packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x5A);
  writeFile(dir_ / "tiny.dict.dz", packed);
  const auto damaged = build({});
  EXPECT_EQ(damaged.exitCode, 1);
  // The message is matched only up to its colon, so the reason that follows may differ with the
  // place of the damage.
  EXPECT_NE(damaged.out.find("qvmakerc error: tiny.dict.dz could not be unpacked: "),
            std::string::npos)
      << damaged.out;
}

TEST(DictdSourceFaults, AMalformedIndexNamesItsLine) {
  qvtest::TempDir dir;
  qvtest::TempDir temp;
  writeFile(dir / "bad.dict", "cat\nfeline\ndog\ncanine\n");
  // The numbers of an index line are in base 64 with A as 0, so L is 11, K is 10 and W is 22. The
  // first two lines cover bytes 0 to 10 and 11 to 20 of the 22 in bad.dict. The third has one
  // number where two are needed.
  writeFile(dir / "bad.index", "cat\tA\tL\ndog\tL\tK\nbird\tW\n");
  auto r =
      qvtest::runCompiler({"--source_format=dictd", "--infile=bad.index"}, dir.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: bad.index line 3 is not an index line"), std::string::npos)
      << r.out;
  // Z is 25, so the second article would run from byte 11 to byte 36, past the 22 bytes there are.
  writeFile(dir / "bad.index", "cat\tA\tL\ndog\tL\tZ\n");
  r = qvtest::runCompiler({"--source_format=dictd", "--infile=bad.index"}, dir.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: bad.index line 2 points past the end of bad.dict (22 "
                       "bytes)"),
            std::string::npos)
      << r.out;
  // Without its data file.
  fs::remove(dir / "bad.dict");
  r = qvtest::runCompiler({"--source_format=dictd", "--infile=bad.index"}, dir.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: could not open bad.dict file"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "none.pdb"));
}

// StarDict files written field by field.
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

struct StarEntry {
  std::string word;
  std::string data;  // the fields, each with its type letter
};

// NAME.ifo, NAME.idx (sorted as StarDict looks up), NAME.dict.dz and NAME.syn.
void writeStardict(const fs::path& dir, const std::string& name,
                   const std::vector<StarEntry>& entries,
                   const std::vector<std::pair<std::string, uint32_t>>& synonyms) {
  std::string idx, dict, syn;
  for (const StarEntry& e : entries) {
    // The '\0' is added as a char and so is stored, ending the word. The offset is the size of
    // dict before this entry's data is added: colour gets offset 0 and size 7, dog then offset 7.
    // Appending the data first would shift every offset.
    idx += e.word + '\0' + be32(static_cast<uint32_t>(dict.size())) +
           be32(static_cast<uint32_t>(e.data.size()));
    dict += e.data;
  }
  // A target is the place of an entry in the index, counted from 0.
  for (const auto& [word, target] : synonyms) syn += word + '\0' + be32(target);
  writeFile(dir / (name + ".idx"), idx);
  writeFile(dir / (name + ".dict"), dict);
  if (!synonyms.empty()) writeFile(dir / (name + ".syn"), syn);
  std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\nbookname=Star test\nwordcount=" +
                    std::to_string(entries.size()) + "\nidxfilesize=" + std::to_string(idx.size()) +
                    "\ndescription=Written <b>by</b> the tests\n";
  if (!synonyms.empty()) ifo += "synwordcount=" + std::to_string(synonyms.size()) + "\n";
  writeFile(dir / (name + ".ifo"), ifo);
  ASSERT_EQ(sh("dictzip " + name + ".dict", dir).exitCode, 0);
}

// Each length is given because the data holds zero bytes, at which a plain literal would end; a
// changed text needs its count changed too. The owl entry has three fields: the text ones of types
// t and m end in a zero byte, while W carries its size, 3, in front of its data. Keep the words
// sorted, as synonyms point at them by place.
const std::vector<StarEntry> kStarEntries = {
    {"colour", std::string("ma hue\0", 7)},
    {"dog", std::string("h<b>dog</b><br>a <i>canine</i>, &quot;man&apos;s friend&quot;\0", 62)},
    {"owl", std::string("tu:l\0ma night bird\0", 19) + "W" + be32(3) + "abc"},
    {"s\xC3\xBC\xC3\x9F", std::string("msweet\0", 7)},
    {"the longest headword here of all", std::string("mlong\0", 6)},
};

class StardictSource : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED("dictzip");
    writeStardict(dir_.path(), "star", kStarEntries, {{"color", 0}, {"hound", 1}});
    // A failed ASSERT inside writeStardict leaves only that function. This check stops the set-up
    // as well when the packed data was not made.
    ASSERT_TRUE(fs::exists(dir_ / "star.dict.dz"));
  }
  qvtest::RunResult build(std::vector<std::string> args) {
    args.insert(args.begin(), {"--source_format=stardict", "--infile=star.ifo", "--outfile=s.pdb"});
    return qvtest::runCompiler(args, dir_.str(), temp_.str());
  }
  qvtest::TempDir dir_;
  qvtest::TempDir temp_;
};

// The fixture is a dictionary StarDict's own reader finds words in.
TEST_F(StardictSource, SdcvReadsTheFixture) {
  NEED("sdcv");
  // The word color stands only in star.syn, so finding "a hue" shows that the synonym, the index
  // entry it points to and the packed data all fit together.
  const auto r = sh("sdcv --data-dir . -n -e color", dir_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("a hue"), std::string::npos) << r.out;
}

TEST_F(StardictSource, TextTypesTakenMarkupAsTextSynonymsAsEntries) {
  const auto r = build({});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Five entries and two synonyms give seven lines. For dog, <br> becomes a line break, the other
  // tags go and the entities become their characters. The two text fields of owl are joined by a
  // line break, and its W field is left out.
  EXPECT_EQ(exported(dir_ / "s.pdb"),
            std::vector<std::string>({
                "color\ta hue",
                "colour\ta hue",
                "dog\tdog\\na canine, \"man's friend\"",
                "hound\tdog\\na canine, \"man's friend\"",
                "owl\tu:l\\na night bird",
                "süß\tsweet",
                "the longest headword here\tthe longest headword here of all\\n\\nlong",
            }));
  EXPECT_NE(r.err.find("fields skipped: 1 of type W"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("synonyms with a copy of the entry: 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("from 7 entries read"), std::string::npos) << r.err;
  // Warnings count StarDict's entries.
  EXPECT_NE(r.err.find("each in full at the start of its definition (1): entry 5\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(info(dir_ / "s.pdb").find("Star test"), std::string::npos);
}

TEST_F(StardictSource, ReferAndAGzippedIndex) {
  // gzip replaces star.idx by star.idx.gz, so the build has only the packed index to read.
  ASSERT_EQ(sh("gzip star.idx", dir_.path()).exitCode, 0);
  const auto r = build({"--synonyms=refer"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> entries = exported(dir_ / "s.pdb");
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0], "color\tsee colour");
  EXPECT_EQ(entries[3], "hound\tsee dog");
}

TEST_F(StardictSource, AnEntryOverTheLimitUnderCutlongZeroIsNamedWithItsHeadword) {
  const auto r = build({"--cutlong=0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: word length is more than 25 bytes"), std::string::npos)
      << r.out;
  // The headword has 32 bytes, 7 over the limit. The error itself goes to standard output, while
  // the place and the word go to standard error.
  EXPECT_NE(r.err.find("qvmakerc: at entry 5 of star.ifo: the longest headword here of all"),
            std::string::npos)
      << r.err;
}

TEST_F(StardictSource, AWrongWordCountIsRefused) {
  std::string ifo = readFile(dir_ / "star.ifo");
  // The new text is as long as the 11 characters it replaces, and star.idx keeps its five entries,
  // so only the count is wrong. The search cannot stop at synwordcount=, whose value is 2.
  ifo.replace(ifo.find("wordcount=5"), 11, "wordcount=6");
  writeFile(dir_ / "star.ifo", ifo);
  const auto r = build({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("star.idx holds 5 entries, not the 6 its .ifo's wordcount= says"),
            std::string::npos)
      << r.out;
}

}  // namespace
