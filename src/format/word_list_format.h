// The rules of a word list file that the compiler reads, the exporter
// writes and the editor edits: the settings header line and the limits the
// length pass holds entries to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The 16 characters that begin a settings header line.
inline constexpr char kHeaderMarker[] = "#@!Glossaview!@#";
inline constexpr size_t kHeaderMarkerLength = sizeof kHeaderMarker - 1;

// The compiler's header line reader keeps this many bytes of the ID and of
// the title.
inline constexpr size_t kHeaderIdWidth = 11;
inline constexpr size_t kHeaderTitleWidth = 47;

// Longest headword a build keeps as it is, and longest definition it keeps
// whole; a longer definition is cut into parts of kDefinitionLimit bytes.
inline constexpr size_t kHeadwordLimit = 25;
inline constexpr size_t kDefinitionLimit = 8000;

// The parts of a cut definition carry a label after the headword, " (1)" to
// " (9)", then "(10)" to "(99)": always kPartLabelWidth bytes.
inline constexpr size_t kMaxParts = 99;
inline constexpr size_t kPartLabelWidth = 4;
std::string partLabel(size_t part);

// A line break inside a field or a header text: backslash and n.
inline constexpr char kLineBreakEscape[] = "\\n";
inline constexpr size_t kLineBreakEscapeLength = sizeof kLineBreakEscape - 1;
static_assert(kLineBreakEscapeLength == 2, "the readers look at two characters");

// A "]" inside a header value: it would end the value for any reader, so it
// is written as these four characters, which the readers turn back into
// "]". A value without "]" is written as it is.
inline constexpr char kBracketEscape[] = "\\x5D";
inline constexpr size_t kBracketEscapeLength = sizeof kBracketEscape - 1;

// The values of a settings header line; each key is written only when its
// value is set, always in this order. Every value has its "]" escaped;
// ABOUT and ABBREVIATION are also written with every CR dropped and every
// LF as the line-break escape. LANGUAGE is the source language's English
// name; readers that do not know the key pass over it.
struct HeaderLineFields {
  std::optional<std::string> version;
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<bool> unicode;
  std::optional<bool> largeFont;
  std::optional<bool> debugMode;
  std::optional<std::string> about;
  std::optional<std::string> abbreviation;
  std::optional<std::string> language;
  std::optional<std::string> compression;
};

// The marker, then "-KEY=[value]" for every field set, then CR LF.
std::string headerLine(const HeaderLineFields& fields);

// Drops every CR and writes every LF as the line-break escape; "]" as the
// bracket escape.
std::string escapeHeaderText(std::string_view text);
// A one-line value (ID, title, language): only "]" is escaped.
std::string escapeHeaderValue(std::string_view text);
// Undoes escapeHeaderValue; with lineBreak set, also escapeHeaderText,
// every line-break escape becoming lineBreak.
std::string unescapeHeaderValue(std::string_view value, const char* lineBreak = nullptr);

}  // namespace qv
