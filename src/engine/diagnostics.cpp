#include "engine/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/files.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/report.h"

namespace qv {

Diagnostics g_diagnostics;

namespace {

// Marks a text the author reads, so that the manual's test finds it.
constexpr const char* notice(const char* text) { return text; }

// What a kind of change did, for one line and for several: "%u" is the count.
const char* changeFormat(Change kind, bool plural) {
  switch (kind) {
    case Change::NoTab:
      return plural ? notice("%u lines without a TAB skipped")
                    : notice("%u line without a TAB skipped");
    case Change::EmptyHeadword:
      return plural ? notice("%u entries with an empty headword")
                    : notice("%u entry with an empty headword");
    case Change::HeadwordShortened:
      return plural ? notice(
                          "%u headwords shortened to 25 bytes, each in full at the start of "
                          "its definition")
                    : notice(
                          "%u headword shortened to 25 bytes, in full at the start of its "
                          "definition");
    case Change::ShortenedClash:
      return plural ? notice("%u shortened headwords now equal to another headword")
                    : notice("%u shortened headword now equal to another headword");
    case Change::DefinitionCut:
      return plural ? notice("%u definitions longer than 8000 bytes cut into parts")
                    : notice("%u definition longer than 8000 bytes cut into parts");
    case Change::FieldsFolded:
      return plural ? notice("%u lines with third and later fields folded into the definition")
                    : notice("%u line with third and later fields folded into the definition");
    case Change::ColumnHeader:
      return notice("the first line looks like a column header and became an entry");
    case Change::NotCommaSeparated:
      return plural ? notice(
                          "%u lines have no comma but a semicolon or a TAB: is the list "
                          "separated by another character?")
                    : notice(
                          "%u line has no comma but a semicolon or a TAB: is the list "
                          "separated by another character?");
  }
  return "";
}

// Counts in the summary.
const char* countFormat(Change kind, bool plural) {
  switch (kind) {
    case Change::NoTab: return changeFormat(kind, plural);
    case Change::EmptyHeadword: return changeFormat(kind, plural);
    case Change::HeadwordShortened:
      return plural ? notice("%u headwords shortened") : notice("%u headword shortened");
    case Change::ShortenedClash: return changeFormat(kind, plural);
    case Change::DefinitionCut:
      return plural ? notice("%u definitions cut into parts")
                    : notice("%u definition cut into parts");
    case Change::FieldsFolded:
      return plural ? notice("%u lines with fields folded") : notice("%u line with fields folded");
    case Change::ColumnHeader: return notice("%u column header line kept as an entry");
    case Change::NotCommaSeparated:
      return plural ? notice("%u lines with a semicolon or a TAB but no comma")
                    : notice("%u line with a semicolon or a TAB but no comma");
  }
  return "";
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::string countText(const char* fmt, size_t n) {
  // The formats take the count as their only conversion, when they have one.
  return format(fmt, static_cast<unsigned>(n));
}

}  // namespace

void resetDiagnostics(const char* wordList, bool checking) {
  g_diagnostics = Diagnostics();
  g_diagnostics.wordList = wordList;
  g_diagnostics.checking = checking;
}

uint64_t headwordHash(const char* headword, size_t length) {
  size_t begin = 0;
  while (begin < length && headword[begin] == ' ') ++begin;
  while (length > begin && headword[length - 1] == ' ') --length;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (size_t i = begin; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(headword[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

std::string changeText(Change kind, size_t maxLines) {
  const std::vector<ChangeLine>& lines = g_diagnostics.of(kind);
  if (lines.empty()) return "";
  std::string text = countText(changeFormat(kind, lines.size() != 1), lines.size());
  text += lines.size() == 1 ? ": line " : ": lines ";
  const size_t shown = std::min(lines.size(), maxLines);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i].line);
    if (kind == Change::DefinitionCut) text += " (" + std::to_string(lines[i].detail) + " parts)";
  }
  if (shown < lines.size()) text += " and " + std::to_string(lines.size() - shown) + " more";
  return text;
}

void reportWarnings() {
  for (int k = 0; k < kChangeKinds; ++k) {
    const std::string text = changeText(static_cast<Change>(k), kWarningLineCount);
    if (!text.empty()) reportNotice("qvmakerc warning: %s", text.c_str());
  }
}

std::string changeCounts() {
  std::string text;
  for (int k = 0; k < kChangeKinds; ++k) {
    const auto kind = static_cast<Change>(k);
    const size_t n = g_diagnostics.of(kind).size();
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += countText(countFormat(kind, n != 1), n);
  }
  return text.empty() ? "no changes" : text;
}

void reportSummary(int32_t entries, const char* database) {
  reportNotice("qvmakerc: %d entries written from %u lines read; %s; database %s written", entries,
               g_diagnostics.linesRead, changeCounts().c_str(), database);
}

void setFatalLine(uint32_t line) { g_diagnostics.fatalLine = line; }

std::string takeFatalLineNote() {
  const uint32_t line = g_diagnostics.fatalLine;
  g_diagnostics.fatalLine = 0;
  if (line == 0 || g_diagnostics.wordList.empty()) return "";
  const char* path = g_diagnostics.wordList.c_str();
  return format("qvmakerc: at line %u of %s: ", line, path) +
         authorLineText(path, line, kLineNoteBytes);
}

std::string authorLineText(const char* path, uint32_t line, size_t n) {
  FILE* f = openInputFile(path);
  if (f == nullptr) return "";
  LineReader reader(f);
  std::string text;
  bool found = false;
  for (uint32_t k = 1; reader.next(text); ++k) {
    if (k == line) {
      found = true;
      break;
    }
  }
  std::fclose(f);
  if (!found) return "";
  if (line == 1 && startsWithUtf8Bom(text.data(), text.size())) text.erase(0, kUtf8BomLength);
  text.resize(std::min(text.size(), n));
  return printableBytes(text);
}

}  // namespace qv
