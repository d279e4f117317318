#include "format/word_list_format.h"

#include <cstdio>  // snprintf

namespace qv {

std::string partLabel(size_t part) {
  char label[16];
  std::snprintf(label, sizeof label, part < 10 ? " (%zu)" : "(%zu)", part);
  return label;
}

std::string escapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      out += kLineBreakEscape;
    else
      out += c;
  }
  return out;
}

std::string headerLine(const HeaderLineFields& f) {
  std::string line = kHeaderMarker;
  auto put = [&line](const char* key, const std::string& value) {
    line += '-';
    line += key;
    line += "=[";
    line += value;
    line += ']';
  };
  auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  if (f.version) put("VERSION", *f.version);
  if (f.id) put("ID", *f.id);
  if (f.title) put("TITLE", *f.title);
  if (f.unicode) put("UNICODE", flag(*f.unicode));
  if (f.largeFont) put("LARGEFONT", flag(*f.largeFont));
  if (f.debugMode) put("DEBUG_MODE", flag(*f.debugMode));
  if (f.about) put("ABOUT", escapeHeaderText(*f.about));
  if (f.abbreviation) put("ABBREVIATION", escapeHeaderText(*f.abbreviation));
  line += "\r\n";
  return line;
}

}  // namespace qv
