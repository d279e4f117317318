/*
 * Cleans a dictionary article for the build and tells which of its top lines merely repeat a
 * headword. articleView first copies the article into the caller's buffer if it holds zero bytes
 * or carriage returns, then narrows a view from the top and from the end until a line worth
 * keeping stands at both. sameHeadword makes the comparison, trying cheap byte tests before it
 * calls ICU. The articleText overloads run the same steps and return a string of their own.
 */
#include "input/dictionary_text.h"

#include <unicode/unistr.h>

#include <cstring>
#include <string_view>

#include "base/text_encoding.h"

namespace qv {

std::string referenceTo(std::string_view headword) {
  std::string s(kReferenceLead);
  s += headword;
  return s;
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameAsciiFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool blank(std::string_view line) { return trimmed(line).empty(); }

}  // namespace

bool sameHeadword(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  if (sameAsciiFolded(a, b)) return true;
  // An ASCII letter folds only to itself: two texts that begin with ASCII
  // characters that differ so are not the same (most lines an article's
  // top is compared with).
  if (!a.empty() && !b.empty() && (a[0] & 0x80) == 0 && (b[0] & 0x80) == 0 &&
      asciiLower(a[0]) != asciiLower(b[0]))
    return false;
  // Only bytes beyond ASCII fold otherwise.
  const auto ascii = [](std::string_view s) {
    for (const char c : s)
      if ((c & 0x80) != 0) return false;
    return true;
  };
  // Both must be ASCII for this answer: the Kelvin sign, a character beyond ASCII, folds to k and
  // so can equal an ASCII headword.
  if (ascii(a) && ascii(b)) return false;
  // fromUTF8 puts U+FFFD for malformed bytes, so two different texts could compare equal; such
  // texts match only by the ASCII test above.
  if (firstInvalidUtf8(a) != std::string_view::npos ||
      firstInvalidUtf8(b) != std::string_view::npos)
    return false;
  icu::UnicodeString x =
      icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString y =
      icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  // Full folding may change the length: Straße and STRASSE both become strasse.
  return x.foldCase() == y.foldCase();
}

std::string_view articleView(std::string_view article,
                             const std::vector<std::string_view>& headwords, std::string& made,
                             uint64_t* zeroBytes) {
  std::string& text = made;
  std::string_view t = article;
  // Most articles hold neither: they are taken as they stand.
  if (std::memchr(article.data(), '\0', article.size()) != nullptr ||
      std::memchr(article.data(), '\r', article.size()) != nullptr) {
    text.clear();
    text.reserve(article.size());
    for (size_t i = 0; i < article.size(); ++i) {
      const char c = article[i];
      if (c == '\0') {
        if (zeroBytes) ++*zeroBytes;
      } else if (c == '\r') {
        text += '\n';
        // A CR LF pair gives one LF, and so does a lone CR.
        if (i + 1 < article.size() && article[i + 1] == '\n') ++i;
      } else {
        text += c;
      }
    }
    // The view now points into made, so the result holds only while made is neither changed nor
    // destroyed.
    t = text;
  }
  // Blank lines at the top, and the headword lines among them.
  for (;;) {
    // With the headword cat, the lines "", "Cat", "" and "  a pet" leave only the last, its indent
    // kept.
    const size_t end = t.find('\n');
    const std::string_view first = t.substr(0, end);
    bool drop = blank(first);
    for (size_t k = 0; !drop && k < headwords.size(); ++k) drop = sameHeadword(first, headwords[k]);
    if (!drop) break;
    t = end == std::string_view::npos ? std::string_view() : t.substr(end + 1);
    // An empty view counts as a blank line and would be dropped again without end.
    if (t.empty()) break;
  }
  for (;;) {
    const size_t start = t.rfind('\n');
    const std::string_view last = start == std::string_view::npos ? t : t.substr(start + 1);
    if (!blank(last)) break;
    if (start == std::string_view::npos) {
      t = {};
      break;
    }
    t = t.substr(0, start);
  }
  return t;
}

std::string articleText(std::string_view article, const std::vector<std::string_view>& headwords,
                        uint64_t* zeroBytes) {
  std::string made;
  // The text is copied out before made, which the view may point into, goes away.
  return std::string(articleView(article, headwords, made, zeroBytes));
}

std::string articleText(std::string_view article, std::string_view headword, uint64_t* zeroBytes) {
  std::vector<std::string_view> headwords;
  if (!trimmed(headword).empty()) headwords.push_back(headword);
  return articleText(article, headwords, zeroBytes);
}

}  // namespace qv
