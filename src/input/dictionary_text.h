// What a dictd or StarDict reader makes of a dictionary: its entries in the
// source's order, each with the number an author finds it by, and the
// dictionary's own texts. No process-wide state: the readers work on bytes
// already read, so that they can be tried on any bytes at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_blocks.h"

namespace qv {

// An alternate headword (an index line that points at an article an earlier
// line holds, a StarDict synonym) gets the article itself, or a reference
// to the first headword.
enum class Synonyms { Copy, Refer };

// The headword and text are views: into the bytes the reader was given
// (the dictd index and data, unpacked), or into texts the DictionaryText
// holds (those the reader had to change); most articles are taken as they
// stand, without a copy.
struct DictionaryEntry {
  std::string_view headword;
  std::string_view text;  // line breaks as LF
  // dictd: the line of the .index; StarDict: the entry of the .idx, and for
  // a synonym the .idx's entry count plus its place in the .syn.
  uint32_t number = 0;
};

struct DictionaryText {
  DictionaryText() = default;
  // Moved, never copied: the entries' views may point into held_, whose
  // strings a move leaves in place.
  DictionaryText(DictionaryText&&) = default;
  DictionaryText& operator=(DictionaryText&&) = default;
  DictionaryText(const DictionaryText&) = delete;
  DictionaryText& operator=(const DictionaryText&) = delete;

  // Keeps bytes for as long as the text lives; the view stays valid.
  std::string_view hold(std::string bytes) {
    held_.push_back(std::move(bytes));
    return held_.back();
  }
  std::string_view hold(ByteBlock bytes) {
    blocks_.push_back(std::move(bytes));
    return {blocks_.back().data(), blocks_.back().size()};
  }

  std::vector<DictionaryEntry> entries;
  std::string title;        // the dictionary's short name or bookname
  std::string description;  // its info and url, or description and author
  bool utf8 = false;        // the text is UTF-8 (00-database-utf8; StarDict always)
  uint32_t itemsRead = 0;   // index lines, or .idx and .syn entries

  // What the reader left out or changed, for the summary.
  size_t databaseEntries = 0;           // 00-database-* lines and lines that share their text
  size_t repeatedLines = 0;             // a headword and article an earlier line already gave
  size_t alternates = 0;                // alternate headwords, copied or referring
  size_t synonyms = 0;                  // StarDict .syn entries taken
  size_t emptyEntries = 0;              // StarDict entries without a text field, left out
  uint64_t zeroBytes = 0;               // zero bytes dropped from articles
  std::map<char, size_t> skippedTypes;  // StarDict fields of types not taken, by type

 private:
  std::deque<std::string> held_;
  std::deque<ByteBlock> blocks_;
};

// The reference an alternate headword gets with Synonyms::Refer: the lead
// and the first headword.
inline constexpr std::string_view kReferenceLead = "see ";
std::string referenceTo(std::string_view headword);

// True when two headwords are the same but for letter case (UTF-8 folded
// as Unicode folds it; other bytes A to Z only) and spaces around them.
bool sameHeadword(std::string_view a, std::string_view b);

// An article as text: line ends made LF, zero bytes dropped (counted into
// *zeroBytes), blank lines at both ends dropped, and at the top the lines
// that repeat one of its headwords (the dictionary's tools write them
// there) dropped. A view into article when nothing but its ends and top
// lines go (the most), or else into made, which then holds the text.
std::string_view articleView(std::string_view article,
                             const std::vector<std::string_view>& headwords, std::string& made,
                             uint64_t* zeroBytes);
std::string articleText(std::string_view article, const std::vector<std::string_view>& headwords,
                        uint64_t* zeroBytes);
std::string articleText(std::string_view article, std::string_view headword, uint64_t* zeroBytes);

}  // namespace qv
