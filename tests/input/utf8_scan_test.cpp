// The encoding check of a list taken as it stands: however the list is cut
// into chunks, the lines it names are those of one plain byte-by-byte pass.
#include "input/utf8_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"

namespace {

// Line numbers count from 1 and rise without repeats within each list; one line may stand in both,
// as when it holds a whole character and a stray byte. Equality compares both lists in order, and
// the != of the random test is derived from it.
struct Lines {
  std::vector<uint32_t> invalid;
  std::vector<uint32_t> beyondAscii;
  bool operator==(const Lines&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Lines;
// without it a failed comparison would not print as readable line numbers.
void PrintTo(const Lines& l, std::ostream* os) {
  *os << "invalid:";
  for (uint32_t n : l.invalid) *os << ' ' << n;
  *os << " beyond ASCII:";
  for (uint32_t n : l.beyondAscii) *os << ' ' << n;
}

// Looking at the last entry alone is enough to drop duplicates, because the caller's line number
// never goes down.
void noteLine(std::vector<uint32_t>& lines, uint32_t line) {
  if (lines.empty() || lines.back() != line) lines.push_back(line);
}

// The whole list at once, one byte or sequence at a time.
Lines reference(std::string_view text) {
  Lines l;
  uint32_t line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A CR counts at once and an LF only when no CR stands before it, so CRLF is one line end:
    // "\n\r\r\n" takes the line from 1 to 4.
    if (c == '\r' || (c == '\n' && (i == 0 || text[i - 1] != '\r'))) ++line;
    const size_t length = qv::utf8SequenceLength(text, i);
    if (length > 1) noteLine(l.beyondAscii, line);
    if (length == 0) noteLine(l.invalid, line);
    i += length == 0 ? 1 : length;
  }
  return l;
}

// The list fed in pieces ending at the given offsets, then the rest.
Lines scanned(std::string_view text, const std::vector<size_t>& cuts, bool emptyLast = false) {
  qv::Utf8Scan scan;
  size_t from = 0;
  for (size_t cut : cuts) {
    // The cuts must not descend or pass the end of the text, or the unsigned length would wrap. A
    // repeated cut feeds an empty piece.
    scan.feed(text.data() + from, cut - from, false);
    from = cut;
  }
  // Here the end is announced by a feed of no bytes, so a sequence still open from earlier pieces,
  // as in "x\xE2\x82", must be reported without new input.
  if (emptyLast) {
    scan.feed(text.data() + from, text.size() - from, false);
    scan.feed(text.data() + text.size(), 0, true);
  } else {
    scan.feed(text.data() + from, text.size() - from, true);
  }
  return {scan.invalidLines(), scan.beyondAsciiLines()};
}

struct ScanCase {
  const char* text;
  Lines expected;
};

TEST(Utf8Scan, NamesTheLinesOfEveryCaseWhereverTheChunksEnd) {
  const std::string ascii40(40, 'a');
  const std::string longLines = ascii40 + "\r\n" + ascii40 + "\xC3\xA9" + ascii40 + "\r" + ascii40 +
                                "\xFF\n" + ascii40 + "\r\n";
  const ScanCase cases[] = {
      {"", {}},
      {"a\r\nb\rc\nd\xC3\xA9\n\xFF", {{5}, {4}}},
      {"\r\n\r\n\xE2\x82\xAC", {{}, {3}}},
      {"\n\r\r\n\xF0\x9F\x98\x80\n\n\x80", {{6}, {4}}},
      {"x\xE2\x82", {{1}, {}}},                                   // cut short at the end
      {"\xE2\x82\n\xC3", {{1, 2}, {}}},                           // cut short before a line end
      {"\xE0\x80\x80\r\xED\xA0\x80\r\xC0\xAF", {{1, 2, 3}, {}}},  // overlong, surrogate
      {"\xF4\x90\x80\x80\n\xF4\x8F\xBF\xBF", {{1}, {2}}},         // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80\r\xC3\xA9\xA9", {{1, 2}, {2}}},      // a bad lead, a stray byte
      {"\xC3\r\n\xA9\r\xE2\x82\x28", {{1, 2, 3}, {}}},
      {longLines.c_str(), {{3}, {2}}},
  };
  for (const ScanCase& c : cases) {
    // The view ends at the first zero byte, so a case in the table cannot contain one.
    const std::string_view text(c.text);
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    // The reference is held to the handwritten lines first; a mistake in it stops the test before
    // the scanner is compared.
    ASSERT_EQ(reference(text), c.expected);
    EXPECT_EQ(scanned(text, {}), c.expected);
    EXPECT_EQ(scanned(text, {}, true), c.expected);
    std::vector<size_t> bytes;
    // A cut at every inner offset feeds the text one byte at a time.
    for (size_t at = 1; at < text.size(); ++at) bytes.push_back(at);
    EXPECT_EQ(scanned(text, bytes), c.expected);
    for (size_t at = 0; at <= text.size(); ++at) {
      EXPECT_EQ(scanned(text, {at}), c.expected) << "cut at " << at;
      // The middle piece is 0 to 4 bytes long, so one character can be spread over three feeds:
      // F0, then 9F 98, then 80.
      for (size_t second = at; second <= text.size() && second <= at + 4; ++second)
        EXPECT_EQ(scanned(text, {at, second}, true), c.expected)
            << "cut at " << at << ", " << second;
    }
  }
}

// Random lists of ASCII runs, line ends, characters, bytes outside UTF-8 and
// sequences cut short, fed in random chunks.
TEST(Utf8Scan, RandomListsInRandomChunksMatchTheWholeListPass) {
  std::mt19937 rng(20261222);
  // Neighbouring pieces can join into something valid, such as "\xC3" followed by "\x80", so the
  // expected lines come from reference() and not from the pieces chosen.
  const std::vector<std::string> pieces = {"\r",
                                           "\n",
                                           "\r\n",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\x80",
                                           "\xBF",
                                           "\xC0\xAF",
                                           "\xC1",
                                           "\xE0\x80\x80",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xF5",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xF0\x9F",
                                           "\xF0\x9F\x98",
                                           "\xE0\xA0",
                                           "\xED\x9F"};
  // Gives 0 to n - 1; n must be at least 1, since n - 1 would wrap at zero.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  size_t differences = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t parts = pick(60);
    for (size_t p = 0; p < parts; ++p) {
      if (pick(3) == 0)
        text.append(pick(round % 4 == 0 ? 200 : 40), 'a' + static_cast<char>(pick(26)));
      else
        text += pieces[pick(pieces.size())];
    }
    std::vector<size_t> cuts;
    const size_t most = round % 3 == 0 ? 4 : 80;
    // Each step is at least 1 and stops short of the end, which keeps the order scanned() needs.
    // Every third round has chunks of 1 to 4 bytes, the others up to 80.
    for (size_t at = 1 + pick(most); at < text.size(); at += 1 + pick(most)) cuts.push_back(at);
    const Lines expected = reference(text);
    const Lines got = scanned(text, cuts, round % 5 == 0);
    // Every mismatch is counted, but only the first three are printed.
    if (got != expected && ++differences <= 3)
      ADD_FAILURE() << testing::PrintToString(text) << "\nexpected "
                    << testing::PrintToString(expected) << "\ngot " << testing::PrintToString(got);
  }
  EXPECT_EQ(differences, 0u);
}

}  // namespace
