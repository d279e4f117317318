// The dictd and StarDict readers on bytes made here, and the markup and
// gzip helpers they use.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/dictd_source.h"
#include "input/dictionary_text.h"
#include "input/gzip_input.h"
#include "input/markup_text.h"
#include "input/stardict_source.h"

namespace {

using qv::DictionaryText;
using qv::Synonyms;

// base 64 as a dictd index writes it.
std::string b64(uint64_t v) {
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // Runs once even for 0, so zero is written as the digit A and not as an empty text, which the
  // reader refuses.
  do {
    // The remainders come lowest digit first, so each goes in at the front. 675 is 10 * 64 + 35:
    // first j (35) is put in, then K (10) before it, which gives "Kj".
    s.insert(s.begin(), digits[v % 64]);
    v /= 64;
  } while (v > 0);
  return s;
}

// A dictd dictionary made from (headword, article index) pairs over the
// articles, the articles laid out one after the other.
struct Dictd {
  // The index and the data are built apart, so a test can list headwords in another order than
  // their articles, name one article several times, or append a raw line to the index itself.
  std::string data;
  std::string index;
  // Offset and length of each article in data, in the order the articles were added. An article's
  // place in this list is the number that line() takes.
  std::vector<std::pair<size_t, size_t>> at;
  size_t article(const std::string& text) {
    // The offset is the size of data before the text goes in, so this must come before the append.
    at.emplace_back(data.size(), text.size());
    data += text;
    return at.size() - 1;
  }
  void line(const std::string& headword, size_t article) {
    // Here article is the parameter, a place in at, and not the method of that name. It must have
    // come from an earlier article() call, as at[] does not check its range.
    index += headword + "\t" + b64(at[article].first) + "\t" + b64(at[article].second) + "\n";
  }
};

// What one reading gave: whether it succeeded, the fault text if it did not, and the dictionary.
// Tests print the fault when ok is unexpectedly false.
struct Read {
  bool ok = false;
  std::string fault;
  DictionaryText text;
};

Read readDictd(const Dictd& d, Synonyms synonyms = Synonyms::Copy) {
  Read r;
  // The two names are there for the fault messages; no files are opened under them here, the bytes
  // come from d.
  r.ok = qv::readDictd(d.index, d.data, "t.index", "t.dict", synonyms, r.text, &r.fault);
  return r;
}

// Puts each entry into one string, "number headword=text", so a single comparison covers order,
// numbering and contents. A line that gave no entry shows as a gap in the numbers.
std::vector<std::string> lines(const DictionaryText& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries)
    out.push_back(std::to_string(e.number) + " " + std::string(e.headword) + "=" +
                  std::string(e.text));
  return out;
}

TEST(DictdNumber, Base64DigitsInTheirOrder) {
  // Two digits weigh 64 and 1: "+/" is 62 * 64 + 63 = 4031. The last case has eleven digits and is
  // refused, while ten of the same digit are still read as a number in the malformed-lines test
  // below.
  const struct {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {{"A", true, 0},           {"B", true, 1},    {"/", true, 63},
               {"BA", true, 64},         {"Kj", true, 675}, {"+/", true, 62 * 64 + 63},
               {"", false, 0},           {"B=", false, 0},  {"a b", false, 0},
               {"BBBBBBBBBBB", false, 0}};
  for (const auto& c : cases) {
    // Starts at a value no case expects, so the case "A", which must give 0, fails if the decoder
    // leaves v unwritten.
    uint64_t v = 99;
    EXPECT_EQ(qv::decodeDictdNumber(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(DictionaryText, SameHeadwordFoldsCaseAsUnicodeDoes) {
  // Some texts are split into two literals because a hex escape takes in as many hex digits as
  // follow: without the split, the e after \x9F would become part of the escape.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Cat", "  cat ", true},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", true},            // ß folds to ss
      {"\xC5\xBFun", "Sun", true},  // the long s folds to s
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin", true},  // so does the Kelvin sign to k
      {"\xC3\x89lan", "\xC3\xA9LAN", true},
      {"cat", "bat", false},
      {"cat", "cats", false},
      {"Sun", "\xC5\xBFum", false},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    // Both orders are checked, since foldings that change the length, such as ß to ss, could go
    // wrong with the longer text on one side only.
    EXPECT_EQ(qv::sameHeadword(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(qv::sameHeadword(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(DictdReader, DatabaseEntriesGiveTheTextsAndNoEntries) {
  Dictd d;
  // The articles are laid out in another order than the index lists them, so the texts must be
  // found through offset and length and not by position.
  const size_t shortName = d.article("00-database-short\n   Tiny Dict v1\n");
  const size_t url = d.article("00-database-url\n   http://example.org\n");
  const size_t info = d.article("00-database-info\n  Made  by hand.\n  Second line.\n");
  const size_t utf8 = d.article("\n");
  const size_t cat = d.article("cat\n   a small feline\n");
  d.line("00-database-info", info);
  d.line("00-database-short", shortName);
  d.line("00-database-url", url);
  d.line("00databaseutf8", utf8);
  d.line("00-tiny-info", info);  // another name of the database's text
  d.line("cat", cat);
  const Read r = readDictd(d);
  ASSERT_TRUE(r.ok) << r.fault;
  // The entry has number 6 because the five database lines before it are counted too. Its first
  // line, the bare headword, is gone, and the indent of the next line stays.
  EXPECT_EQ(lines(r.text), std::vector<std::string>({"6 cat=   a small feline"}));
  EXPECT_EQ(r.text.title, "Tiny Dict v1");
  // The info comes first and the url after it, whatever their order in the data. The indent of
  // each line is removed, but the two spaces inside "Made  by hand." stay.
  EXPECT_EQ(r.text.description, "Made  by hand.\nSecond line.\nhttp://example.org");
  EXPECT_TRUE(r.text.utf8);
  // Four lines have database headwords; the fifth, 00-tiny-info, counts because it points at the
  // article of 00-database-info.
  EXPECT_EQ(r.text.databaseEntries, 5u);
  EXPECT_EQ(r.text.itemsRead, 6u);
}

// The title is the short name alone: a dictionary written from a database
// (its title the short name, its description the info) gives both back.
TEST(DictdReader, TheShortNameIsTheTitleAndNotPartOfTheDescription) {
  const struct {
    std::string shortName, info, url, title, description;
  } cases[] = {
      // as written from a database
      {"     Trees of the North\n", "Conifers\nand others\n", "", "Trees of the North",
       "Conifers\nand others"},
      // as Debian's: the url again at the end of a long info
      {"   WordNet 3.0\n", "Converted.\n  Data from:\n     ftp://x.org/wn\n", "ftp://x.org/wn\n",
       "WordNet 3.0", "Converted.\nData from:\nftp://x.org/wn"},
      {"Tiny\n", "", "   http://example.org\n", "Tiny", "http://example.org"},
      // a second line of the short name leads the description
      {"Tiny\n  the second edition\n", "Made by hand.\n", "", "Tiny",
       "the second edition\nMade by hand."},
      {"", "Only info.\n", "", "", "Only info."},
  };
  for (const auto& c : cases) {
    Dictd d;
    for (const auto& [name, body] :
         {std::pair{"short", c.shortName}, std::pair{"info", c.info}, std::pair{"url", c.url}}) {
      // An empty body stands for a database entry that is absent: neither an article nor an index
      // line is made for it.
      if (body.empty()) continue;
      const std::string headword = std::string("00-database-") + name;
      // The article starts with its own headword line, as in the other dictd tests, so the reader
      // has to drop that line before it takes the title or the description.
      d.line(headword, d.article(headword + "\n" + body));
    }
    d.line("oak", d.article("oak\na tree\n"));
    const Read r = readDictd(d);
    ASSERT_TRUE(r.ok) << r.fault;
    EXPECT_EQ(r.text.title, c.title) << c.shortName;
    EXPECT_EQ(r.text.description, c.description) << c.shortName;
  }
}

TEST(DictdReader, WithoutTheUtf8EntryTheTextIsNotUtf8) {
  Dictd d;
  // The one line is an ordinary headword, so neither a title nor the UTF-8 mark can come from
  // anywhere.
  d.line("cat", d.article("cat\nfeline\n"));
  const Read r = readDictd(d);
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.text.utf8);
  EXPECT_TRUE(r.text.title.empty());
}

TEST(DictdReader, HeadwordLinesAtTheTopGoAndTheRestStays) {
  Dictd d;
  // The index has the headword in lower case and the article in mixed case; the line is still
  // dropped, so the comparison folds case.
  d.line("'s gravenhage", d.article("'s Gravenhage\n    n 1: The Hague\n"));
  // The first line holds more than a headword, pronunciation and word class, and is not the
  // indexed headword either, so it has to stay in the text.
  d.line("aerated", d.article("Aerate \\A\"er*ate\\, v. t.\n   To combine with gas.\n"));
  // With CR LF ends, the headword line goes, then the blank line under it and the blank one at the
  // end, which leaves "above" without any line end.
  d.line("über", d.article("Über\r\n\r\nabove\r\n\r\n"));
  // Nothing but blank lines: the text becomes empty, yet the entry is kept and keeps its number.
  d.line("blank", d.article("\n\n  \n"));
  const Read r = readDictd(d);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(lines(r.text), std::vector<std::string>({
                               "1 's gravenhage=    n 1: The Hague",
                               "2 aerated=Aerate \\A\"er*ate\\, v. t.\n   To combine with gas.",
                               "3 über=above",
                               "4 blank=",
                           }));
}

TEST(DictdReader, AlternateHeadwordsGetTheArticleOrAReference) {
  Dictd d;
  // Two headword lines stand at the top, one for each headword that the index points here. Both
  // must go, whichever of the two entries the text is made for.
  const size_t road = d.article("Straße\nstreet\na road in a town\n");
  d.line("straße", road);
  d.line("street", road);
  d.line("street", road);  // the same line again
  d.line("cat", d.article("cat\nfeline\n"));
  d.line("cat", d.article("cat\nwhip\n"));  // one headword, two articles
  const Read copy = readDictd(d);
  ASSERT_TRUE(copy.ok);
  // Number 3 is missing because the third index line repeats headword and article of the second.
  // The two cat lines share a headword but not an article, so neither is a repeat and both stay.
  EXPECT_EQ(lines(copy.text),
            std::vector<std::string>({"1 straße=a road in a town", "2 street=a road in a town",
                                      "4 cat=feline", "5 cat=whip"}));
  EXPECT_EQ(copy.text.alternates, 1u);
  EXPECT_EQ(copy.text.repeatedLines, 1u);
  const Read refer = readDictd(d, Synonyms::Refer);
  ASSERT_TRUE(refer.ok);
  EXPECT_EQ(lines(refer.text)[1], "2 street=see straße");
}

TEST(DictdReader, MalformedLinesAreFaultsNamingFileAndLine) {
  const struct {
    std::string index;
    std::string fault;
  } cases[] = {
      {"cat\tA\tB\ndog\tB\n",
       "t.index line 2 is not an index line: a headword, its offset and its length, separated by "
       "TABs\n"},
      {"cat\tA\tB\n\ndog\tA\tB*\n",
       "t.index line 3: the offset or the length is not a base-64 number\n"},
      {"cat\tA\tF\n", "t.index line 1 points past the end of t.dict (4 bytes)\n"},
      {"cat\tE\tB\n", "t.index line 1 points past the end of t.dict (4 bytes)\n"},
      {"cat\tBBBBBBBBBB\tB\n", "t.index line 1 points past the end of t.dict (4 bytes)\n"},
  };
  for (const auto& c : cases) {
    DictionaryText t;
    std::string fault;
    EXPECT_FALSE(qv::readDictd(c.index, "abcd", "t.index", "t.dict", Synonyms::Copy, t, &fault))
        << c.index;
    EXPECT_EQ(fault, c.fault);
  }
}

TEST(DictdReader, AFourthColumnIsTheHeadwordAsWritten) {
  Dictd d;
  const size_t a = d.article("AT&T\na company\n");
  // Written by hand because line() makes three columns. The entry takes "AT&T" from the fourth
  // column in place of "att", and the article's first line is dropped as that headword.
  d.index += "att\t" + b64(d.at[a].first) + "\t" + b64(d.at[a].second) + "\tAT&T\n";
  const Read r = readDictd(d);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(lines(r.text), std::vector<std::string>({"1 AT&T=a company"}));
}

// An index long enough to be read in many parts: alternates and repeats of
// articles far apart, a database entry's article named again later, blank
// lines and CR LF ends.
Dictd manyLines() {
  Dictd d;
  // The info is article 0, so the article of word i has the number 1 + i in the loops below.
  const size_t info = d.article("00-database-info\nMany lines\n");
  d.line("00-database-info", info);
  for (size_t i = 0; i < 24000; ++i)
    d.article("word" + std::to_string(i) + "\ntext " + std::to_string(i) + "\n");
  for (size_t i = 0; i < 24000; ++i) {
    const size_t a = 1 + i;
    d.line("word" + std::to_string(i), a);
    // Multiplying by 7919 scatters the targets: alias7 goes to 7 * 7919 % 24000 = 7433, the
    // article of word7433. Its alias line thus comes long before the word's own line, possibly in
    // another part of the index.
    if (i % 7 == 0) d.line("alias" + std::to_string(i), 1 + (i * 7919) % 24000);
    // An alias line can stand between a line and its repeat, as for i = 77, so a repeat is not
    // always next to the line it repeats.
    if (i % 11 == 0) d.line("word" + std::to_string(i), a);  // repeated
    if (i % 13 == 0) d.index += "\r\n";
    if (i == 4000) d.line("later name of the info", info);
  }
  return d;
}

TEST(DictdReader, ManyThreadsReadAsOne) {
  Dictd d = manyLines();
  // The index must be longer than 4 << 15 = 131072 bytes, or the comparison below might pass
  // without the index having been divided.
  ASSERT_GT(d.index.size(), size_t{4} << 15);  // several parts of the index
  for (const Synonyms synonyms : {Synonyms::Copy, Synonyms::Refer}) {
    DictionaryText one, many;
    std::string fault;
    // The last argument is the number of threads: 1 here gives the result that the reading with 8
    // is measured against.
    ASSERT_TRUE(qv::readDictd(d.index, d.data, "t.index", "t.dict", synonyms, one, &fault, 1));
    ASSERT_TRUE(qv::readDictd(d.index, d.data, "t.index", "t.dict", synonyms, many, &fault, 8));
    EXPECT_EQ(lines(many), lines(one));
    EXPECT_EQ(many.alternates, one.alternates);
    EXPECT_EQ(many.repeatedLines, one.repeatedLines);
    EXPECT_EQ(many.databaseEntries, one.databaseEntries);
    EXPECT_EQ(many.itemsRead, one.itemsRead);
    // Fixed counts as well, since two readings could agree and both be wrong. The info is named
    // twice, and the multiples of 11 below 24000, from 0 to 23991, number 2182.
    EXPECT_EQ(one.databaseEntries, 2u);
    EXPECT_EQ(one.repeatedLines, 2182u);
  }
}

TEST(DictdReader, OfSeveralMalformedLinesTheFirstIsTheFault) {
  const Dictd good = manyLines();
  // Malformed lines in a late part and in an early one: the early one is
  // named, and the entries are those before it, in their order.
  std::vector<std::string> indexLines;
  // Cuts the index into lines that keep their line feed, so joining them gives the same bytes.
  // This relies on the last line ending in a line feed: otherwise end would be npos, start would
  // wrap to 0 and the loop would not end.
  for (size_t start = 0; start < good.index.size();) {
    const size_t end = good.index.find('\n', start);
    indexLines.push_back(good.index.substr(start, end - start + 1));
    start = end + 1;
  }
  const size_t early = indexLines.size() / 3;
  const size_t late = indexLines.size() * 5 / 6;
  // The two lines are wrong in different ways, too few columns here and a bad number in the early
  // one, so the message itself shows which of them was reported.
  indexLines[late] = "late\tA\n";
  indexLines[early] = "early\tA\t*\n";
  std::string index;
  for (const std::string& l : indexLines) index += l;
  DictionaryText one, many;
  std::string faultOne, faultMany;
  EXPECT_FALSE(
      qv::readDictd(index, good.data, "t.index", "t.dict", Synonyms::Copy, one, &faultOne, 1));
  EXPECT_FALSE(
      qv::readDictd(index, good.data, "t.index", "t.dict", Synonyms::Copy, many, &faultMany, 8));
  // early counts from 0 and the lines in a fault from 1, hence the + 1.
  EXPECT_EQ(faultMany, "t.index line " + std::to_string(early + 1) +
                           ": the offset or the length is not a base-64 number\n");
  EXPECT_EQ(faultMany, faultOne);
  std::vector<std::string> before;
  for (const auto& e : many.entries)
    before.push_back(std::to_string(e.number) + " " + std::string(e.headword));
  std::vector<std::string> beforeOne;
  for (const auto& e : one.entries)
    beforeOne.push_back(std::to_string(e.number) + " " + std::string(e.headword));
  EXPECT_EQ(before, beforeOne);
  ASSERT_FALSE(before.empty());
  // The malformed line has number early + 1, so no entry may have a number above early, even if
  // another thread has already read later parts.
  EXPECT_LE(many.entries.back().number, early);
  // The malformed line itself is counted as read, and so are the blank lines before it.
  EXPECT_EQ(many.itemsRead, early + 1);
}

// StarDict files made field by field.
std::string be32(uint32_t v) {
  // Highest byte first, the byte order of the numbers in the .idx and .syn files.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Builds the parts of a StarDict dictionary in memory. The sizes and counts in ifo() are taken at
// the time of the call, so it has to be called after the last entry() and synonym().
struct Stardict {
  std::string sequence;  // sametypesequence, or empty
  std::string dict, idx, syn;
  uint32_t count = 0;
  uint32_t synCount = 0;
  void entry(const std::string& word, const std::string& data) {
    // An index record is the word, a zero byte, the offset and the size. The offset is the size of
    // dict before the data is added, so the order of these statements matters.
    idx += word + '\0' + be32(static_cast<uint32_t>(dict.size())) +
           be32(static_cast<uint32_t>(data.size()));
    dict += data;
    ++count;
  }
  void synonym(const std::string& word, uint32_t target) {
    // target is the place of the entry in the index counted from 0, while the entries read are
    // numbered from 1.
    syn += word + '\0' + be32(target);
    ++synCount;
  }
  std::string ifo() const {
    std::string s = "StarDict's dict ifo file\nversion=2.4.2\nbookname=Tiny\nwordcount=" +
                    std::to_string(count) + "\nidxfilesize=" + std::to_string(idx.size()) +
                    "\ndescription=Made<br>by hand &amp; tested\n";
    // Without this line each field has to start with its own type letter, which is the other
    // layout the reader must handle.
    if (!sequence.empty()) s += "sametypesequence=" + sequence + "\n";
    if (synCount > 0) s += "synwordcount=" + std::to_string(synCount) + "\n";
    return s;
  }
};

Read readStardict(const Stardict& s, Synonyms synonyms = Synonyms::Copy) {
  Read r;
  qv::StardictInfo info;
  // The info has to be read first, as it tells how to read the other files. If it fails, ok stays
  // false and the fault is the one from the .ifo.
  if (!qv::readStardictInfo(s.ifo(), "t.ifo", info, &r.fault)) return r;
  const qv::StardictNames names{"t.ifo", "t.idx", "t.dict", "t.syn"};
  r.ok = qv::readStardict(info, s.idx, s.dict, s.syn, names, synonyms, r.text, &r.fault);
  return r;
}

TEST(StardictReader, TypesOfASameTypeSequence) {
  Stardict s;
  s.sequence = "tm";
  // The length is given because the text holds a zero byte: 3 + 1 + 14 = 18. The t field ends at
  // that zero; the m field is the last and runs to the end of the entry without one.
  s.entry("cat", std::string("kat\0a small feline", 18));
  // An empty t field: only its zero byte is there, and it must not leave an empty line before the
  // meaning.
  s.entry("dog", std::string("\0a canine", 9));
  const Read r = readStardict(s);
  ASSERT_TRUE(r.ok) << r.fault;
  EXPECT_EQ(lines(r.text),
            std::vector<std::string>({"1 cat=kat\na small feline", "2 dog=a canine"}));
  EXPECT_TRUE(r.text.utf8);
  EXPECT_EQ(r.text.title, "Tiny");
  EXPECT_EQ(r.text.description, "Made\nby hand & tested");
}

TEST(StardictReader, FieldsWithTheirOwnTypesHtmlAndBinarySkipped) {
  Stardict s;
  // The upper-case type W is followed by a 32-bit length and that many bytes, so the reader can
  // step over it. The h field is text and ends at its zero byte.
  s.entry("cat",
          std::string("h<b>cat</b><br>a <i>small</i>&nbsp;feline\0", 42) + "W" + be32(3) + "abc");
  // Nothing readable is left once W is skipped, so this gives no entry. It still uses number 2 and
  // counts in emptyEntries.
  s.entry("sound", "W" + be32(2) + "xy");
  s.entry("dog", std::string("xa canine\0", 10));
  const Read r = readStardict(s);
  ASSERT_TRUE(r.ok) << r.fault;
  EXPECT_EQ(lines(r.text),
            std::vector<std::string>({"1 cat=cat\na small feline", "3 dog=a canine"}));
  EXPECT_EQ(r.text.skippedTypes.at('W'), 2u);
  EXPECT_EQ(r.text.emptyEntries, 1u);
}

TEST(StardictReader, SynonymsAreEntriesNumberedAfterTheIndex) {
  Stardict s;
  s.sequence = "m";
  s.entry("colour", "a hue");
  s.entry("dog", "a canine");
  // Target 0 is colour, the first index entry. With two index entries the synonyms get the numbers
  // 3 and 4.
  s.synonym("color", 0);
  s.synonym("hound", 1);
  const Read copy = readStardict(s);
  ASSERT_TRUE(copy.ok) << copy.fault;
  EXPECT_EQ(lines(copy.text), std::vector<std::string>({"1 colour=a hue", "2 dog=a canine",
                                                        "3 color=a hue", "4 hound=a canine"}));
  EXPECT_EQ(copy.text.itemsRead, 4u);
  const Read refer = readStardict(s, Synonyms::Refer);
  ASSERT_TRUE(refer.ok);
  EXPECT_EQ(lines(refer.text)[2], "3 color=see colour");
}

TEST(StardictReader, MalformedFilesAreFaultsNamingFileAndEntry) {
  Stardict good;
  good.sequence = "m";
  good.entry("cat", "feline");
  good.entry("dog", "canine");
  struct Case {
    const char* name;
    std::string ifo;
    std::string idx;
    std::string syn;
    std::string fault;
  };
  // Each record is 4 + 4 + 4 = 12 bytes, 24 together. Without the last 2 bytes the second record
  // ends inside its size field.
  const std::string cutIdx = good.idx.substr(0, good.idx.size() - 2);
  std::string cutIfo = good.ifo();
  // The .ifo has to give the shortened size, 22, or the size check would report its fault before
  // the cut entry is reached.
  cutIfo.replace(cutIfo.find("idxfilesize=24"), 14, "idxfilesize=22");
  std::string farIdx = good.idx;
  // The lowest byte of dog's size goes from 6 to 100, so the entry would run from 6 to 106 in a
  // dict of 12 bytes.
  farIdx[farIdx.size() - 1] = 100;
  const std::string ifo = good.ifo();
  const std::vector<Case> cases = {
      {"magic", "StarDict dict\n", good.idx, "",
       "t.ifo is not a StarDict .ifo file: its first line is not \"StarDict's dict ifo file\"\n"},
      {"no count", "StarDict's dict ifo file\nversion=2.4.2\nidxfilesize=9\n", good.idx, "",
       "t.ifo has no wordcount= line\n"},
      {"number", "StarDict's dict ifo file\nversion=2.4.2\nwordcount=x\n", good.idx, "",
       "t.ifo line 3: the value of wordcount= is not a number\n"},
      {"no equals", "StarDict's dict ifo file\nversion=2.4.2\njunk\n", good.idx, "",
       "t.ifo line 3 is not a key=value line\n"},
      {"version", "StarDict's dict ifo file\nversion=1.0\n", good.idx, "",
       "t.ifo line 2: version 1.0 is not one this compiler reads (2.4.2, 3.0.0)\n"},
      {"size", ifo, good.idx + "x", "",
       "t.idx is 25 bytes, not the 24 its .ifo's idxfilesize= says\n"},
      {"cut", cutIfo, cutIdx, "", "t.idx entry 2 is cut short: the file ends inside it\n"},
      {"far", ifo, farIdx, "", "t.idx entry 2 points past the end of t.dict (12 bytes)\n"},
      {"syn", ifo, good.idx, std::string("x\0", 2) + be32(2),
       "t.syn entry 1 names entry 2 of t.idx, which has 2\n"},
  };
  for (const Case& c : cases) {
    qv::StardictInfo info;
    std::string fault;
    DictionaryText t;
    const qv::StardictNames names{"t.ifo", "t.idx", "t.dict", "t.syn"};
    // A fault in the .ifo ends the chain here, so the cases with a bad .ifo never reach the second
    // reader and their other files do not matter.
    const bool ok =
        qv::readStardictInfo(c.ifo, "t.ifo", info, &fault) &&
        qv::readStardict(info, c.idx, good.dict, c.syn, names, Synonyms::Copy, t, &fault);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
  }
}

TEST(StardictReader, WordCountMustMatch) {
  Stardict s;
  s.sequence = "m";
  s.entry("cat", "feline");
  std::string ifo = s.ifo();
  // The .idx and its idxfilesize stay right, so the count is the one thing that does not fit.
  ifo.replace(ifo.find("wordcount=1"), 11, "wordcount=2");
  qv::StardictInfo info;
  std::string fault;
  ASSERT_TRUE(qv::readStardictInfo(ifo, "t.ifo", info, &fault));
  DictionaryText t;
  EXPECT_FALSE(qv::readStardict(info, s.idx, s.dict, "", {"t.ifo", "t.idx", "t.dict", ""},
                                Synonyms::Copy, t, &fault));
  EXPECT_EQ(fault, "t.idx holds 1 entries, not the 2 its .ifo's wordcount= says\n");
}

TEST(StardictReader, SixtyFourBitOffsets) {
  const std::string dict = "felinecanine";
  // Each offset is two 32-bit words, the high one first, and the size stays one word: dog has
  // offset 0 and 6, then size 6. A record is therefore 4 + 8 + 4 = 16 bytes.
  std::string idx = std::string("cat\0", 4) + be32(0) + be32(0) + be32(6) +
                    std::string("dog\0", 4) + be32(0) + be32(6) + be32(6);
  const std::string ifo = "StarDict's dict ifo file\nversion=3.0.0\nwordcount=2\nidxfilesize=" +
                          std::to_string(idx.size()) + "\nidxoffsetbits=64\nsametypesequence=m\n";
  qv::StardictInfo info;
  std::string fault;
  ASSERT_TRUE(qv::readStardictInfo(ifo, "t.ifo", info, &fault)) << fault;
  DictionaryText t;
  ASSERT_TRUE(qv::readStardict(info, idx, dict, "", {"t.ifo", "t.idx", "t.dict", ""},
                               Synonyms::Copy, t, &fault))
      << fault;
  EXPECT_EQ(lines(t), std::vector<std::string>({"1 cat=feline", "2 dog=canine"}));
}

TEST(MarkupText, HtmlAsPlainText) {
  // Paragraphs are set apart by a blank line and list items by a line end. What a script element
  // holds is dropped with its tags, while a lone < or & and an unknown entity stay as they are.
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"a<br>b<br/>c", "a\nb\nc"},
      {"<p>one</p><p>two</p>", "one\n\ntwo"},
      {"<ul><li>first</li><li>second</li></ul>", "first\nsecond"},
      {"x &lt;y&gt; &amp; &quot;z&quot; &#233;&#x41;",
       "x <y> & \"z\" \xC3\xA9"
       "A"},
      {"spread\n   over\tlines", "spread over lines"},
      {"<font color=\"red\">red</font> <script>no()</script>text", "red text"},
      {"a < b and &unknown; &", "a < b and &unknown; &"},
      {"<!-- note -->kept", "kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::htmlToText(c.html), c.text) << c.html;
}

TEST(MarkupText, XdxfKeepsLineEndsAndDropsTheHeadword) {
  // The k element goes together with the line end after it, but the space before dtrn stays:
  // unlike in HTML, white space counts here.
  EXPECT_EQ(qv::xdxfToText("<k>cat</k>\n<tr>kat</tr>\n <dtrn>a small feline</dtrn>"),
            "kat\n a small feline");
  EXPECT_EQ(qv::xdxfToText("<abr>n.</abr> feline<br/>see <kref>dog</kref>"), "n. feline\nsee dog");
}

std::string gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // One deflate call has to finish the member, so the buffer must hold it all; the 64 bytes more
  // are for header, trailer and short data that does not shrink.
  std::string out(data.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // avail_out is what was left unused, so the difference is the length of the member.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

TEST(Gunzip, MembersOneAfterTheOther) {
  const std::string packed = gzip("hello ") + gzip("world");
  ASSERT_TRUE(qv::isGzip(packed));
  std::string out;
  EXPECT_EQ(qv::gunzip(packed, out, 1000, nullptr), qv::Unpack::Done);
  EXPECT_EQ(out, "hello world");
}

TEST(Gunzip, CutShortOrTooLarge) {
  const std::string packed = gzip(std::string(5000, 'a'));
  std::string out;
  std::string why;
  // The last 8 bytes of a member are its CRC and its length, so cutting 5 leaves the deflated data
  // whole and only the trailer short. That too must count as damage.
  EXPECT_EQ(qv::gunzip(packed.substr(0, packed.size() - 5), out, 10000, &why), qv::Unpack::Damaged);
  EXPECT_FALSE(why.empty());
  // The limit is one byte less than the 5000 the member holds.
  EXPECT_EQ(qv::gunzip(packed, out, 4999, nullptr), qv::Unpack::TooLarge);
}

}  // namespace

namespace {

// A dictzip member made here as dictzip makes one: chunks of `length`
// bytes, each deflated and flushed so that it inflates alone, their sizes in
// the header's table, then the closing block.
std::string dictzipped(const std::string& data, size_t length) {
  z_stream z{};
  // Negative window bits give bare deflate data, since the header with its table and the trailer
  // are written by hand below.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string body;
  std::vector<uint16_t> sizes;
  for (size_t at = 0; at < data.size(); at += length) {
    const size_t n = std::min(length, data.size() - at);
    std::string out(n + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A full flush ends on a byte boundary and forgets the earlier text, so the next chunk has no
    // references back into this one. The stream itself goes on, which keeps the whole body
    // readable in one go too.
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    // The table has 16-bit fields, so a packed chunk, like length itself, must stay below 65536.
    sizes.push_back(static_cast<uint16_t>(out.size()));
    body += out;
  }
  // As dictzip does: the closing block after the last chunk, not in the table.
  std::string end(64, '\0');
  z.avail_in = 0;
  z.next_out = reinterpret_cast<Bytef*>(end.data());
  z.avail_out = static_cast<uInt>(end.size());
  deflate(&z, Z_FINISH);
  end.resize(end.size() - z.avail_out);
  body += end;
  deflateEnd(&z);
  auto le16 = [](size_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  // The length after "RA" covers three 16-bit fields and the table. With 50000 bytes in chunks of
  // 5000 there are 10 sizes, so it is 6 + 2 * 10 = 26.
  std::string extra =
      "RA" + le16(6 + 2 * sizes.size()) + le16(1) + le16(length) + le16(sizes.size());
  for (const uint16_t s : sizes) extra += le16(s);
  std::string member =
      std::string("\x1f\x8b\x08\x04\0\0\0\0\x02\x03", 10) + le16(extra.size()) + extra + body;
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  // The trailer: the CRC and the length of the unpacked data, each with its lowest byte first.
  for (const uint32_t v : {crc, static_cast<uint32_t>(data.size())})
    for (int k = 0; k < 4; ++k) member += static_cast<char>(v >> (8 * k));
  return member;
}

std::string someText(size_t n) {
  std::string s;
  // The numbers jump about (0, 7919, 5831 and so on) but are the same in each run, so the text is
  // varied and a failure can be repeated.
  for (size_t i = 0; s.size() < n; ++i) s += "entry " + std::to_string(i * 7919 % 10007) + "\n";
  s.resize(n);
  return s;
}

TEST(GunzipChunks, ChunksSideBySideGiveTheWholeText) {
  const std::string text = someText(200000);
  const std::string packed = dictzipped(text, 5000);
  for (const unsigned threads : {1u, 4u}) {
    std::string out;
    bool sideBySide = false;
    EXPECT_EQ(qv::gunzipChunks(packed, out, 1 << 20, nullptr, threads, &sideBySide),
              qv::Unpack::Done);
    EXPECT_EQ(out, text) << threads;
    // 200000 bytes make 40 chunks, enough to share out; with one thread the function must report
    // that it did not do so.
    EXPECT_EQ(sideBySide, threads > 1);
  }
  std::string out;
  // The limit holds for the whole text and not for a chunk: each chunk's 5000 bytes would fit.
  EXPECT_EQ(qv::gunzipChunks(packed, out, 100000, nullptr, 4), qv::Unpack::TooLarge);
}

TEST(GunzipChunks, ATableThatDoesNotAddUpIsInflatedWhole) {
  const std::string text = someText(50000);
  std::string packed = dictzipped(text, 5000);
  // Byte 22 is reached after the 10 header bytes, 2 for the extra length, 2 for "RA" and four
  // 16-bit fields. It is the low byte of the first size; the packed data itself is unchanged.
  packed[22] = static_cast<char>(packed[22] + 1);  // the first chunk's size
  std::string out;
  // Starts as true, so the check below fails unless the function sets it to false.
  bool sideBySide = true;
  EXPECT_EQ(qv::gunzipChunks(packed, out, 1 << 20, nullptr, 4, &sideBySide), qv::Unpack::Done);
  EXPECT_EQ(out, text);
  EXPECT_FALSE(sideBySide);
}

TEST(GunzipChunks, DamagedDataIsDamagedStill) {
  std::string packed = dictzipped(someText(50000), 5000);
  // The trailer's 8 bytes and the short closing block come after this place.
  packed[packed.size() - 12] ^= 0x55;  // inside the last chunk
  std::string out;
  std::string why;
  EXPECT_EQ(qv::gunzipChunks(packed, out, 1 << 20, &why, 4), qv::Unpack::Damaged);
  packed = dictzipped(someText(50000), 5000);
  // The CRC takes the bytes 8 to 5 from the end, so this is its last one. The data inflates
  // without trouble and only the comparison can show the damage.
  packed[packed.size() - 5] ^= 1;  // the CRC
  EXPECT_EQ(qv::gunzipChunks(packed, out, 1 << 20, &why, 4), qv::Unpack::Damaged);
}

}  // namespace
