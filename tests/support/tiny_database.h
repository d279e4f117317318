// A small database writer for the tests, written from the format alone and
// apart from the builder, so that the reader and the inspector can be tested
// on databases made by hand (and damaged by hand).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

using TinyEntry = std::pair<std::string, std::string>;  // headword, definition as stored

struct TinyOptions {
  std::string name = "Tiny";
  uint32_t date = 0xC0000000u;
  uint32_t unicode = 0;
  uint32_t largeFont = 0;
  std::optional<std::string> about;
  std::optional<std::string> abbreviations;
  std::optional<std::string> wordFont;
  std::optional<std::string> definitionFont;
  std::optional<std::string> keyboard;
};

// The database of the entries, which must be in the order the viewer
// expects. Prefix characters are folded with qv::g_sourceLanguage, as the
// builder folds them.
std::string buildTinyDatabase(const std::vector<TinyEntry>& entries,
                              const TinyOptions& options = {});

// n entries like a real word list's: headwords of syllables (some with a
// capital, a space, a hyphen or a byte above 127), distinct even when case is
// ignored and sorted in the C state's order; definitions of 20 to 300 bytes
// of words, some with a line break (space, LF), a few longer than 254 bytes.
std::vector<TinyEntry> syllableEntries(size_t n, uint32_t seed);

// A stored text in the working-file form: each space and LF pair becomes
// the line-break escape (backslash, n).
std::string escapeStored(const std::string& stored);

// Offset of record k in a database (read from its record list).
size_t recordOffset(const std::string& db, size_t k);

uint32_t readBe32(const std::string& bytes, size_t at);
uint16_t readBe16(const std::string& bytes, size_t at);
void putBe16(std::string& bytes, size_t at, uint16_t v);
void putBe32(std::string& bytes, size_t at, uint32_t v);

// Recomputes the CRC-32 of the header record after a test changed it.
void fixHeaderCrc(std::string& db);

}  // namespace qvtest
