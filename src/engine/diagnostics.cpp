/*
 * Turns what the build's steps collected in g_diagnostics into the text a user reads: warnings,
 * the closing summary and the note that goes with a fatal report. A run starts with
 * resetDiagnostics, the steps then add their changes, and the reports at the end only read them,
 * so they can be asked for again. The pending fatal line is the exception, as taking its note
 * clears it. Each kind of change has a full text for its warning and, where that is too long for a
 * list of counts, a short one for the summary.
 */
#include "engine/diagnostics.h"

#include <string>

#include "base/files.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

namespace {

// Marks a text the author reads, so that the manual's test finds it.
constexpr const char* notice(const char* text) { return text; }

// Short forms for the summary, where several kinds share one line; a kind not listed here uses its
// changeName text.
const char* changeCountName(Change kind) {
  switch (kind) {
    case Change::HeadwordShortened: return notice("headwords shortened");
    case Change::DefinitionCut: return notice("definitions cut into parts");
    case Change::FieldsFolded: return notice("lines with fields folded");
    case Change::ColumnHeader: return notice("column header lines kept as entries");
    case Change::NotCommaSeparated: return notice("lines with a semicolon or a TAB but no comma");
    case Change::Utf8ForCodePage: return notice("lines in UTF-8 kept as they stand");
    case Change::NotUtf8ForUnicode: return notice("lines not in UTF-8 kept as they stand");
    default: return changeName(kind);
  }
}

}  // namespace

const char* changeName(Change kind) {
  // There is no default, so a compiler that checks enum switches can point out a new kind without
  // a text.
  switch (kind) {
    case Change::NoTab: return notice("lines without a TAB skipped");
    case Change::EmptyHeadword: return notice("entries with an empty headword");
    case Change::HeadwordShortened:
      return notice("headwords shortened to 25 bytes, each in full at the start of its definition");
    case Change::ShortenedClash: return notice("shortened headwords now equal to another headword");
    case Change::DefinitionCut: return notice("definitions longer than 8000 bytes cut into parts");
    case Change::FieldsFolded:
      return notice("lines whose third and later fields were folded into the definition");
    case Change::ColumnHeader:
      return notice("a first line that looks like a column header, kept as an entry");
    case Change::NotCommaSeparated:
      return notice(
          "lines with a semicolon or a TAB but no comma, most of the list: is it separated by "
          "another character?");
    case Change::Utf8ForCodePage:
      return notice(
          "lines in UTF-8 beyond ASCII, kept as they stand for a dictionary in a code page: "
          "--encoding=UTF-8 converts the list (or --unicode=1 stores it as UTF-8)");
    case Change::NotUtf8ForUnicode:
      return notice(
          "lines that are not UTF-8, kept as they stand for a Unicode dictionary: --encoding= "
          "with the list's encoding converts it");
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

void resetDiagnostics(const char* wordList, bool checking) {
  // This also puts the units back to "line" and "lines" and drops entryText and sourceSummary, so
  // a reader of another source must set them after this call.
  g_diagnostics = Diagnostics();
  g_diagnostics.wordList = wordList;
  g_diagnostics.checking = checking;
}

uint64_t headwordHash(const char* headword, size_t length) {
  // Only spaces are trimmed, and a headword of nothing but spaces hashes like an empty one. "
  // Apple " and "apple" give the same hash.
  size_t begin = 0;
  while (begin < length && headword[begin] == ' ') ++begin;
  while (length > begin && headword[length - 1] == ' ') --length;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (size_t i = begin; i < length; ++i) {
    // Unsigned, so that a byte above 127 changes only the low eight bits in the xor instead of
    // being sign-extended; such bytes are not case-folded.
    unsigned char c = static_cast<unsigned char>(headword[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

std::string changeText(Change kind, size_t maxLines) {
  const std::vector<ChangeLine>& lines = g_diagnostics.of(kind);
  if (lines.empty()) return "";
  std::string text = changeName(kind);
  const Diagnostics& d = g_diagnostics;
  // The bracket holds the full count even when fewer lines are listed.
  text +=
      " (" + std::to_string(lines.size()) + "): " + (lines.size() == 1 ? d.unit : d.units) + " ";
  const size_t shown = std::min(lines.size(), maxLines);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i].line);
    if (kind == Change::DefinitionCut) text += " (" + std::to_string(lines[i].detail) + " parts)";
  }
  // With 12 lines and a maxLines of 10, the text ends in " and 2 more".
  if (shown < lines.size()) text += " and " + std::to_string(lines.size() - shown) + " more";
  return text;
}

// Zero bytes are kept as a bare count without line numbers, so they need a text of their own
// beside changeText.
std::string zeroBytesText() {
  const uint64_t n = g_diagnostics.zeroBytes;
  if (n == 0) return "";
  return notice("zero bytes dropped from the word list") + std::string(" (") + std::to_string(n) +
         ")";
}

void reportWarnings() {
  // The warnings come in the order of the enum, which must run from 0 to kChangeKinds - 1 without
  // gaps.
  for (int k = 0; k < kChangeKinds; ++k) {
    const std::string text = changeText(static_cast<Change>(k), kWarningLineCount);
    if (!text.empty()) reportNotice("qvmakerc warning: %s", text.c_str());
  }
  const std::string zero = zeroBytesText();
  if (!zero.empty()) reportNotice("qvmakerc warning: %s", zero.c_str());
}

// Two zero bytes and five shortened headwords give "zero bytes dropped: 2, headwords shortened:
// 5".
std::string changeCounts() {
  std::string text;
  if (g_diagnostics.zeroBytes > 0)
    text =
        notice("zero bytes dropped") + std::string(": ") + std::to_string(g_diagnostics.zeroBytes);
  for (int k = 0; k < kChangeKinds; ++k) {
    const auto kind = static_cast<Change>(k);
    const size_t n = g_diagnostics.of(kind).size();
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += changeCountName(kind);
    text += ": " + std::to_string(n);
  }
  return text.empty() ? "no changes" : text;
}

void reportSummary(int32_t entries, const char* database) {
  const Diagnostics& d = g_diagnostics;
  // sourceSummary follows the counts directly because it brings its own leading "; ".
  reportNotice("qvmakerc: %d entries written from %u %s read; %s%s; database %s written", entries,
               d.linesRead, d.units, changeCounts().c_str(), d.sourceSummary.c_str(),
               printableBytes(database).c_str());
}

// The line stays pending until takeFatalLineNote or resetDiagnostics clears it, so it must be set
// before the report it belongs to.
void setFatalLine(uint32_t line) { g_diagnostics.fatalLine = line; }

std::string takeFatalLineNote() {
  const uint32_t line = g_diagnostics.fatalLine;
  // Cleared before the checks below, so that even a line that yields no note cannot attach itself
  // to a later report.
  g_diagnostics.fatalLine = 0;
  if (line == 0 || g_diagnostics.wordList.empty()) return "";
  const char* path = g_diagnostics.wordList.c_str();
  // With entryText set, the number counts entries of the source, not lines of the file, so the
  // file is not opened to find the text.
  if (g_diagnostics.entryText)
    return "qvmakerc: at " + std::string(g_diagnostics.unit) + " " + std::to_string(line) + " of " +
           printableBytes(path) + ": " + g_diagnostics.entryText(line);
  // Put together, not through a fixed buffer: the path may be as long as a
  // path can be.
  return "qvmakerc: at line " + std::to_string(line) + " of " + printableBytes(path) + ": " +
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
  // The text may still hold an earlier line when the file ends too soon, so the flag decides, not
  // the text.
  if (!found) return "";
  // The byte order mark goes before the cut below, so it does not use up part of the n bytes.
  if (line == 1 && startsWithUtf8Bom(text.data(), text.size())) text.erase(0, kUtf8BomLength);
  // Cut before conversion: n counts bytes of the file, not the characters shown for them.
  text.resize(std::min(text.size(), n));
  return printableBytes(text);
}

// The argument what is a verb that the file name completes: "sort" gives "not enough memory to
// sort FILE".
void reportOutOfMemory(const char* what) {
  const std::string& list = g_diagnostics.wordList;
  reportFatal("not enough memory to %s %s; close other programs or split the word list\n", what,
              printableBytes(list.empty() ? g_settings.inputPath : list.c_str()).c_str());
}

}  // namespace qv
