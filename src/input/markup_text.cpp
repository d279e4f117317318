/*
 * Turns HTML or XDXF markup into plain text in one pass from left to right. markupToText() reads a
 * tag, an entity or a single byte at a time and hands the result to a TextOut, which holds spaces
 * and line breaks back until a visible character follows. The html flag chooses both the tags that
 * break lines and whether white space is folded. Input that ends inside a tag or comment is not an
 * error: the rest is taken as part of it.
 */
#include "input/markup_text.h"

#include <cstdint>
#include <cstring>

#include "base/utf8_append.h"

namespace qv {

namespace {

struct NamedEntity {
  const char* name;
  uint32_t code;
};

// The entities dictionaries use; a name not listed stays as it is written.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},     {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},
    {"nbsp", ' '},    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"laquo", 0xAB},
    {"raquo", 0xBB},  {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"copy", 0xA9},   {"reg", 0xAE},     {"deg", 0xB0},     {"middot", 0xB7},   {"bull", 0x2022},
    {"sect", 0xA7},   {"para", 0xB6},    {"times", 0xD7},   {"divide", 0xF7},   {"auml", 0xE4},
    {"ouml", 0xF6},   {"uuml", 0xFC},    {"Auml", 0xC4},    {"Ouml", 0xD6},     {"Uuml", 0xDC},
    {"szlig", 0xDF},  {"eacute", 0xE9},  {"egrave", 0xE8},  {"ecirc", 0xEA},    {"aacute", 0xE1},
    {"agrave", 0xE0}, {"acirc", 0xE2},   {"ccedil", 0xE7},  {"iacute", 0xED},   {"oacute", 0xF3},
    {"uacute", 0xFA}, {"ntilde", 0xF1},  {"Eacute", 0xC9},  {"iexcl", 0xA1},    {"iquest", 0xBF},
};

// Digits count, so that "h1" to "h6" are read as whole names.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The lower-case name of the tag that starts at text[i] ('<'), a '/' before
// it for a closing tag; *end is just past its '>' (the text's end when the
// tag is never closed).
std::string tagAt(std::string_view text, size_t i, size_t* end) {
  // The name stops at the first byte that is no letter or digit, so "<BR/>" gives "br". It is
  // empty for "<!--" or "< b", and "/" alone for "</>"; the caller tells these from tags.
  size_t j = i + 1;
  std::string name;
  if (j < text.size() && text[j] == '/') {
    name += '/';
    ++j;
  }
  while (j < text.size() && isNameChar(text[j])) {
    char c = text[j++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name += c;
  }
  const size_t close = text.find('>', j);
  *end = close == std::string_view::npos ? text.size() : close + 1;
  return name;
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Builds the text: spaces folded where asked, line breaks never doubled
// beyond a blank line, none at the start or end.
class TextOut {
 public:
  explicit TextOut(bool foldSpace) : foldSpace_(foldSpace) {}
  void character(char c) {
    // A CR is dropped in both modes, so CR LF acts as one LF.
    if (c == '\r') return;
    if (!foldSpace_) {
      if (c == '\n') {
        lineBreak();
        return;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      pendingSpace_ = true;
      return;
    }
    flush();
    out_ += c;
  }
  // A space that is never folded (a no-break space).
  void keptSpace() {
    // Writes what is pending first, then a real space, so this one is kept next to other spaces
    // and at the start or end of the text too.
    flush();
    out_ += ' ';
  }
  void text(const std::string& s) {
    for (const char c : s) character(c);
  }
  void lineBreak() {
    pendingSpace_ = false;
    // Breaks add up, where newLine() and paragraph() only raise the count to 1 or 2. So two "br"
    // tags make a blank line, but "</p><p>" makes one blank line and not two.
    ++pendingBreaks_;
  }
  // Ends the line unless it has just ended.
  void newLine() {
    pendingSpace_ = false;
    if (pendingBreaks_ < 1) pendingBreaks_ = 1;
  }
  void paragraph() {
    pendingSpace_ = false;
    if (pendingBreaks_ < 2) pendingBreaks_ = 2;
  }
  std::string take() { return std::move(out_); }

 private:
  // The one place that writes held-back white space. Nothing is written while out_ is empty, which
  // drops it at the start; what is still pending at take() is lost, which drops it at the end.
  // Breaks win over a space, and more than two become two.
  void flush() {
    if (!out_.empty()) {
      if (pendingBreaks_ > 0) {
        out_.append(pendingBreaks_ > 2 ? 2 : pendingBreaks_, '\n');
      } else if (pendingSpace_) {
        out_ += ' ';
      }
    }
    pendingBreaks_ = 0;
    pendingSpace_ = false;
  }

  std::string out_;
  bool foldSpace_;
  bool pendingSpace_ = false;
  size_t pendingBreaks_ = 0;
};

std::string markupToText(std::string_view s, bool html) {
  TextOut out(html);
  size_t i = 0;
  // True until a tag other than a dropped element, or a character other than white space, is met;
  // only up to then is an XDXF "k" element taken for the repeated headword.
  bool atStart = true;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '<') {
      size_t end = 0;
      const std::string name = tagAt(s, i, &end);
      if (name.empty() || name == "/") {
        // Not a tag ("a < b"), or a comment or declaration.
        if (s.compare(i, 4, "<!--") == 0) {
          // A comment ends at "-->" and not at the first '>', as it may hold tags of its own.
          const size_t close = s.find("-->", i + 4);
          i = close == std::string_view::npos ? s.size() : close + 3;
        } else if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
          i = end;
        } else {
          // Only the '<' is used up, so the text after it is read as usual and "a < b" comes out
          // whole.
          out.character(c);
          ++i;
        }
        continue;
      }
      i = end;
      if (oneOf(name, {"script", "style"}) || (!html && name == "k" && atStart)) {
        // Their content is no text of the article.
        const std::string close = "</" + name;
        size_t at = i;
        // Looks at each "</" until the whole tag name matches, in any letter case: "</b>" inside
        // the element does not end it. Without a closing tag the rest of the text is dropped.
        for (;; ++at) {
          at = s.find("</", at);
          if (at == std::string_view::npos) break;
          size_t closeEnd = 0;
          if (tagAt(s, at, &closeEnd) == close.substr(1)) {
            i = closeEnd;
            break;
          }
        }
        if (at == std::string_view::npos) i = s.size();
        // The line end after the headword goes with it.
        if (!html && i < s.size() && s[i] == '\n') ++i;
        continue;
      }
      // A tag that matches none of the names below leaves no trace, but the text between it and
      // its closing tag stays.
      atStart = false;
      if (name == "br") {
        out.lineBreak();
      } else if (html &&
                 oneOf(name, {"p",   "/p",  "div",        "/div",        "h1",    "/h1",    "h2",
                              "/h2", "h3",  "/h3",        "h4",          "/h4",   "h5",     "/h5",
                              "h6",  "/h6", "blockquote", "/blockquote", "table", "/table", "ul",
                              "/ul", "ol",  "/ol",        "dl",          "/dl"})) {
        out.paragraph();
      } else if (html && oneOf(name, {"li", "/li", "tr", "/tr", "dt", "dd", "hr"})) {
        out.newLine();
      } else if (!html && oneOf(name, {"def", "/def", "blockquote", "/blockquote"})) {
        out.newLine();
      } else if (html && oneOf(name, {"td", "th"})) {
        // A folded space, so "<tr><td>a</td><td>b</td></tr>" gives "a b"; the first cell's space
        // gives way to the row's line break.
        out.character(' ');
      }
      continue;
    }
    atStart = atStart && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
    if (c == '&') {
      std::string decoded;
      const size_t n = decodeEntity(s, i, decoded);
      if (n > 0) {
        // "nbsp" is listed as a plain space and must not be folded. Other characters go through
        // character(), so in HTML "&#10;" is folded like a line end in the source.
        if (decoded == " ")
          out.keptSpace();
        else
          out.text(decoded);
        // Steps over the whole entity, so its character is never read as markup: "&lt;b&gt;" gives
        // the text "<b>", and "&amp;lt;" gives "&lt;".
        i += n;
        continue;
      }
    }
    out.character(c);
    ++i;
  }
  return out.take();
}

}  // namespace

size_t decodeEntity(std::string_view text, size_t i, std::string& out) {
  const size_t semi = text.find(';', i + 1);
  // At most nine bytes may stand between '&' and ';', enough for "#x10FFFF", so a stray '&' does
  // not pair with a distant semicolon. An empty body is refused here, which makes body[0] valid
  // below. On every return of 0, out is unchanged.
  if (semi == std::string_view::npos || semi - i > 10 || semi == i + 1) return 0;
  const std::string_view body = text.substr(i + 1, semi - i - 1);
  if (body[0] == '#') {
    uint32_t code = 0;
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const size_t from = hex ? 2 : 1;
    if (from >= body.size()) return 0;
    for (size_t k = from; k < body.size(); ++k) {
      const char d = body[k];
      uint32_t digit;
      if (d >= '0' && d <= '9')
        digit = static_cast<uint32_t>(d - '0');
      else if (hex && d >= 'a' && d <= 'f')
        digit = static_cast<uint32_t>(d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F')
        digit = static_cast<uint32_t>(d - 'A' + 10);
      else
        return 0;
      code = code * (hex ? 16 : 10) + digit;
      // Checked after each digit, so code cannot overflow however many digits follow. "&#x41;"
      // goes 4, then 4 * 16 + 1 = 65, which is 'A'.
      if (code > 0x10FFFF) return 0;
    }
    // No zero, no surrogate: neither is a character of the text.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    appendUtf8(code, out);
    return semi - i + 1;
  }
  for (const NamedEntity& e : kEntities) {
    // Letter case counts: "auml" and "Auml" are different characters, and "AMP" is not found.
    if (body == e.name) {
      appendUtf8(e.code, out);
      return semi - i + 1;
    }
  }
  return 0;
}

std::string htmlToText(std::string_view html) { return markupToText(html, true); }

// Here "p" and "li" tags are dropped without a line break, since the text's own line ends make the
// lines.
std::string xdxfToText(std::string_view xdxf) { return markupToText(xdxf, false); }

}  // namespace qv
