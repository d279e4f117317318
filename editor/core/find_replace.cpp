/*
 * Searches the cells of a word list, which are bytes in some code page, and works out replacements
 * as a list of changes without touching the list. A Finder first learns the code page and then
 * picks a prefilter for its pattern, both in its constructor. The searches ask mayMatch about a
 * cell's raw bytes, decode only the cells that pass, and let matchFrom decide on the decoded text.
 * The prefilter may therefore let too many cells through but must not turn away one that matches.
 * The tables belong to the code page and options of that moment: a change in either needs a new
 * Finder.
 */
#include "find_replace.h"

#include <QChar>
#include <QUtf8StringView>
#include <algorithm>
#include <cstring>  // memmem
#include <map>
#include <memory>

#include "cell_delegate.h"  // missingCharacterText
#include "word_list_model.h"

namespace glosswork {

namespace {

constexpr int kColumns = 2;  // WordListModel::kColumnCount

// The Windows code pages of one byte per character: the bytes of a match
// are the pattern's bytes (or, ignoring case, bytes of the same class).
bool isSingleByteCodePage(const std::string& codePage) {
  static const char* const kPages[] = {
      "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253",
      "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258"};
  // The names are compared letter by letter. A page spelled otherwise becomes Page::Other, where
  // every nonempty cell is decoded by the model.
  return std::any_of(std::begin(kPages), std::end(kPages),
                     [&](const char* page) { return codePage == page; });
}

// The double-byte Windows code pages: a character is one byte or a lead and
// a trail byte.
bool isDoubleByteCodePage(const std::string& codePage) {
  return codePage == "windows-932" || codePage == "windows-936" || codePage == "windows-949" ||
         codePage == "windows-950";
}

// For each character of a double-byte code page, every byte sequence that
// decodes to it alone (a code page may map two sequences to one character).
using ByteSequences = std::vector<std::vector<std::string>>;

// Built at the first request for a code page and kept until the program ends. The outer index is
// the UTF-16 unit, hence 0x10000 entries.
const ByteSequences& sequencesOf(const WordListModel& rows) {
  static std::map<std::string, std::unique_ptr<ByteSequences>> tables;
  std::unique_ptr<ByteSequences>& table = tables[rows.codePage()];
  if (table) return *table;
  table = std::make_unique<ByteSequences>(0x10000);
  auto add = [&](const std::string& bytes) {
    const QString text = rows.decode(bytes);
    // Also drops a pair that is really two characters of one byte each, as it decodes to a text of
    // length 2.
    if (text.size() != 1) return;
    const char16_t c = text.at(0).unicode();
    // The converter's substitutes stand for bytes it cannot read.
    if (c == QChar::ReplacementCharacter || c == 0x1A) return;
    (*table)[c].push_back(bytes);
  };
  for (int lead = 0; lead < 256; ++lead) {
    add(std::string(1, static_cast<char>(lead)));
    if (lead < 0x80) continue;
    for (int trail = 0x21; trail < 256; ++trail)
      add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
  return *table;
}

// ASCII letters that a character beyond ASCII equals when case is ignored
// (KELVIN SIGN and k, LONG S and s): in UTF-8 such a match has no ASCII
// bytes to find.
const std::array<bool, 128>& asciiWithFarPartners() {
  static const std::array<bool, 128> partners = [] {
    std::array<bool, 128> out{};
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const char16_t folded = QChar(static_cast<char16_t>(c)).toCaseFolded().unicode();
      if (folded < 0x80) {
        // Both cases are set because the pattern is looked up as typed: KELVIN SIGN folds to k, so
        // k and K are both marked.
        out[folded] = true;
        out[QChar(folded).toUpper().unicode()] = true;
      }
    }
    return out;
  }();
  return partners;
}

// Marks count, so a combining accent right after a match means that the word goes on.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

}  // namespace

Finder::Finder(const WordListModel& rows, FindOptions options)
    : m_rows(rows), m_options(std::move(options)) {
  // The order matters: choosePrefilter reads m_page and m_byteText, which readCodePage sets.
  readCodePage();
  choosePrefilter();
}

void Finder::readCodePage() {
  const std::string& page = m_rows.codePage();
  m_page = page == "UTF-8"              ? Page::Utf8
           : isSingleByteCodePage(page) ? Page::SingleByte
           : isDoubleByteCodePage(page) ? Page::DoubleByte
                                        : Page::Other;
  if (m_page != Page::SingleByte) return;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const QString text = m_rows.decode(one);
    if (text.size() != 1) {
      // Not one character per byte after all: the model decodes.
      m_page = Page::Other;
      return;
    }
    m_byteText[b] = text.at(0).unicode();
    std::string back;
    // A byte is exact when its character encodes to that very byte. Of two bytes that show the
    // same character at most one is exact; a cell with the other is skipped when replacing, since
    // encoding its text would change that byte.
    m_byteExact[b] = m_rows.encode(text, back) && back == one;
  }
  // -1 stands for a character that no exact byte gives. The entries are 16 bits wide to hold it
  // beside 0 to 255.
  m_charByte.assign(0x10000, -1);
  for (int b = 255; b >= 0; --b)
    if (m_byteExact[b]) m_charByte[m_byteText[b]] = static_cast<int16_t>(b);
}

bool Finder::encode(const QString& text, std::string& bytes, qsizetype* failedAt) const {
  switch (m_page) {
    case Page::Utf8:
      // An unpaired surrogate has no UTF-8 form and toUtf8 would put in a substitute, so such text
      // goes to the model.
      if (QStringView(text).isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        return true;
      }
      break;
    case Page::SingleByte: {
      bytes.resize(static_cast<size_t>(text.size()));
      for (qsizetype i = 0; i < text.size(); ++i) {
        const int16_t b = m_charByte[text.at(i).unicode()];
        // One character without a byte hands the whole text to the model, which gets failedAt to
        // report the place; the bytes written so far are not used.
        if (b < 0) return m_rows.encode(text, bytes, failedAt);
        bytes[static_cast<size_t>(i)] = static_cast<char>(b);
      }
      return true;
    }
    case Page::DoubleByte:
    case Page::Other: break;
  }
  return m_rows.encode(text, bytes, failedAt);
}

QString Finder::textOf(std::string_view bytes) const {
  switch (m_page) {
    case Page::Utf8:
      // Bytes that are not valid UTF-8 are left to the model's own decoding.
      if (QUtf8StringView(bytes).isValidUtf8()) return QString::fromUtf8(bytes);
      break;
    case Page::SingleByte: {
      // The uninitialized text is filled completely by the loop, as this kind of page gives one
      // UTF-16 unit per byte.
      QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
      char16_t* out = reinterpret_cast<char16_t*>(text.data());
      for (unsigned char c : bytes) *out++ = m_byteText[c];
      return text;
    }
    case Page::DoubleByte:
    case Page::Other: break;
  }
  return m_rows.decode(bytes);
}

// Asks whether the bytes survive decoding and encoding. replaceInCell depends on it, because it
// encodes the whole cell anew and not just the replaced part.
bool Finder::showsExactly(std::string_view bytes) const {
  switch (m_page) {
    case Page::Utf8:
      if (QUtf8StringView(bytes).isValidUtf8()) return true;
      break;
    case Page::SingleByte:
      return std::all_of(bytes.begin(), bytes.end(),
                         [this](char c) { return m_byteExact[static_cast<unsigned char>(c)]; });
    case Page::DoubleByte:
    case Page::Other: break;
  }
  return m_rows.showsExactly(bytes);
}

void Finder::choosePrefilter() {
  m_prefilter = Prefilter::None;
  const QString& pattern = m_options.pattern;
  // U+FFFD in the decoded text can stand for various unreadable bytes, so no byte string can be
  // looked for in its place. The prefilter stays None and the cells are decoded.
  if (pattern.isEmpty() || pattern.contains(QChar::ReplacementCharacter)) return;
  if (m_page == Page::DoubleByte) {
    // sequencesOf leaves 0x1A out as a substitute, so a pattern with it would have no sequences to
    // look for.
    if (!pattern.contains(QChar(0x1A))) chooseVariants(&sequencesOf(m_rows));
    return;
  }
  if (m_page == Page::Other) return;  // an unknown code page: decode every cell
  // A pattern the page cannot encode may still equal a cell's text when case is ignored, so this
  // also keeps None and does not rule out every cell.
  if (!m_rows.encode(pattern, m_bytes)) return;
  for (int b = 0; b < 256; ++b) m_fold[b] = static_cast<unsigned char>(b);
  if (m_options.matchCase) {
    m_prefilter = Prefilter::Exact;
    return;
  }
  if (m_page == Page::SingleByte) {
    // A byte's class is the first byte whose character folds to the same.
    for (int b = 0; b < 256; ++b) {
      const QChar folded = QChar(m_byteText[b]).toCaseFolded();
      // In windows-1252, 0x61 (a) finds 0x41 (A) first and takes 0x41 as its class. The UTF-8
      // branch folds to lower case instead; either will do, as pattern and text go through the
      // same table.
      for (int first = 0; first < b; ++first) {
        if (QChar(m_byteText[first]).toCaseFolded() == folded) {
          m_fold[b] = m_fold[first];
          break;
        }
      }
    }
  } else {
    const auto& far = asciiWithFarPartners();
    for (QChar c : pattern) {
      // Folding single bytes works only while all partners are ASCII: "cat" keeps the byte table,
      // while "kit" needs variants because KELVIN SIGN takes three bytes.
      if (c.unicode() >= 0x80 || far[c.unicode()]) {
        chooseVariants(nullptr);
        return;
      }
    }
    for (int b = 'A'; b <= 'Z'; ++b) m_fold[b] = static_cast<unsigned char>(b - 'A' + 'a');
  }
  m_prefilter = Prefilter::Folded;
  // findFolded folds the text's bytes only, so the pattern must already be in classes.
  for (char& c : m_bytes) c = static_cast<char>(m_fold[static_cast<unsigned char>(c)]);
  // Horspool's shifts on byte classes.
  const size_t m = m_bytes.size();
  std::array<size_t, 256> byClass;
  byClass.fill(m);
  // The last byte is left out, so no shift is 0 and the search moves on every time. A later place
  // overwrites an earlier one and leaves the smaller shift: for "anna", a gives 3, n gives 1 and
  // all others 4.
  for (size_t i = 0; i + 1 < m; ++i) byClass[static_cast<unsigned char>(m_bytes[i])] = m - 1 - i;
  // Indexed by the text's byte itself: the class's lookup is not on the
  // loop's chain of loads.
  for (int b = 0; b < 256; ++b) m_skip[b] = byClass[m_fold[b]];
}

void Finder::chooseVariants(const std::vector<std::vector<std::string>>* sequences) {
  // Every character of the pattern as the bytes of each character that
  // equals it (ignoring case, each that folds to the same): in UTF-8 its
  // one encoding, in a double-byte code page every sequence that decodes to
  // it. The bytes a match must hold.
  const QString& pattern = m_options.pattern;
  // Returns with m_prefilter still None, as choosePrefilter set it.
  for (QChar c : pattern)
    if (c.isSurrogate()) return;  // beyond the BMP: the decoded text decides
  m_variants.assign(static_cast<size_t>(pattern.size()), {});
  const bool matchCase = m_options.matchCase;
  // Goes through the whole BMP for each new Finder of this kind. For "k" in UTF-8, ignoring case,
  // the list becomes K, k and the three bytes of KELVIN SIGN.
  for (char32_t x = 0; x <= 0xFFFF; ++x) {
    if (x >= 0xD800 && x <= 0xDFFF) continue;
    const QChar one(static_cast<char16_t>(x));
    const QChar folded = one.toCaseFolded();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
      const QChar p = pattern.at(i);
      if (matchCase ? p != one : p.toCaseFolded() != folded) continue;
      std::vector<std::string>& variants = m_variants[static_cast<size_t>(i)];
      // A position that ends up without any variant makes findVariants turn down every cell.
      if (sequences) {
        const std::vector<std::string>& bytes = (*sequences)[x];
        variants.insert(variants.end(), bytes.begin(), bytes.end());
      } else {
        variants.push_back(QString(one).toStdString());
      }
    }
  }
  m_prefilter = Prefilter::Variants;
}

// Tries the variants in turn and goes back to the next when the rest does not fit, since they may
// differ in length. The place never passes the end of bytes, as it moves only over bytes that
// compared equal, so compare() does not throw.
bool Finder::variantsAt(std::string_view bytes, size_t at, size_t character) const {
  if (character == m_variants.size()) return true;
  for (const std::string& v : m_variants[character])
    if (bytes.compare(at, v.size(), v) == 0 && variantsAt(bytes, at + v.size(), character + 1))
      return true;
  return false;
}

bool Finder::findVariants(std::string_view bytes) const {
  if (m_variants.empty()) return false;
  for (const std::string& first : m_variants.front()) {
    // Goes on by one byte and not by one character. In a double-byte page a hit may thus begin on
    // a trail byte; the decoded text then rejects it.
    for (size_t at = bytes.find(first); at != std::string::npos; at = bytes.find(first, at + 1))
      if (variantsAt(bytes, at + first.size(), 1)) return true;
  }
  return false;
}

// Needs a pattern of at least one byte, which choosePrefilter ensures by leaving at once for an
// empty one.
bool Finder::findFolded(std::string_view bytes) const {
  const size_t m = m_bytes.size();
  const size_t n = bytes.size();
  if (m > n) return false;
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* pattern = reinterpret_cast<const unsigned char*>(m_bytes.data());
  const unsigned char last = pattern[m - 1];
  for (size_t i = 0; i + m <= n;) {
    // The byte under the window's end decides the shift, whether or not the window matched. For
    // "nan" in "banana", the window at 0 ends on n, fails on b and moves by 2; at 2 it matches.
    const unsigned char c = text[i + m - 1];
    if (m_fold[c] == last) {
      size_t k = 0;
      while (k + 1 < m && m_fold[text[i + k]] == pattern[k]) ++k;
      if (k + 1 == m) return true;
    }
    i += m_skip[c];
  }
  return false;
}

// False is final and the cell is not decoded; true only means that the decoded text has to be
// searched.
bool Finder::mayMatch(std::string_view bytes) const {
  if (m_options.pattern.isEmpty()) return false;
  switch (m_prefilter) {
    case Prefilter::None: return !bytes.empty();
    case Prefilter::Exact:
      return memmem(bytes.data(), bytes.size(), m_bytes.data(), m_bytes.size()) != nullptr;
    case Prefilter::Folded: return findFolded(bytes);
    case Prefilter::Variants: return findVariants(bytes);
  }
  return true;
}

bool Finder::inScope(int column) const {
  switch (m_options.scope) {
    case FindScope::Headwords: return column == 0;
    case FindScope::Definitions: return column == 1;
    case FindScope::Both: return column == 0 || column == 1;
  }
  return false;
}

bool Finder::isWholeWord(const QString& text, qsizetype start, qsizetype length) const {
  if (start > 0) {
    const QChar before = text.at(start - 1);
    // The n of a line-break escape ends the word before it.
    const bool escape = before == u'n' && start > 1 && text.at(start - 2) == u'\\';
    // In the text one\ntwo with a written-out escape, "two" starts at 5 with n at 4 and the
    // backslash at 3, so it counts as a whole word.
    if (!escape && isWordCharacter(before)) return false;
  }
  const qsizetype end = start + length;
  return end >= text.size() || !isWordCharacter(text.at(end));
}

qsizetype Finder::matchFrom(const QString& text, qsizetype from) const {
  const Qt::CaseSensitivity cs = m_options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const qsizetype length = m_options.pattern.size();
  // After a match that is no whole word the search goes on one character later, not behind it, so
  // an overlapping one is still seen.
  for (qsizetype at = text.indexOf(m_options.pattern, from, cs); at >= 0;
       at = text.indexOf(m_options.pattern, at + 1, cs)) {
    if (!m_options.wholeWord || isWholeWord(text, at, length)) return at;
  }
  return -1;
}

QList<qsizetype> Finder::matchesIn(const QString& text) const {
  QList<qsizetype> starts;
  if (m_options.pattern.isEmpty()) return starts;
  // Matches must not overlap, as they are to be replaced together: "aa" in "aaaa" gives 0 and 2.
  for (qsizetype at = matchFrom(text, 0); at >= 0;
       at = matchFrom(text, at + m_options.pattern.size()))
    starts << at;
  return starts;
}

FindMatch Finder::next(const TextPosition& from) const {
  FindMatch match;
  const int rows = m_rows.rowCount();
  if (m_options.pattern.isEmpty() || rows == 0) return match;
  const qsizetype cells = qsizetype{rows} * kColumns;
  // Cells are numbered row by row, so row 3, column 1 is cell 7. The clamp keeps a position
  // outside the list usable.
  const qsizetype first =
      std::clamp<qsizetype>(qsizetype{from.row} * kColumns + from.column, 0, cells - 1);
  // Once round: from's cell from its offset, the cells after it, the cells
  // before it, and from's cell before its offset last.
  for (qsizetype step = 0; step <= cells; ++step) {
    const qsizetype cell = (first + step) % cells;
    const int row = static_cast<int>(cell / kColumns);
    const int column = static_cast<int>(cell % kColumns);
    if (!inScope(column)) continue;
    const std::string_view bytes = m_rows.bytes(row, column);
    if (!mayMatch(bytes)) continue;
    const QString text = textOf(bytes);
    qsizetype at;
    if (step == 0) {
      at = matchFrom(text, std::max<qsizetype>(from.offset, 0));
    } else {
      at = matchFrom(text, 0);
      // Looking at the first match is enough: if it starts at or after the offset, none starts
      // before it, and those from the offset on were searched at step 0.
      if (step == cells && at >= from.offset) at = -1;
    }
    if (at < 0) continue;
    match.row = row;
    match.column = column;
    match.start = at;
    match.length = m_options.pattern.size();
    // With 20 cells and first at 18, a match in cell 1 comes at step 3, and 21 >= 20 tells that
    // the end was passed.
    match.wrapped = first + step >= cells;
    return match;
  }
  return match;
}

FindMatch Finder::previous(const TextPosition& from) const {
  FindMatch match;
  const int rows = m_rows.rowCount();
  if (m_options.pattern.isEmpty() || rows == 0) return match;
  const qsizetype cells = qsizetype{rows} * kColumns;
  const qsizetype first =
      std::clamp<qsizetype>(qsizetype{from.row} * kColumns + from.column, 0, cells - 1);
  for (qsizetype step = 0; step <= cells; ++step) {
    // In C++ the remainder of a negative number is negative: for first 0, step 3 and 20 cells it
    // is -3, which the added 20 turns into cell 17.
    const qsizetype cell = ((first - step) % cells + cells) % cells;
    const int row = static_cast<int>(cell / kColumns);
    const int column = static_cast<int>(cell % kColumns);
    if (!inScope(column)) continue;
    const std::string_view bytes = m_rows.bytes(row, column);
    if (!mayMatch(bytes)) continue;
    const QString text = textOf(bytes);
    qsizetype last = -1;
    // Reads the cell forwards and keeps the last start that counts. It steps by one character, so
    // overlapping matches are found too, unlike in matchesIn.
    for (qsizetype at = matchFrom(text, 0); at >= 0; at = matchFrom(text, at + 1)) {
      // The offset itself is excluded, or searching back from a match would find the same one
      // again.
      if (step == 0 && at >= from.offset) break;
      if (step == cells && at < from.offset) continue;
      last = at;
    }
    if (last < 0) continue;
    match.row = row;
    match.column = column;
    match.start = last;
    match.length = m_options.pattern.size();
    match.wrapped = first - step < 0;
    return match;
  }
  return match;
}

// Guards a replacement against a match gone stale: the row may be gone, the cell edited or the
// question changed. matchFrom tests the whole-word rule again as well.
bool Finder::stillMatches(const FindMatch& match) const {
  if (!match.found() || match.row >= m_rows.rowCount() || !inScope(match.column) ||
      match.length != m_options.pattern.size())
    return false;
  const QString text = textOf(m_rows.bytes(match.row, match.column));
  return matchFrom(text, match.start) == match.start;
}

// Counts matches as replaceAll does, without overlaps and several to a cell.
int Finder::countAll() const {
  int count = 0;
  for (int row = 0; row < m_rows.rowCount(); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!inScope(column)) continue;
      const std::string_view bytes = m_rows.bytes(row, column);
      if (mayMatch(bytes)) count += static_cast<int>(matchesIn(textOf(bytes)).size());
    }
  }
  return count;
}

namespace {

// The cell's text with the matches at starts replaced, or a refusal.
bool replaceInCell(const Finder& finder, int row, int column, const QString& text,
                   const QList<qsizetype>& starts, const QString& replacement, bool copyBefore,
                   ReplaceResult& result) {
  const WordListModel& rows = finder.rows();
  const std::string_view before = rows.bytes(row, column);
  // A skipped cell is no failure: true lets replaceAll go on to the next cell.
  if (!finder.showsExactly(before)) {
    ++result.skipped;
    return true;
  }
  const qsizetype length = finder.options().pattern.size();
  QString replaced;
  replaced.reserve(text.size() + starts.size() * (replacement.size() - length));
  qsizetype from = 0;
  // starts must ascend without overlap, or the length start - from would be negative. For "a cat,
  // cat" with starts 2 and 7 and "dog", from goes 0, 5, 10 and the pieces are "a ", "dog", ", ",
  // "dog" and an empty rest.
  for (qsizetype start : starts) {
    replaced.append(QStringView(text).sliced(from, start - from));
    replaced.append(replacement);
    from = start + length;
  }
  replaced.append(QStringView(text).sliced(from));
  std::string after;
  qsizetype at = 0;
  if (!finder.encode(replaced, after, &at)) {
    // Throws away the changes gathered from earlier cells too, so that a refusal leaves nothing to
    // apply.
    result = ReplaceResult();
    result.refusal = QStringLiteral("%1\nNothing was replaced.")
                         .arg(missingCharacterText(replaced, at, rows.codePage()));
    return false;
  }
  result.count += static_cast<int>(starts.size());
  // A replacement that leaves the bytes the same is counted but gives no change.
  if (after != before)
    result.changes.push_back(
        {row, column, copyBefore ? std::string(before) : std::string(), std::move(after)});
  return true;
}

}  // namespace

ReplaceResult replaceMatch(const Finder& finder, const FindMatch& match,
                           const QString& replacement) {
  ReplaceResult result;
  // The empty result, with neither count nor refusal, tells FindBar::replace to search instead.
  if (!finder.stillMatches(match)) return result;
  const QString text = finder.textOf(finder.rows().bytes(match.row, match.column));
  replaceInCell(finder, match.row, match.column, text, {match.start}, replacement, true, result);
  return result;
}

ReplaceResult replaceAll(const Finder& finder, const QString& replacement, bool copyBefore) {
  ReplaceResult result;
  const WordListModel& rows = finder.rows();
  // A replacement the code page cannot hold is told before any cell.
  std::string encoded;
  qsizetype at = 0;
  // Checked even if nothing would match, and at is then a place in the replacement itself, not in
  // some cell's text.
  if (!rows.encode(replacement, encoded, &at)) {
    result.refusal = QStringLiteral("%1\nNothing was replaced.")
                         .arg(missingCharacterText(replacement, at, rows.codePage()));
    return result;
  }
  for (int row = 0; row < rows.rowCount(); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!finder.inScope(column)) continue;
      const std::string_view bytes = rows.bytes(row, column);
      if (!finder.mayMatch(bytes)) continue;
      const QString text = finder.textOf(bytes);
      const QList<qsizetype> starts = finder.matchesIn(text);
      if (starts.isEmpty()) continue;
      // False means a refusal, and result then holds nothing but its message.
      if (!replaceInCell(finder, row, column, text, starts, replacement, copyBefore, result))
        return result;
    }
  }
  return result;
}

}  // namespace glosswork
