#include "input/dictionary_text.h"

#include <string_view>

namespace qv {

std::string referenceTo(const std::string& headword) { return "see " + headword; }

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool sameFolded(std::string_view a, std::string_view b) {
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

std::string articleText(std::string_view article, std::string_view headword, uint64_t* zeroBytes) {
  std::string text;
  text.reserve(article.size());
  for (size_t i = 0; i < article.size(); ++i) {
    const char c = article[i];
    if (c == '\0') {
      if (zeroBytes) ++*zeroBytes;
    } else if (c == '\r') {
      text += '\n';
      if (i + 1 < article.size() && article[i + 1] == '\n') ++i;
    } else {
      text += c;
    }
  }
  std::string_view t(text);
  // The headword line the dictionary's own tools put at the top.
  const size_t firstEnd = t.find('\n');
  const std::string_view first = t.substr(0, firstEnd);
  if (!blank(first) && sameFolded(trimmed(first), trimmed(headword)))
    t = firstEnd == std::string_view::npos ? std::string_view() : t.substr(firstEnd + 1);
  // Blank lines at the top and at the end.
  for (;;) {
    const size_t end = t.find('\n');
    if (end == std::string_view::npos || !blank(t.substr(0, end))) break;
    t.remove_prefix(end + 1);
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
  return std::string(t);
}

}  // namespace qv
