/*
 * Turns database entries back into word list lines, tab separated or CSV, meant to build into the
 * same entries. joinCutParts works on the whole list first; a part count above 1 is what
 * roundTripProblem takes as joined. That check reads the stored text, before wordListLine escapes
 * it. Both line formats pass through escapeLineBreaks, and no function keeps state between calls.
 */
#include "word_list_export.h"

#include "settings.h"

namespace qv {

namespace {

constexpr std::string_view kMarker = "#@!Glossaview!@#";
constexpr size_t kLabelSize = 4;
constexpr size_t kMaxParts = 99;
constexpr size_t kHeaderIdWidth = 11;  // the compiler's header line reader keeps 11 bytes

// The label the length pass gives part k.
std::string partLabel(size_t k) {
  // Both forms are four bytes, as in " (9)" and "(10)", so the part headwords of one entry all
  // have the same length. Part 100 would need five bytes, which hasLabel could not match.
  return k < 10 ? " (" + std::to_string(k) + ")" : "(" + std::to_string(k) + ")";
}

bool hasLabel(std::string_view headword, size_t k) {
  const std::string label = partLabel(k);
  // The size test must come first: with a shorter headword the subtraction would wrap and substr
  // would throw.
  return headword.size() >= kLabelSize &&
         headword.substr(headword.size() - kLabelSize) == label;
}

std::string csvField(std::string_view text) {
  const std::string escaped = escapeLineBreaks(text);
  // Tests the escaped text, since those are the bytes that reach the line. A field holding say
  // "hi" comes out as "say ""hi""".
  const bool quote = escaped.find_first_of("\",") != std::string::npos ||
                     escaped.compare(0, kMarker.size(), kMarker) == 0;
  if (!quote) return escaped;
  std::string field = "\"";
  for (char c : escaped) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

}  // namespace

std::vector<DbEntry> joinCutParts(const std::vector<DbEntry>& entries,
                                  std::vector<size_t>* partCounts) {
  std::vector<DbEntry> out;
  out.reserve(entries.size());
  if (partCounts) partCounts->clear();
  for (size_t i = 0; i < entries.size();) {
    const std::string& h = entries[i].headword;
    size_t parts = 0;
    if (hasLabel(h, 1) && h.size() - kLabelSize <= kHeadwordLimit) {
      const std::string_view base = std::string_view(h).substr(0, h.size() - kLabelSize);
      // Part k + 1 may follow only a part of exactly 8000 bytes.
      parts = 1;
      // Entries i to i + parts - 1 are the run so far, so the next one must carry label parts + 1.
      // Definitions of 8000, 8000 and 1234 bytes labelled 1 to 3 give parts = 3 and join to 17234
      // bytes; the short third one ends the loop.
      while (parts < kMaxParts && i + parts < entries.size() &&
             entries[i + parts - 1].definition.size() == kDefinitionLimit) {
        const std::string& next = entries[i + parts].headword;
        if (next.size() != h.size() || std::string_view(next).substr(0, base.size()) != base ||
            !hasLabel(next, parts + 1))
          break;
        const size_t length = entries[i + parts].definition.size();
        if (length == 0 || length > kDefinitionLimit) break;
        ++parts;
      }
    }
    // A headword ending in " (1)" with no matching second part keeps its label, which may be the
    // author's own text.
    if (parts < 2) {
      out.push_back(entries[i++]);
      if (partCounts) partCounts->push_back(1);
      continue;
    }
    DbEntry e;
    e.headword = h.substr(0, h.size() - kLabelSize);
    for (size_t k = 0; k < parts; ++k) e.definition += entries[i + k].definition;
    out.push_back(std::move(e));
    if (partCounts) partCounts->push_back(parts);
    i += parts;
  }
  return out;
}

std::string escapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // The build puts a space before each line break, so one is dropped here; otherwise every
      // export and build would add another. Further spaces before it stay.
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string wordListLine(const DbEntry& entry, WordListFormat format) {
  if (format == WordListFormat::Tab)
    return escapeLineBreaks(entry.headword) + "\t" + escapeLineBreaks(entry.definition) + "\r\n";
  std::string line = csvField(entry.headword);
  // An empty definition leaves out the comma as well. With both fields empty a lone comma is
  // written, so the line is not blank.
  if (!entry.definition.empty()) line += "," + csvField(entry.definition);
  if (entry.headword.empty() && entry.definition.empty()) line += ",";
  return line + "\r\n";
}

std::string roundTripProblem(const DbEntry& entry, bool joined) {
  const std::string_view fields[2] = {entry.headword, entry.definition};
  for (int f = 0; f < 2; ++f) {
    const std::string_view t = fields[f];
    const char* name = f == 0 ? "headword" : "definition";
    if (t.find('\0') != std::string_view::npos) return std::string("a zero byte in the ") + name;
    if (t.find('\r') != std::string_view::npos) return std::string("a CR in the ") + name;
    // Starts at 1 because a leading LF is valid: the build trims the space it put before it.
    for (size_t i = 1; i < t.size(); ++i)
      if (t[i] == '\n' && t[i - 1] != ' ')
        return std::string("a line break without a space before it in the ") + name;
    if (!t.empty() && t.front() == ' ')
      return std::string("a space at the start of the ") + name;
    if (!t.empty() && t.back() == ' ') return std::string("a space at the end of the ") + name;
  }
  // Only the headword is checked, because the first TAB of a line ends it and later ones belong to
  // the definition.
  if (entry.headword.find('\t') != std::string::npos) return "a TAB in the headword";
  if (entry.headword.size() > kHeadwordLimit)
    return "a headword of " + std::to_string(entry.headword.size()) +
           " bytes, which a build shortens to " + std::to_string(kHeadwordLimit);
  if (!joined && entry.definition.size() > kDefinitionLimit)
    return "a definition of " + std::to_string(entry.definition.size()) +
           " bytes, which a build cuts into parts";
  // Reached by joined entries too, which skip the test above; their limit is 99 parts of 8000
  // bytes, or 792000.
  if (entry.definition.size() > kDefinitionLimit * kMaxParts)
    return "a definition of " + std::to_string(entry.definition.size()) +
           " bytes, more than a build can cut into " + std::to_string(kMaxParts) + " parts";
  return "";
}

std::string settingsHeaderLine(const std::string& id, bool unicode, bool largeFont,
                               bool* idWritten) {
  // An empty ID counts as not fitting, so idWritten is false for it too.
  const bool idFits = !id.empty() && id.size() <= kHeaderIdWidth &&
                      id.find_first_of("]=\r\n") == std::string::npos;
  std::string line(kMarker);
  line += "-VERSION=[";
  line += kProgramVersion;
  line += "]";
  if (idFits) line += "-ID=[" + id + "]";
  line += "-TITLE=[Dictionary]";
  line += unicode ? "-UNICODE=[1]" : "-UNICODE=[0]";
  line += largeFont ? "-LARGEFONT=[1]" : "-LARGEFONT=[0]";
  line += "-DEBUG_MODE=[0]\r\n";
  if (idWritten) *idWritten = idFits;
  return line;
}

}  // namespace qv
