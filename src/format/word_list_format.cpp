/*
 * Builds the text pieces of a word list file: labels for the parts of a cut definition and the
 * settings header line. The header line escapes its text values through the two escape functions
 * before bracketing them, and the unescape function reverses that on a single value. Nothing here
 * keeps state between calls.
 */
#include "format/word_list_format.h"

#include <cstdio>  // snprintf

namespace qv {

std::string partLabel(size_t part) {
  char label[16];
  // The leading space stands in for the missing digit: 7 gives " (7)" and 42 gives "(42)", both
  // four bytes.
  std::snprintf(label, sizeof label, part < 10 ? " (%zu)" : "(%zu)", part);
  return label;
}

std::string escapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Dropping CR first makes a CR LF pair yield one escape, not two.
    if (c == '\r') continue;
    if (c == '\n')
      out += kLineBreakEscape;
    else if (c == ']')
      out += kBracketEscape;
    else
      out += c;
  }
  return out;
}

std::string escapeHeaderValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ']')
      out += kBracketEscape;
    else
      out += c;
  }
  return out;
}

std::string unescapeHeaderValue(std::string_view value, const char* lineBreak) {
  const std::string_view bracket(kBracketEscape, kBracketEscapeLength);
  const std::string_view escape(kLineBreakEscape, kLineBreakEscapeLength);
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    // Near the end substr returns a shorter piece, which compares unequal, so a cut-off escape is
    // copied as plain characters.
    if (value.substr(i, bracket.size()) == bracket) {
      out += ']';
      i += bracket.size();
    } else if (lineBreak && value.substr(i, escape.size()) == escape) {
      out += lineBreak;
      i += escape.size();
    } else {
      out += value[i++];
    }
  }
  return out;
}

// A field set to an empty string still writes its key, as in "-ID=[]"; an unset one leaves no
// trace.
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
  if (f.id) put("ID", escapeHeaderValue(*f.id));
  if (f.title) put("TITLE", escapeHeaderValue(*f.title));
  if (f.unicode) put("UNICODE", flag(*f.unicode));
  if (f.largeFont) put("LARGEFONT", flag(*f.largeFont));
  if (f.debugMode) put("DEBUG_MODE", flag(*f.debugMode));
  if (f.about) put("ABOUT", escapeHeaderText(*f.about));
  if (f.abbreviation) put("ABBREVIATION", escapeHeaderText(*f.abbreviation));
  if (f.language) put("LANGUAGE", escapeHeaderValue(*f.language));
  if (f.compression) put("COMPRESSION", escapeHeaderValue(*f.compression));
  line += "\r\n";
  return line;
}

}  // namespace qv
