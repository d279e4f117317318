// Find and replace over the rows of the word list, in the text the grid
// shows (the cells' bytes decoded in the model's code page). Cells are
// searched row by row, a row's headword before its definition. Before a
// cell is decoded its bytes are searched for bytes that any match must
// hold (the pattern's bytes, or those of the characters each of its
// characters equals ignoring case): most cells of a large list are passed
// over without being decoded.
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_change.h"

namespace glosswork {

class WordListModel;

enum class FindScope { Headwords, Definitions, Both };

struct FindOptions {
  QString pattern;
  FindScope scope = FindScope::Both;
  bool matchCase = false;
  // A match neither follows nor is followed by a letter, digit, mark or
  // underscore; the line-break escape stands between words.
  bool wholeWord = false;
};

// A place in a cell's text: offset counts UTF-16 units of the text shown.
struct TextPosition {
  int row = 0;
  int column = 0;
  qsizetype offset = 0;
};

struct FindMatch {
  int row = -1;
  int column = 0;
  qsizetype start = 0;
  qsizetype length = 0;
  bool wrapped = false;  // found only after passing the end (or the start) of the rows

  bool found() const { return row >= 0; }
};

// For the window's thread: a double-byte code page's table of byte
// sequences is made once and kept for every finder after.
class Finder {
 public:
  // rows must outlive the finder and not change its code page meanwhile.
  Finder(const WordListModel& rows, FindOptions options);

  const FindOptions& options() const { return m_options; }
  const WordListModel& rows() const { return m_rows; }

  // The first match at or after from: in from's cell from its offset on,
  // then in the cells after it, then from the first row again up to from
  // (wrapped). Not found when the pattern is empty or matches nowhere.
  FindMatch next(const TextPosition& from) const;
  // The last match that starts before from, then back through the cells
  // before it, then from the last row back to from (wrapped).
  FindMatch previous(const TextPosition& from) const;

  // The starts of the matches in a text, left to right, none overlapping
  // the one before.
  QList<qsizetype> matchesIn(const QString& text) const;
  // Whether a match found earlier still stands in the rows as they are now.
  bool stillMatches(const FindMatch& match) const;
  // Every match in the cells of the scope (as replaceAll counts them).
  int countAll() const;

  bool inScope(int column) const;
  // False when the cell's bytes cannot hold a match (the byte search
  // above); true when they may, or when only the decoded text can tell.
  bool mayMatch(std::string_view bytes) const;

  // A cell's text as the model decodes it, and whether it encodes back to
  // the same bytes; faster than the model where the code page allows.
  QString textOf(std::string_view bytes) const;
  bool showsExactly(std::string_view bytes) const;
  // The model's encode, faster where the code page allows.
  bool encode(const QString& text, std::string& bytes, qsizetype* failedAt = nullptr) const;

 private:
  enum class Page { Other, Utf8, SingleByte, DoubleByte };
  enum class Prefilter {
    None,      // decode every cell
    Exact,     // the pattern's bytes
    Folded,    // bytes of the pattern's byte classes
    Variants,  // each character as the bytes of any character it equals
  };

  qsizetype matchFrom(const QString& text, qsizetype from) const;
  bool findFolded(std::string_view bytes) const;
  bool findVariants(std::string_view bytes) const;
  bool variantsAt(std::string_view bytes, size_t at, size_t character) const;
  bool isWholeWord(const QString& text, qsizetype start, qsizetype length) const;
  void readCodePage();
  void choosePrefilter();
  // sequences: a double-byte code page's bytes of each character; null in
  // UTF-8.
  void chooseVariants(const std::vector<std::vector<std::string>>* sequences);

  const WordListModel& m_rows;
  FindOptions m_options;
  Page m_page = Page::Other;
  std::array<char16_t, 256> m_byteText{};  // single-byte: each byte's character
  std::array<bool, 256> m_byteExact{};     // single-byte: the character encodes back to it
  std::vector<int16_t> m_charByte;         // single-byte: a character's byte, or -1
  Prefilter m_prefilter = Prefilter::None;
  std::string m_bytes;                      // the pattern's bytes, folded under Prefilter::Folded
  std::array<unsigned char, 256> m_fold{};  // a byte's class: equal classes match
  std::array<size_t, 256> m_skip{};         // the byte search's shift after a text byte
  std::vector<std::vector<std::string>> m_variants;  // per character of the pattern
};

struct ReplaceResult {
  int count = 0;        // matches replaced
  CellChanges changes;  // one per cell changed, rows in order
  int skipped = 0;      // cells with matches left alone: their bytes do not decode exactly
  QString refusal;      // non-empty: nothing replaced, and this says why

  bool refused() const { return !refusal.isEmpty(); }
};

// Replaces the match when it still stands there; else nothing changes.
ReplaceResult replaceMatch(const Finder& finder, const FindMatch& match,
                           const QString& replacement);
// Replaces every match in the scope. Only the cells that hold a match
// change; a cell whose bytes do not decode exactly is skipped (replacing
// there would change bytes the author never saw). A replacement the code
// page cannot hold refuses the whole replace. Without copyBefore each
// change's before is left empty: for a step that takes the bytes before
// from the cells themselves (CellChangesCommand), so that a replace over the
// whole list never holds its cells three times.
ReplaceResult replaceAll(const Finder& finder, const QString& replacement, bool copyBefore = true);

}  // namespace glosswork
