/*
 * Turns a check's findings into compact lines and answers questions about them by line or by cell.
 * fromCheck copies the texts and stored headwords into m_pool, where the items point by offset and
 * size, then builds m_cells, an index of items sorted by cell. The grid's marks, storedHeadword
 * and parts find their lines through that index; the panel reads by line number: items first, then
 * the figures, then the line made by setReach. Texts are decoded on demand through m_words, so the
 * model given to fromCheck must outlive the list.
 */
#include "problem_list.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "format/db_format.h"
#include "format/word_list_format.h"

namespace glosswork {

namespace {

// A change the build makes and keeps the entry (shortened, cut, folded);
// the rest keep it from the database as it stands.
bool isFault(qv::Finding kind) {
  switch (kind) {
    case qv::Finding::HeadwordShortened:
    case qv::Finding::DefinitionCut:
    case qv::Finding::FieldsFolded:
    case qv::Finding::ColumnHeader: return false;
    default: return true;
  }
}

// The answer becomes the item's kDefinitionColumn flag, which decides the cell a line marks and
// the cell whose length is measured; other kinds belong to the word column.
bool onDefinition(qv::Finding kind) {
  switch (kind) {
    case qv::Finding::DefinitionCut:
    case qv::Finding::FieldsFolded:
    case qv::Finding::NoHeadword: return true;
    default: return false;
  }
}

QString figureLine(const char* what, long long value, long long limit) {
  return QStringLiteral("%1: %2 of %3").arg(QString::fromLatin1(what)).arg(value).arg(limit);
}

// Offsets and sizes are held in 32 bits: a larger number is clamped to 4294967295 and does not
// wrap round to a small one.
uint32_t narrow(size_t n) {
  return static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// Returns where the bytes start. Nothing separates them from what is added next, so the caller
// must keep the size as well.
uint32_t ProblemList::pooled(const std::string& bytes) {
  const uint32_t at = narrow(m_pool.size());
  m_pool += bytes;
  return at;
}

ProblemList ProblemList::fromCheck(const qv::RowCheck& check, const WordListModel& words) {
  ProblemList list;
  list.m_words = &words;
  list.m_items.reserve(check.findings.size() + 1);
  for (const qv::RowFinding& f : check.findings) {
    Item item;
    item.kind = static_cast<uint8_t>(f.kind);
    item.flags = static_cast<uint8_t>((onDefinition(f.kind) ? kDefinitionColumn : 0) |
                                      (isFault(f.kind) ? kFault : 0));
    item.text = list.pooled(f.text);
    item.textSize = narrow(f.text.size());
    item.detail = static_cast<uint16_t>(std::min<uint32_t>(f.detail, 0xFFFF));
    item.stored = narrow(list.m_pool.size());
    for (const std::string& s : f.stored) {
      // A stored headword goes in as its length, high byte first, then its bytes: 300 bytes are
      // led by 0x01 and 0x2C. The bytes are cut to the same n that the length tells, or storedOf
      // would look for the next headword in the wrong place.
      const size_t n = std::min<size_t>(s.size(), 0xFFFF);
      list.m_pool += static_cast<char>(n >> 8);
      list.m_pool += static_cast<char>(n & 0xFF);
      list.m_pool.append(s, 0, n);
    }
    item.storedSize = narrow(list.m_pool.size()) - item.stored;
    // A negative row is the header line and has no cell in the model: cellBytes stays 0, as it
    // does for a row past the model's end.
    if (f.row >= 0 && f.row < words.rowCount())
      item.cellBytes = narrow(words.bytes(static_cast<int>(f.row), onDefinition(f.kind)).size());
    if (f.rows.empty()) {
      item.row = static_cast<int32_t>(f.row);
      list.m_items.push_back(item);
    } else {
      // The rows of a group share one copy of the text and the stored headwords; their items
      // differ in the row alone.
      for (int64_t r : f.rows) {
        item.row = static_cast<int32_t>(r);
        list.m_items.push_back(item);
      }
    }
  }
  if (!check.failure.empty()) {
    Item item;
    item.kind = kFailure;
    item.flags = kFault;
    item.row = check.failureRow >= 0 ? static_cast<int32_t>(check.failureRow) : -1;
    item.text = list.pooled(check.failure);
    item.textSize = narrow(check.failure.size());
    list.m_items.push_back(item);
  }
  for (uint32_t i = 0; i < list.m_items.size(); ++i) {
    const Item& item = list.m_items[i];
    if (item.row < 0) continue;
    ++list.m_rowLines;
    // A failure that names a row is counted but marks no cell, so tooltip, which casts the kind to
    // a qv::Finding, does not meet kFailure.
    if (item.kind != kFailure) list.m_cells.push_back(i);
  }
  const auto cellOf = [&list](uint32_t i) {
    const Item& item = list.m_items[i];
    return std::pair(item.row, item.flags & kDefinitionColumn);
  };
  // Stable, so that the lines of one cell keep the panel's order in its tooltip. cell searches by
  // this same order, row and then column flag: the two must change together.
  std::stable_sort(list.m_cells.begin(), list.m_cells.end(),
                   [&](uint32_t a, uint32_t b) { return cellOf(a) < cellOf(b); });
  list.m_items.shrink_to_fit();
  list.m_pool.shrink_to_fit();
  list.m_cells.shrink_to_fit();

  const qv::CheckFigures& fig = check.figures;
  if (fig.known) {
    list.m_notes << figureLine("Entries", fig.entries, qv::db::kMaxEntries)
                 << figureLine("Word data records", fig.wordRecords, qv::db::kMaxDataRecordsPerKind)
                 << figureLine("Definition data records", fig.definitionRecords,
                               qv::db::kMaxDataRecordsPerKind)
                 << figureLine("Prefix nodes", fig.prefixNodes, qv::db::kMaxPrefixNodes)
                 << figureLine("Largest prefix node (entries)", fig.largestNode,
                               qv::db::kMaxNodeEntries) +
                        QStringLiteral(" \"%1\"").arg(words.decode(fig.largestNodePrefix));
  }
  return list;
}

void ProblemList::setReach(const qv::RepeatedNodeReach* reach) {
  // Cleared first, so that a call with null also takes away the line of an earlier call.
  m_reach.clear();
  if (reach == nullptr || reach->headwords == 0) return;
  QStringList prefixes;
  for (const std::string& p : reach->prefixes) prefixes << QString::fromStdString(p);
  m_reach = QStringLiteral(
                "%1 headwords are reached only through a repeated prefix node (%2), for "
                "example %3: a viewer that stops at the first matching node misses them")
                .arg(reach->headwords)
                .arg(prefixes.join(QStringLiteral(", ")))
                .arg(QString::fromStdString(reach->example));
}

int ProblemList::row(size_t line) const { return line < m_items.size() ? m_items[line].row : -1; }

int ProblemList::column(size_t line) const {
  return line < m_items.size() && (m_items[line].flags & kDefinitionColumn) != 0
             ? WordListModel::kDefinitionColumn
             : WordListModel::kWordColumn;
}

bool ProblemList::fault(size_t line) const {
  return line < m_items.size() && (m_items[line].flags & kFault) != 0;
}

qv::Finding ProblemList::kind(size_t line) const {
  return line < m_items.size() && m_items[line].kind != kFailure
             ? static_cast<qv::Finding>(m_items[line].kind)
             : qv::Finding::LineSkipped;
}

QString ProblemList::text(size_t line) const {
  if (line >= m_items.size()) {
    line -= m_items.size();
    return line < static_cast<size_t>(m_notes.size()) ? m_notes[static_cast<qsizetype>(line)]
                                                      : m_reach;
  }
  const Item& item = m_items[line];
  const QString text = m_words->decode(m_pool.substr(item.text, item.textSize));
  if (item.kind == kFailure) {
    const QString failure = QStringLiteral("A build would fail: %1").arg(text.trimmed());
    return item.row >= 0 ? QStringLiteral("Row %1: %2").arg(item.row + 1).arg(failure) : failure;
  }
  // Rows count from 0 in the model and from 1 on the screen. The text is filled in last, so a
  // percent sign and digit inside it are not taken for a place marker.
  return item.row >= 0 ? QStringLiteral("Row %1: %2").arg(item.row + 1).arg(text)
                       : QStringLiteral("Header line: %1").arg(text);
}

// Walks the lengths and bytes that fromCheck wrote: with a storedSize of 7, a first length of 5
// moves at on by 2 + 5 and ends the loop. A storedSize of 0 gives an empty list.
std::vector<std::string> ProblemList::storedOf(const Item& item) const {
  std::vector<std::string> stored;
  size_t at = item.stored;
  const size_t end = static_cast<size_t>(item.stored) + item.storedSize;
  while (at + 2 <= end) {
    // The casts matter where char is signed: a length byte of 0xC8 would read as -56 and not as
    // 200.
    const size_t n = (static_cast<size_t>(static_cast<uint8_t>(m_pool[at])) << 8) |
                     static_cast<uint8_t>(m_pool[at + 1]);
    stored.push_back(m_pool.substr(at + 2, n));
    at += 2 + n;
  }
  return stored;
}

// The cell's length against what the viewer keeps, or what the build does.
QString ProblemList::tooltip(const Item& item) const {
  const auto kind = static_cast<qv::Finding>(item.kind);
  if (kind == qv::Finding::HeadwordShortened)
    return QStringLiteral("%1 bytes: the viewer keeps %2")
        .arg(item.cellBytes)
        .arg(qv::kHeadwordLimit);
  if (kind == qv::Finding::DefinitionCut) {
    QStringList parts;
    for (const std::string& label : storedOf(item)) parts << m_words->decode(label);
    return QStringLiteral("%1 bytes: the viewer keeps %2 of one entry; cut into %3 parts: %4")
        .arg(item.cellBytes)
        .arg(qv::kDefinitionLimit)
        .arg(item.detail)
        .arg(parts.join(QStringLiteral(", ")));
  }
  return m_words->decode(m_pool.substr(item.text, item.textSize));
}

std::pair<const uint32_t*, const uint32_t*> ProblemList::cell(int row, int column) const {
  // The 1 equals the kDefinitionColumn bit that cellOf leaves of the flags, so key and items
  // compare as (row, 0) or (row, 1).
  const std::pair<int, int> key(row, column == WordListModel::kDefinitionColumn ? 1 : 0);
  const auto cellOf = [this](uint32_t i) {
    const Item& item = m_items[i];
    return std::pair<int, int>(item.row, item.flags & kDefinitionColumn);
  };
  const auto first =
      std::lower_bound(m_cells.begin(), m_cells.end(), key,
                       [&](uint32_t i, const std::pair<int, int>& k) { return cellOf(i) < k; });
  const auto last =
      std::upper_bound(first, m_cells.end(), key,
                       [&](const std::pair<int, int>& k, uint32_t i) { return k < cellOf(i); });
  // Equal pointers mean that the cell has no line. They point into m_cells and hold until it
  // changes.
  return {m_cells.data() + (first - m_cells.begin()), m_cells.data() + (last - m_cells.begin())};
}

bool ProblemList::mark(int row, int column, QColor* colour, QString* tooltip) const {
  const auto [first, last] = cell(row, column);
  // An unmarked cell leaves colour and tooltip as the caller had them.
  if (first == last) return false;
  bool anyFault = false;
  QString text;
  for (const uint32_t* i = first; i != last; ++i) {
    const Item& item = m_items[*i];
    anyFault |= (item.flags & kFault) != 0;
    if (tooltip != nullptr) {
      if (i != first) text += QLatin1Char('\n');
      text += this->tooltip(item);
    }
  }
  if (colour != nullptr) *colour = anyFault ? faultColour() : changeColour();
  if (tooltip != nullptr) *tooltip = text;
  return true;
}

// The bytes are returned as stored, not decoded. Should the cell have several such lines, the last
// one with a stored headword wins.
std::string ProblemList::storedHeadword(int row) const {
  std::string headword;
  const auto [first, last] = cell(row, WordListModel::kWordColumn);
  for (const uint32_t* i = first; i != last; ++i) {
    const Item& item = m_items[*i];
    if (static_cast<qv::Finding>(item.kind) != qv::Finding::HeadwordShortened) continue;
    const std::vector<std::string> stored = storedOf(item);
    if (!stored.empty()) headword = stored.front();
  }
  return headword;
}

QStringList ProblemList::parts(int row) const {
  QStringList parts;
  const auto [first, last] = cell(row, WordListModel::kDefinitionColumn);
  for (const uint32_t* i = first; i != last; ++i) {
    const Item& item = m_items[*i];
    if (static_cast<qv::Finding>(item.kind) != qv::Finding::DefinitionCut) continue;
    for (const std::string& label : storedOf(item)) parts << m_words->decode(label);
  }
  return parts;
}

}  // namespace glosswork
