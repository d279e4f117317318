/*
 * Turns a parsed dictionary database into the contents of StarDict and dictd files, built in
 * memory. openDictionaryOf first converts the reader's entries to UTF-8; stardictFiles and
 * dictdFiles each take that result and sort it in the order of their own format. Sorting has to
 * come before the output is built, because an index line stores the length of the article text
 * gathered so far as its offset. Entries that cannot be converted or that a format cannot hold are
 * left out, with a reason added to skipped when the caller passes it.
 */
#include "reader/open_dictionary_export.h"

#include <locale.h>  // newlocale
#include <unicode/uchar.h>
#include <wctype.h>  // towlower_l, iswspace_l

#include <algorithm>

#include "base/byte_order.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "base/utf8_append.h"
#include "reader/word_list_export.h"

namespace qv {

namespace {

// StarDict's limit of a headword, its zero byte not counted (the format
// document of 2.4.2: "strlen(word) < 256").
constexpr size_t kStardictWordLimit = 256;
constexpr std::string_view kIfoMagic = "StarDict's dict ifo file\n";
constexpr std::string_view kDictdPrefix = "00-database";
// A digit's value is its position here: A is 0 and / is 63.
constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The stored line break, a space before the LF, as a LF alone.
std::string plainLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops only the blank directly before the LF, so of two blanks there the first stays.
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// CR LF and a lone CR as LF; the zero bytes that end a record dropped.
std::string unixLines(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Steps over the LF of a pair, so CR LF gives one line end and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A headword on one line: every line end and TAB a blank.
std::string oneLine(std::string_view text) {
  std::string out(text);
  // Replaces byte for byte, so the length stays the same and CR LF becomes two blanks.
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

// The title on one line; the programs show a dictionary by it, so one
// without a title gets a name all the same.
std::string titleLine(const OpenDictionary& d) {
  const std::string title = oneLine(d.title);
  // A title of blanks alone counts as missing.
  return title.find_first_not_of(' ') == std::string::npos ? "Dictionary" : title;
}

std::string quoted(std::string_view headword) { return "entry '" + printableUtf8(headword) + "'"; }

void appendBigEndian32(std::string& out, uint32_t v) {
  char b[4];
  putBE32(reinterpret_cast<uint8_t*>(b), v);
  // The length is given because the bytes may be zero: 300 is stored as 00 00 01 2C.
  out.append(b, 4);
}

// Leaves bytes outside A to Z alone, whatever the locale, so UTF-8 sequences pass through
// unchanged.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- UTF-8 code points for the dictd key --------------------------------------

// The code point at s[i] and its length; an ill-formed byte stands for itself
// (the text was converted to UTF-8, so none is expected).
char32_t decodeUtf8(std::string_view s, size_t i, size_t* length) {
  const size_t n = utf8SequenceLength(s, i);
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  *length = n == 0 ? 1 : n;
  switch (n) {
    case 2: return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4:
      return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 |
             (char32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    default: return byte(0);
  }
}

// dictd folds a query with the C library's wide character classes under its
// UTF-8 locale; the same classes here give the same key. ICU's, where the
// system has no UTF-8 locale.
struct Utf8Classes {
  // Null when the system lacks this locale; both methods test for that and then use ICU.
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  bool isSpace(char32_t c) const {
    return locale ? ::iswspace_l(static_cast<wint_t>(c), locale) != 0 : u_isspace(UChar32(c));
  }
  char32_t lower(char32_t c) const {
    return locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale))
                  : static_cast<char32_t>(u_tolower(UChar32(c)));
  }
};

const Utf8Classes& utf8Classes() {
  // Built on the first call and shared by later ones, so the locale is not looked up for every
  // headword.
  static const Utf8Classes classes;
  return classes;
}

// ---- StarDict -------------------------------------------------------------------

std::string ifoValue(std::string_view text) {
  // An .ifo file holds one key=value pair on a line, so a LF within a value would break it.
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "<br>";
    else
      out += c == '\r' || c == '\t' ? ' ' : c;
  }
  return out;
}

// words and idxSize must be the final figures, which is why stardictFiles calls this last.
std::string ifoText(const OpenDictionary& d, size_t words, size_t idxSize) {
  std::string ifo(kIfoMagic);
  ifo += "version=2.4.2\n";
  ifo += "wordcount=" + std::to_string(words) + "\n";
  ifo += "idxfilesize=" + std::to_string(idxSize) + "\n";
  ifo += "bookname=" + ifoValue(titleLine(d)) + "\n";
  // Without this the value would end in "<br>", and a description of nothing but line ends would
  // still get a line.
  std::string description = d.description;
  while (!description.empty() && description.back() == '\n') description.pop_back();
  if (!description.empty()) ifo += "description=" + ifoValue(description) + "\n";
  // Declares the articles as plain text, so the .dict data carries no type letter before each one.
  ifo += "sametypesequence=m\n";
  return ifo;
}

// ---- dictd ------------------------------------------------------------------------

struct DictdLine {
  std::string key;
  std::string headword;  // written when it differs from the key
  std::string article;
};

// Writes key, offset and length separated by TABs, with the headword as a fourth column when it
// differs: "Paris" has the key "paris" and gets the column, "paris" does not. The offset is the
// size of out.dict before this article, so the article is appended last.
void appendArticle(const DictdLine& line, DictdFiles& out) {
  std::string text = line.key + '\t' + dictdBase64(static_cast<uint32_t>(out.dict.size())) + '\t' +
                     dictdBase64(static_cast<uint32_t>(line.article.size()));
  if (!line.headword.empty() && line.headword != line.key) text += '\t' + line.headword;
  out.index += text + '\n';
  out.dict += line.article;
}

// The entries that mark the form and carry the title and the description,
// in the layout dictd's own tools give them (the short name indented on the
// line after its headword).
std::vector<DictdLine> dictdHeaders(const OpenDictionary& d) {
  std::vector<DictdLine> lines;
  // The headword stays empty, so appendArticle writes no fourth column for these lines.
  const auto header = [&](const std::string& name, const std::string& body) {
    lines.push_back({name, "", name + "\n" + body});
  };
  header("00-database-allchars", "");
  header("00-database-utf8", "");
  header("00-database-short", "     " + titleLine(d) + "\n");
  std::string description = d.description;
  while (!description.empty() && description.back() == '\n') description.pop_back();
  if (!description.empty()) header("00-database-info", description + "\n");
  return lines;
}

}  // namespace

// Needs a reader opened in Mode::Full, since the other modes leave no entries to export. Both
// skipped and joined may be null. A title that does not convert is replaced by its printable
// bytes, while an about text that does not convert leaves the description empty.
OpenDictionary openDictionaryOf(const DatabaseReader& reader, const std::string& encoding,
                                std::vector<std::string>* skipped, size_t* joined) {
  OpenDictionary d;
  const auto utf8 = [&](std::string_view text, std::string& out) {
    return convertText(text, encoding.c_str(), kUtf8Encoding, out);
  };
  if (!utf8(reader.container().name, d.title)) d.title = printableBytes(reader.container().name);
  std::string about;
  if (utf8(unixLines(reader.aboutRecord()), about)) d.description = about;

  std::vector<size_t> partCounts;
  std::vector<DbEntry> entries = joinCutParts(reader.entries(), &partCounts);
  if (joined) *joined = 0;
  d.entries.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    DbEntry e;
    e.index = entries[i].index;
    std::vector<EncodingFault> faults;
    // The headword is converted first and a failure there ends the test, so faults.front() belongs
    // to the text that failed.
    if (!convertText(entries[i].headword, encoding.c_str(), kUtf8Encoding, e.headword, &faults) ||
        !convertText(plainLineBreaks(entries[i].definition), encoding.c_str(), kUtf8Encoding,
                     e.definition, &faults)) {
      if (skipped)
        skipped->push_back(quoted(displayText(entries[i].headword, encoding)) +
                           ": its text holds " +
                           (faults.empty() ? std::string("bytes") : faultText(faults.front())) +
                           ", which is no character of " + encoding);
      continue;
    }
    // A joined definition may end in the blank that made a build cut it.
    if (partCounts[i] > 1) {
      // Reached only by converted entries, so skipped ones are not counted as joined.
      if (joined) ++*joined;
      while (!e.definition.empty() && e.definition.back() == ' ') e.definition.pop_back();
    }
    d.entries.push_back(std::move(e));
  }
  return d;
}

// Compares with ASCII case folded and falls back to the plain bytes on a tie, so only identical
// words give 0: "Bar" comes before "bar", and "bar" before "Bark". Bytes are compared unsigned,
// which puts those from 0x80 up after ASCII.
int stardictCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(asciiLower(a[i]));
    const auto y = static_cast<unsigned char>(asciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

StardictFiles stardictFiles(const OpenDictionary& d, std::vector<std::string>* skipped) {
  struct Word {
    std::string word;
    size_t entry;
  };
  std::vector<Word> words;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    std::string word = oneLine(d.entries[i].headword);
    const char* why = word.empty()                        ? "an empty headword"
                      : word.size() >= kStardictWordLimit ? "a headword of 256 bytes or more"
                                                          : nullptr;
    if (why) {
      if (skipped) skipped->push_back(quoted(word) + ": " + why + ", which StarDict cannot hold");
      continue;
    }
    words.push_back({std::move(word), i});
  }
  // Identical words end up side by side, which the grouping below relies on, and the stable sort
  // keeps their definitions in database order.
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return stardictCompare(a.word, b.word) < 0;
  });
  StardictFiles out;
  for (size_t i = 0; i < words.size();) {
    std::string article = d.entries[words[i].entry].definition;
    size_t j = i + 1;
    // Identical headwords share one index entry, their definitions parted by a blank line. Three
    // equal words add 1 to out.words and 2 to out.joined.
    for (; j < words.size() && words[j].word == words[i].word; ++j) {
      article += "\n\n" + d.entries[words[j].entry].definition;
      ++out.joined;
    }
    // An index entry is the word, a zero byte, then offset and size in four bytes each: "cat"
    // takes 12 bytes.
    out.idx += words[i].word;
    out.idx += '\0';
    appendBigEndian32(out.idx, static_cast<uint32_t>(out.dict.size()));
    appendBigEndian32(out.idx, static_cast<uint32_t>(article.size()));
    out.dict += article;
    ++out.words;
    i = j;
  }
  out.ifo = ifoText(d, out.words, out.idx.size());
  return out;
}

// Writes the number itself in base 64, without padding. Digits come out lowest first and are then
// reversed: 64 gives "BA". The loop runs at least once, so 0 gives "A" and not an empty string.
std::string dictdBase64(uint32_t value) {
  std::string digits;
  do {
    digits += kBase64Digits[value & 63];
    value >>= 6;
  } while (value != 0);
  return {digits.rbegin(), digits.rend()};
}

std::string dictdKey(std::string_view headword) {
  const Utf8Classes& classes = utf8Classes();
  std::string key;
  key.reserve(headword.size());
  for (size_t i = 0, n = 0; i < headword.size(); i += n) {
    const char32_t c = decodeUtf8(headword, i, &n);
    // Length 1 alone would match ASCII too, hence the second test. An ill-formed byte is copied as
    // it stands; going through appendUtf8 it would become a two-byte character.
    if (n == 1 && utf8SequenceLength(headword, i) == 0)
      key += headword[i];
    else if (classes.isSpace(c))
      key += ' ';
    else
      appendUtf8(classes.lower(c), key);
  }
  return key;
}

DictdFiles dictdFiles(const OpenDictionary& d, std::vector<std::string>* skipped) {
  std::vector<DictdLine> lines = dictdHeaders(d);
  const size_t headers = lines.size();
  for (const DbEntry& e : d.entries) {
    std::string headword = oneLine(e.headword);
    std::string key = dictdKey(headword);
    // The prefix is tested on the folded key, so "00-Database-x" is refused too.
    const char* why = headword.empty() ? "an empty headword, which dictd cannot look up"
                      : key.compare(0, kDictdPrefix.size(), kDictdPrefix) == 0
                          ? "a headword that dictd takes for one of its own entries"
                          : nullptr;
    if (why) {
      if (skipped) skipped->push_back(quoted(headword) + ": " + why);
      continue;
    }
    // Built before the push below, which moves the headword away.
    std::string article = headword + "\n" + e.definition + "\n";
    lines.push_back({std::move(key), std::move(headword), std::move(article)});
  }
  // Orders by the bytes of the key. "Paris" and "paris" share a key and stay separate lines in
  // database order. The header entries are sorted along with the rest.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const DictdLine& a, const DictdLine& b) { return a.key < b.key; });
  DictdFiles out;
  for (const DictdLine& line : lines) appendArticle(line, out);
  // Leaves out the header entries, which were counted before the dictionary's own were added.
  out.entries = lines.size() - headers;
  return out;
}

}  // namespace qv
