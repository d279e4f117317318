#include "input/header_line.h"

#include <algorithm>  // min
#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/report.h"
#include "format/word_list_format.h"

namespace qv {

std::string formatSettingsHeader(const EditorOptions& o) {
  HeaderLineFields f;
  f.version = kProgramVersion;
  f.id = o.id;
  f.title = o.title;
  f.unicode = o.unicode != 0;
  f.largeFont = o.largeFont != 0;
  f.debugMode = o.debugMode != 0;
  f.about = o.description;
  f.abbreviation = o.abbreviations;
  return headerLine(f);
}

bool writeSettingsHeader(std::FILE* file, const EditorOptions& options) {
  std::string line = formatSettingsHeader(options);
  return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

std::optional<std::string_view> findHeaderValue(std::string_view line, std::string_view key) {
  std::string pattern(key);
  pattern += '=';
  size_t at = line.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  // The character after "=" is the "[" of a well-formed line; it is skipped
  // unchecked.
  size_t begin = std::min(at + pattern.size() + 1, line.size());
  size_t end = line.find(']', begin);
  if (end == std::string_view::npos) end = line.size();
  return line.substr(begin, end - begin);
}

std::optional<std::string> readFirstLine(const char* path, size_t capacity) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return std::nullopt;
  std::string line;
  // The scanner skips a byte-order mark at the start; the line's keys and
  // its capacity begin after it here too.
  char start[kUtf8BomLength];
  const size_t got = std::fread(start, 1, sizeof start, f);
  if (!startsWithUtf8Bom(start, got)) {
    for (size_t i = 0; i < got && line.size() < capacity; ++i) {
      if (start[i] == '\n' || start[i] == '\r') {
        std::fclose(f);
        return line;
      }
      line += start[i];
    }
  }
  int c;
  while (line.size() < capacity && (c = std::getc(f)) != EOF && c != '\n' && c != '\r')
    line += static_cast<char>(c);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return line;
}

// Every backslash-n pair becomes lineBreak.
static std::string unescape(std::string_view value, std::string_view lineBreak) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == kLineBreakEscape[0] && i + 1 < value.size() &&
        value[i + 1] == kLineBreakEscape[1]) {
      out += lineBreak;
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

static int32_t flagValue(std::string_view value) { return !value.empty() && value[0] == '1'; }

void readSettingsHeader(const char* path, EditorOptions& o) {
  std::optional<std::string> line = readFirstLine(path, kEditorHeaderLineCapacity);
  if (!line) return;
  if (line->find(kHeaderMarker) == std::string::npos) {
    EditorOptions defaults;
    o.debugMode = defaults.debugMode;
    o.largeFont = defaults.largeFont;
    o.unicode = defaults.unicode;
    o.id = defaults.id;
    o.title = defaults.title;
    return;
  }
  if (auto v = findHeaderValue(*line, "ID")) o.id = v->substr(0, kHeaderIdWidth);
  if (auto v = findHeaderValue(*line, "TITLE")) o.title = v->substr(0, kHeaderTitleWidth);
  if (auto v = findHeaderValue(*line, "ABOUT")) o.description = unescape(*v, "\r\n");
  if (auto v = findHeaderValue(*line, "ABBREVIATION")) o.abbreviations = unescape(*v, "\r\n");
  if (auto v = findHeaderValue(*line, "UNICODE")) o.unicode = flagValue(*v);
  if (auto v = findHeaderValue(*line, "LARGEFONT")) o.largeFont = flagValue(*v);
  if (auto v = findHeaderValue(*line, "DEBUG_MODE")) o.debugMode = flagValue(*v);
}

// The text, then one zero byte: the source of the about or abbreviations
// record. False after the fatal-error report.
static bool writeHeaderTextFile(const char* path, std::string_view value,
                                std::string_view lineBreak) {
  std::FILE* f = createWorkFile(path);
  if (f == nullptr) {
    setFatalReason(errno);
    reportFatal("could not open %s file", printableBytes(path).c_str());
    return false;
  }
  std::string text = unescape(value, lineBreak);
  text += '\0';
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  written = std::fclose(f) == 0 && written;
  if (!written) {
    setFatalReason(errno);
    reportFatal("could not write %s file\n", printableBytes(path).c_str());
    return false;
  }
  return true;
}

std::string firstLineOf(const unsigned char* text, size_t n, size_t capacity) {
  std::string line;
  for (size_t i = 0; i < n && line.size() < capacity && text[i] != '\n' && text[i] != '\r'; ++i)
    line += static_cast<char>(text[i]);
  return line;
}

// COMPRESSION=[best] asks for the smallest streams; any other value is the
// standard compression. Only while no --compression= was given.
static void applyCompressionValue(BuildSettings& s, std::string_view line) {
  if (!s.compressionFromHeader) return;
  if (auto v = findHeaderValue(line, "COMPRESSION")) s.compression = *v == "best" ? 1 : 0;
}

bool applyHeaderValues(BuildSettings& s) {
  return applyHeaderValues(s, readFirstLine(s.inputPath, kHeaderLineCapacity));
}

bool applyHeaderValues(BuildSettings& s, const std::optional<std::string>& line) {
  if (!line) return true;
  if (s.abbrFromHeader) {
    if (auto v = findHeaderValue(*line, "ABBREVIATION")) {
      s.abbrWritten = 1;
      if (!writeHeaderTextFile(s.abbrPath, *v, "\r\n")) return false;
    }
  }
  if (s.aboutFromHeader) {
    if (auto v = findHeaderValue(*line, "ABOUT")) {
      s.aboutWritten = 1;
      if (!writeHeaderTextFile(s.aboutPath, *v, " ")) return false;
    }
  }
  if (s.identifierFromHeader) {
    if (auto v = findHeaderValue(*line, "ID")) {
      static_assert(kHeaderIdWidth < sizeof s.identifier, "the header line's ID always fits");
      std::string id(v->substr(0, kHeaderIdWidth));
      (void)setText(s.identifier, id.c_str());
    }
  }
  if (s.largeFontFromHeader) {
    if (auto v = findHeaderValue(*line, "LARGEFONT")) s.largeFont = flagValue(*v);
  }
  applyCompressionValue(s, *line);
  return true;
}

}  // namespace qv
