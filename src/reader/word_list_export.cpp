#include "reader/word_list_export.h"

#include "base/version.h"

namespace qv {

namespace {

constexpr std::string_view kMarker{kHeaderMarker, kHeaderMarkerLength};
// A part of a cut definition loses the spaces at its two ends to the loader;
// a shorter part than this is taken for an entry of the author's own.
constexpr size_t kJoinSlack = 16;

bool hasLabel(std::string_view headword, size_t k) {
  const std::string label = partLabel(k);
  return headword.size() >= kPartLabelWidth &&
         headword.substr(headword.size() - kPartLabelWidth) == label;
}

std::string csvField(std::string_view text) {
  const std::string escaped = escapeLineBreaks(text);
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
    if (hasLabel(h, 1) && h.size() > kPartLabelWidth &&
        h.size() - kPartLabelWidth <= kHeadwordLimit && h[h.size() - kPartLabelWidth - 1] != ' ') {
      const std::string_view base = std::string_view(h).substr(0, h.size() - kPartLabelWidth);
      parts = 1;
      while (parts < kMaxParts && i + parts < entries.size()) {
        const size_t before = escapeLineBreaks(entries[i + parts - 1].definition).size();
        if (before > kDefinitionLimit || before + kJoinSlack < kDefinitionLimit) break;
        const DbEntry& next = entries[i + parts];
        if (next.headword.size() != h.size() ||
            std::string_view(next.headword).substr(0, base.size()) != base ||
            !hasLabel(next.headword, parts + 1))
          break;
        ++parts;
      }
    }
    if (parts < 2) {
      out.push_back(entries[i++]);
      if (partCounts) partCounts->push_back(1);
      continue;
    }
    DbEntry e;
    e.headword = h.substr(0, h.size() - kPartLabelWidth);
    e.index = entries[i].index;
    // Each part but the last stood as exactly 8000 bytes in the word list
    // the build cut; the spaces the loader trimmed at its ends are put back
    // as padding, so that a new cut falls at the same places.
    size_t pad = 0;
    for (size_t k = 0; k < parts; ++k) {
      const std::string& text = entries[i + k].definition;
      // A part that begins with a line break needs the space that the
      // escape of the line break takes with it.
      if (pad > 0 && !text.empty() && text[0] == '\n') e.definition += ' ';
      e.definition += text;
      if (k + 1 < parts) {
        pad = kDefinitionLimit - escapeLineBreaks(text).size();
        e.definition.append(pad, ' ');
      } else if (text.empty()) {
        // The last part held only spaces, which the loader trimmed away; one
        // of them makes the definition long enough to be cut again.
        e.definition += ' ';
      }
    }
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
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += kLineBreakEscape;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string wordListLine(const DbEntry& entry, WordListFormat format) {
  if (format == WordListFormat::Tab) {
    std::string line = escapeLineBreaks(entry.headword);
    line += '\t';
    line += escapeLineBreaks(entry.definition);
    line += "\r\n";
    return line;
  }
  std::string line = csvField(entry.headword);
  if (!entry.definition.empty()) {
    line += ',';
    line += csvField(entry.definition);
  }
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
    // In a joined definition a part may begin with a line break whose space
    // the loader trimmed; the escape puts it back.
    for (size_t i = 1; i < t.size() && !(joined && f == 1); ++i)
      if (t[i] == '\n' && t[i - 1] != ' ')
        return std::string("a line break without a space before it in the ") + name;
    if (!t.empty() && t.front() == ' ') return std::string("a space at the start of the ") + name;
    // A joined definition may end in the space that makes a build cut it.
    if (!t.empty() && t.back() == ' ' && !(joined && f == 1))
      return std::string("a space at the end of the ") + name;
  }
  if (entry.headword.find('\t') != std::string::npos) return "a TAB in the headword";
  if (entry.headword.size() > kHeadwordLimit)
    return "a headword of " + std::to_string(entry.headword.size()) +
           " bytes, which a build shortens to " + std::to_string(kHeadwordLimit);
  if (!joined && entry.definition.size() > kDefinitionLimit)
    return "a definition of " + std::to_string(entry.definition.size()) +
           " bytes, which a build cuts into parts";
  if (entry.definition.size() > kDefinitionLimit * kMaxParts)
    return "a definition of " + std::to_string(entry.definition.size()) +
           " bytes, more than a build can cut into " + std::to_string(kMaxParts) + " parts";
  return "";
}

std::string settingsHeaderLine(const std::string& id, bool unicode, bool largeFont,
                               bool* idWritten) {
  const bool idFits =
      !id.empty() && id.size() <= kHeaderIdWidth && id.find_first_of("]=\r\n") == std::string::npos;
  HeaderLineFields f;
  f.version = kProgramVersion;
  if (idFits) f.id = id;
  f.title = "Dictionary";
  f.unicode = unicode;
  f.largeFont = largeFont;
  f.debugMode = false;
  if (idWritten) *idWritten = idFits;
  return headerLine(f);
}

}  // namespace qv
