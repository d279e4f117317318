/*
 * Writes the settings header line of a word list and reads it back, both for the editor's options
 * and for a build. Readers take the first line up to a capacity with readFirstLine and look up one
 * key at a time with findHeaderValue, which parses strictly and falls back to a plain search. In a
 * build, a value is taken only while its FromHeader flag in BuildSettings is set, and the about
 * and abbreviation texts go to g_memory or to work files. The language can be taken alone by
 * applyHeaderLanguage; its flag is then cleared, so that applyHeaderValues passes over it.
 */
#include "input/header_line.h"

#include <fcntl.h>  // O_RDONLY
#include <sys/stat.h>

#include <algorithm>  // min
#include <cerrno>
#include <cstring>

#include "base/file_env.h"
#include "base/files.h"
#include "base/locale_services.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/memory_target.h"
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
  if (!o.language.empty()) f.language = o.language;
  // Written only when asked for: a list at the standard level keeps its bytes.
  if (o.compression != 0) f.compression = "best";
  return headerLine(f);
}

// True means only that stdio took the bytes: a full disk may show no earlier than the caller's
// flush or fclose.
bool writeSettingsHeader(std::FILE* file, const EditorOptions& options) {
  std::string line = formatSettingsHeader(options);
  return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

// The value of key when line is the marker and nothing but well-formed
// "-KEY=[value]" fields; *wellFormed false otherwise.
static std::optional<std::string_view> fieldValue(std::string_view line, std::string_view key,
                                                  bool* wellFormed) {
  *wellFormed = false;
  const std::string_view marker(kHeaderMarker, kHeaderMarkerLength);
  if (line.substr(0, marker.size()) != marker) return std::nullopt;
  std::optional<std::string_view> found;
  size_t at = marker.size();
  while (at < line.size()) {
    // Fields follow each other without a gap, so a space after a "]" already makes the line
    // malformed.
    if (line[at] != '-') return std::nullopt;
    const size_t equals = line.find('=', at + 1);
    if (equals == std::string_view::npos || equals == at + 1 || equals + 1 >= line.size() ||
        line[equals + 1] != '[')
      return std::nullopt;
    const std::string_view name = line.substr(at + 1, equals - at - 1);
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    // The value ends at the first "]". In "-ID=[abc]" the "=" is at 3 and the "]" at 8, which
    // gives 8 - 3 - 2 = 3 bytes from position 5.
    const size_t end = line.find(']', equals + 2);
    if (end == std::string_view::npos) return std::nullopt;
    // The first of two equal keys wins. The loop still runs to the end, since a malformed field
    // further on must send the caller to the plain search.
    if (name == key && !found) found = line.substr(equals + 2, end - equals - 2);
    at = end + 1;
  }
  *wellFormed = true;
  return found;
}

std::optional<std::string_view> findHeaderValue(std::string_view line, std::string_view key) {
  bool wellFormed = false;
  std::optional<std::string_view> field = fieldValue(line, key, &wellFormed);
  // A well-formed line without the key ends the search here. The plain search below would take a
  // key's name inside another value, as in "-TITLE=[UNICODE=1]", for the key itself.
  if (wellFormed) return field;
  std::string pattern(key);
  pattern += '=';
  // In a malformed line the first place where the key and "=" stand together counts, wherever it
  // is.
  size_t at = line.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  // The character after "=" is the "[" of a well-formed line; it is skipped
  // unchecked.
  size_t begin = std::min(at + pattern.size() + 1, line.size());
  size_t end = line.find(']', begin);
  // Without a closing bracket the value runs to the end of the line.
  if (end == std::string_view::npos) end = line.size();
  return line.substr(begin, end - begin);
}

// Gives nothing when the file cannot be opened, while an empty file gives an empty line. A line
// longer than capacity is cut there, and the result does not tell.
std::optional<std::string> readFirstLine(const char* path, size_t capacity) {
  // Through the file seam: its stream is the system's own unless a test
  // put another environment in.
  const int fd = fileEnv().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::FILE* f = fileEnv().stream(fd, "rb");
  if (f == nullptr) {
    // No stream took over the descriptor, so it is closed here; later fclose does it.
    fileEnv().close(fd);
    return std::nullopt;
  }
  std::string line;
  // The scanner skips a byte-order mark at the start; the line's keys and
  // its capacity begin after it here too.
  char start[kUtf8BomLength];
  const size_t got = std::fread(start, 1, sizeof start, f);
  // Without a byte-order mark the bytes just read belong to the line, and a line break among them
  // already ends it.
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
  // The capacity is tested before getc, so no byte past it is read.
  while (line.size() < capacity && (c = std::getc(f)) != EOF && c != '\n' && c != '\r')
    line += static_cast<char>(c);
  // getc returns EOF for a read error as well as for the end of the file; only ferror tells them
  // apart, and it must be asked before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return line;
}

// Only the first byte counts: "1" and "10" switch the flag on, while "0", "true" and an empty
// value give 0.
static int32_t flagValue(std::string_view value) { return !value.empty() && value[0] == '1'; }

void readSettingsHeader(const char* path, EditorOptions& o) {
  std::optional<std::string> line = readFirstLine(path, kEditorHeaderLineCapacity);
  // A file that cannot be read leaves the options as they were.
  if (!line) return;
  // The marker may stand anywhere in the line here. With it, a key the line lacks leaves its
  // option unchanged; without it, the settings below return to their defaults.
  if (line->find(kHeaderMarker) == std::string::npos) {
    EditorOptions defaults;
    o.debugMode = defaults.debugMode;
    o.largeFont = defaults.largeFont;
    o.unicode = defaults.unicode;
    o.id = defaults.id;
    o.title = defaults.title;
    o.compression = defaults.compression;
    return;
  }
  // Every text as it was typed: nothing is cut here.
  if (auto v = findHeaderValue(*line, "ID")) o.id = unescapeHeaderValue(*v);
  if (auto v = findHeaderValue(*line, "TITLE")) o.title = unescapeHeaderValue(*v);
  if (auto v = findHeaderValue(*line, "ABOUT")) o.description = unescapeHeaderValue(*v, "\r\n");
  if (auto v = findHeaderValue(*line, "ABBREVIATION"))
    o.abbreviations = unescapeHeaderValue(*v, "\r\n");
  if (auto v = findHeaderValue(*line, "LANGUAGE")) o.language = unescapeHeaderValue(*v);
  if (auto v = findHeaderValue(*line, "UNICODE")) o.unicode = flagValue(*v);
  if (auto v = findHeaderValue(*line, "LARGEFONT")) o.largeFont = flagValue(*v);
  if (auto v = findHeaderValue(*line, "DEBUG_MODE")) o.debugMode = flagValue(*v);
  if (auto v = findHeaderValue(*line, "COMPRESSION")) o.compression = *v == "best" ? 1 : 0;
}

// The text, then one zero byte: the source of the about or abbreviations
// record. False after the fatal-error report.
static bool writeHeaderTextFile(const char* path, std::string_view value, const char* lineBreak,
                                bool about) {
  // A build from memory keeps the text where the file would be read.
  if (g_memory.texts) {
    std::string& text = about ? g_memory.about : g_memory.abbreviations;
    (about ? g_memory.aboutGiven : g_memory.abbrGiven) = true;
    text = unescapeHeaderValue(value, lineBreak);
    // The appended zero is part of the string's size, so it is stored or written with the text.
    text += '\0';
    return true;
  }
  std::FILE* f = createWorkFile(path);
  if (f == nullptr) {
    // errno is taken first, before the calls that build the report can change it.
    setFatalReason(errno);
    reportFatal("could not open %s file", printableBytes(path).c_str());
    return false;
  }
  std::string text = unescapeHeaderValue(value, lineBreak);
  text += '\0';
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write, and its result counts because
  // buffered bytes may fail only then.
  written = std::fclose(f) == 0 && written;
  if (!written) {
    setFatalReason(errno);
    reportFatal("could not write %s file\n", printableBytes(path).c_str());
    return false;
  }
  return true;
}

// Cuts where readFirstLine does, but on text in memory, and it does not skip a byte-order mark.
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
  // An unreadable file passes on no line, which changes no setting and still returns true.
  return applyHeaderValues(s, readFirstLine(s.inputPath, kHeaderLineCapacity));
}

static bool isRegularFile(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// LANGUAGE from line, once.
static void takeLanguage(BuildSettings& s, std::string_view line) {
  if (!s.languageFromHeader) return;
  const auto v = findHeaderValue(line, "LANGUAGE");
  if (!v) return;
  // Cleared as soon as the key is found, even if its value is empty or not installed, so that a
  // second call neither tries it nor warns again.
  s.languageFromHeader = 0;
  const std::string language = unescapeHeaderValue(*v);
  // An empty value names no language and needs no notice.
  if (language.empty()) return;
  if (!isKnownLanguage(language.c_str()) || !setText(s.sourceLanguage, language.c_str())) {
    reportNotice(
        "qvmakerc warning: the settings header line names the source language %s, which is not "
        "installed; the list is built without it",
        language.c_str());
    return;
  }
  reportNotice("qvmakerc: source language %s, from the settings header line", language.c_str());
}

void applyHeaderLanguage(BuildSettings& s) {
  // Only a regular file can be read here and again from its start later; a pipe would lose the
  // bytes taken.
  if (!s.languageFromHeader || !isRegularFile(s.inputPath)) return;
  if (const auto line = readFirstLine(s.inputPath, kHeaderLineCapacity)) takeLanguage(s, *line);
}

void warnAboutLongHeaderLine(bool lineEnded) {
  if (!lineEnded)
    reportNotice(
        "qvmakerc warning: the settings header line is longer than %zu bytes; its keys beyond "
        "that are not read",
        kHeaderLineCapacity);
}

// False comes only from a text that could not be stored; the keys after it are then not applied.
bool applyHeaderValues(BuildSettings& s, const std::optional<std::string>& line) {
  if (!line) return true;
  if (s.abbrFromHeader) {
    if (auto v = findHeaderValue(*line, "ABBREVIATION")) {
      // Set before the write, so it is 1 even when the write fails.
      s.abbrWritten = 1;
      if (!writeHeaderTextFile(s.abbrPath, *v, "\r\n", false)) return false;
    }
  }
  if (s.aboutFromHeader) {
    if (auto v = findHeaderValue(*line, "ABOUT")) {
      s.aboutWritten = 1;
      // The line break passed here is a space, while readSettingsHeader takes the same key with CR
      // LF.
      if (!writeHeaderTextFile(s.aboutPath, *v, " ", true)) return false;
    }
  }
  if (s.identifierFromHeader) {
    if (auto v = findHeaderValue(*line, "ID")) {
      std::string id = unescapeHeaderValue(*v);
      // The length is measured after unescaping, in bytes, and too long an ID is cut with a
      // warning instead of stopping the build.
      if (id.size() > kMaxIdentifierLength) {
        reportNotice(
            "qvmakerc warning: the ID of the settings header line is %zu bytes, more than the %zu "
            "of the database name; it is cut there",
            id.size(), kMaxIdentifierLength);
        id.resize(kMaxIdentifierLength);
      }
      static_assert(kMaxIdentifierLength < sizeof s.identifier, "the header line's ID always fits");
      (void)setText(s.identifier, id.c_str());
    }
  }
  if (s.largeFontFromHeader) {
    if (auto v = findHeaderValue(*line, "LARGEFONT")) s.largeFont = flagValue(*v);
  }
  // Does nothing if applyHeaderLanguage has already found the key.
  takeLanguage(s, *line);
  applyCompressionValue(s, *line);
  return true;
}

}  // namespace qv
