/*
 * Keeps the word list as rows of pointers and lengths into shared blocks of encoded bytes, and
 * presents it to Qt's views as decoded text. A load hands one block and its spans to adoptRows; a
 * later edit appends its bytes to a tail block through assign and store and redirects the cell,
 * leaving the old bytes behind. m_liveBytes counts the bytes the cells point at and m_heldBytes
 * those the blocks hold, and compact rewrites the list when the two drift far apart. Typed text
 * comes in through setData, which encodes it, while setBytes and exchangeBytes take encoded bytes.
 */
#include "word_list_model.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "base/locale_services.h"

namespace glosswork {

WordListModel::WordListModel(QObject* parent) : QAbstractTableModel(parent) {
  (void)m_text.open("UTF-8");
}

int WordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int WordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant WordListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return decode(bytes(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::BackgroundRole && m_marks) {
    QColor colour;
    if (m_marks->mark(index.row(), index.column(), &colour, nullptr)) return colour;
  }
  if (role == Qt::ToolTipRole && m_marks) {
    QString tooltip;
    if (m_marks->mark(index.row(), index.column(), nullptr, &tooltip)) return tooltip;
  }
  return {};
}

void WordListModel::setCellMarks(std::shared_ptr<const CellMarks> marks) {
  // Null over null changes nothing, so the views need not repaint; any other call refreshes the
  // colours and tooltips of the whole list.
  if (!marks && !m_marks) return;
  m_marks = std::move(marks);
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                     {Qt::BackgroundRole, Qt::ToolTipRole});
}

bool WordListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
  QString text = value.toString();
  // A line break would split the entry in the saved list: in a definition it
  // becomes the list's line-break escape, in a headword a space.
  if (text.contains(u'\n') || text.contains(u'\r')) {
    // The pair goes first so that it counts as one break: a CR LF in a headword gives one space,
    // not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const bool word = index.column() == kWordColumn;
    text.replace(QStringLiteral("\n"), word ? QStringLiteral(" ") : QString::fromLatin1("\\n"));
    emit lineBreaksReplaced(index.column());
  }
  const std::string_view target = bytes(index.row(), index.column());
  // Unchanged text succeeds without the edited signal, so an editor closed as it was opened leaves
  // no edit.
  if (text == decode(target)) return true;
  // Bytes the code page cannot show would come back as other bytes (U+FFFD)
  // from an edit of the text shown: such a cell can be emptied, not edited.
  if (!text.isEmpty() && !showsExactly(target)) {
    emit undecodableEditRefused(index.row() + 1);
    return false;
  }
  std::string encoded;
  if (!encode(text, encoded)) return false;
  // With a handler set, the model writes nothing here: storing the bytes and telling the views is
  // left to the handler.
  if (m_editHandler) {
    m_editHandler(index.row(), index.column(), std::move(encoded));
  } else {
    assign(m_entries[static_cast<size_t>(index.row())], index.column(), encoded);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  }
  emit edited();
  return true;
}

Qt::ItemFlags WordListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant WordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return m_headers[section];
    return {};
  }
  if (section < 0 || section >= rowCount()) return {};
  // The fixed first column: the row numbers, 1 for the first entry.
  if (role == Qt::DisplayRole) return QString::number(section + 1);
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

bool WordListModel::insertRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || row > rowCount() || count < 1) return false;
  // Room is taken before the views are told: a failed allocation then throws with the list
  // unchanged and no insertion left half announced.
  m_entries.reserve(m_entries.size() + static_cast<size_t>(count));
  beginInsertRows(QModelIndex(), row, row + count - 1);
  m_entries.insert(m_entries.begin() + row, static_cast<size_t>(count), Cells{});
  endInsertRows();
  return true;
}

bool WordListModel::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
  beginRemoveRows(QModelIndex(), row, row + count - 1);
  // Only the live count drops; the bytes stay in their blocks until compact or a replacement frees
  // them.
  for (int r = row; r < row + count; ++r) m_liveBytes -= bytesOf(m_entries[static_cast<size_t>(r)]);
  m_entries.erase(m_entries.begin() + row, m_entries.begin() + row + count);
  endRemoveRows();
  return true;
}

namespace {

// True when rows is one run of neighbours.
bool oneRun(const std::vector<int>& rows) {
  // Needs ascending rows without duplicates: 4, 5, 6 span 3 and are 3 rows, while 4, 6, 7 span 4.
  return !rows.empty() && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
}

// The room of a new block for edits: large enough that a long run of edits
// makes few blocks, small enough that a few edits hold little.
size_t editBlockRoom(size_t needed, size_t held) {
  // A sixteenth of the bytes held, kept between 64 KiB and 4 MiB: 32 MiB held gives 2 MiB. A
  // longer text gets a block of its own length.
  return std::max(needed, std::clamp<size_t>(held / 16, size_t{64} << 10, size_t{4} << 20));
}

}  // namespace

// Appends the bytes to the tail block and returns their address, null for none. Cells point
// straight into the blocks, so a block is never grown past its reserved room; a text that does not
// fit starts a new one.
const char* WordListModel::store(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  if (!m_tail || m_tail->capacity() - m_tail->size() < bytes.size()) {
    std::string block;
    block.reserve(editBlockRoom(bytes.size(), m_heldBytes));
    // A deque leaves its earlier blocks in place when one is added, so the cells' pointers stay
    // good.
    m_blocks.push_back(std::move(block));
    m_tail = &m_blocks.back();
  }
  // Within the block's room: the bytes before stay where they are.
  const size_t at = m_tail->size();
  m_tail->append(bytes);
  m_heldBytes += bytes.size();
  return m_tail->data() + at;
}

void WordListModel::assign(Cells& cells, int column, std::string_view bytes) {
  // A cell holds at most 4 GiB less one byte; no list comes near it.
  if (bytes.size() > UINT32_MAX) bytes = bytes.substr(0, UINT32_MAX);
  // Stored before the cell is touched, so a failed allocation leaves it whole. The old bytes stay
  // behind: replacing 5 bytes by 3 lowers the live count by 2 and raises the held count by 3.
  const char* at = store(bytes);
  const auto length = static_cast<uint32_t>(bytes.size());
  if (column == kWordColumn) {
    m_liveBytes = m_liveBytes - cells.wordLength + length;
    cells.word = at;
    cells.wordLength = length;
  } else {
    m_liveBytes = m_liveBytes - cells.definitionLength + length;
    cells.definition = at;
    cells.definitionLength = length;
  }
}

WordListModel::Cells WordListModel::cellsOf(const Entry& entry) {
  Cells cells;
  assign(cells, kWordColumn, entry.word);
  assign(cells, kDefinitionColumn, entry.definition);
  return cells;
}

WordListModel::Entry WordListModel::entryOf(const Cells& cells) const {
  Entry entry;
  if (cells.wordLength) entry.word.assign(cells.word, cells.wordLength);
  if (cells.definitionLength) entry.definition.assign(cells.definition, cells.definitionLength);
  return entry;
}

// The rows are the places the entries have afterwards, ascending and without duplicates: x and y
// at 1 and 3 in A, B, C give A, x, B, y, C. With the same rows it undoes takeEntries. Nothing
// happens when the two counts differ.
void WordListModel::insertEntries(const std::vector<int>& rows, std::vector<Entry> entries) {
  if (rows.empty() || rows.size() != entries.size()) return;
  const size_t total = m_entries.size() + rows.size();
  std::vector<Cells> cells;
  cells.reserve(entries.size());
  for (const Entry& entry : entries) cells.push_back(cellsOf(entry));
  if (oneRun(rows)) {
    const auto at = static_cast<std::ptrdiff_t>(rows.front());
    m_entries.reserve(total);
    beginInsertRows(QModelIndex(), rows.front(), rows.back());
    m_entries.insert(m_entries.begin() + at, cells.begin(), cells.end());
    endInsertRows();
    return;
  }
  // One pass: each old entry moves once, into its place among the new ones.
  std::vector<Cells> merged;
  merged.reserve(total);
  size_t old = 0;
  size_t added = 0;
  for (size_t row = 0; row < total; ++row) {
    if (added < rows.size() && static_cast<size_t>(rows[added]) == row)
      merged.push_back(cells[added++]);
    else if (old < m_entries.size())
      merged.push_back(m_entries[old++]);
  }
  // Scattered rows are told as a reset, which costs the views their selection and current cell; a
  // single run keeps them.
  beginResetModel();
  m_entries.swap(merged);
  endResetModel();
}

std::vector<WordListModel::Entry> WordListModel::takeEntries(const std::vector<int>& rows) {
  std::vector<Entry> taken;
  // Only the ends are compared with the list, so the rows must be ascending; an end out of range
  // takes nothing.
  if (rows.empty() || rows.back() >= rowCount() || rows.front() < 0) return taken;
  taken.reserve(rows.size());
  for (int row : rows) {
    const Cells& cells = m_entries[static_cast<size_t>(row)];
    taken.push_back(entryOf(cells));
    m_liveBytes -= bytesOf(cells);
  }
  if (oneRun(rows)) {
    const auto first = m_entries.begin() + rows.front();
    const auto last = m_entries.begin() + rows.back() + 1;
    beginRemoveRows(QModelIndex(), rows.front(), rows.back());
    m_entries.erase(first, last);
    endRemoveRows();
    return taken;
  }
  beginResetModel();
  size_t next = 0;
  size_t kept = 0;
  // Closes the gaps in place: taking 1 and 3 from A to E moves C to 1 and E to 2, and 3 rows stay.
  for (size_t row = 0; row < m_entries.size(); ++row) {
    if (next < rows.size() && static_cast<size_t>(rows[next]) == row) {
      ++next;
    } else {
      if (kept != row) m_entries[kept] = m_entries[row];
      ++kept;
    }
  }
  m_entries.resize(kept);
  endResetModel();
  return taken;
}

int WordListModel::removeEmptyRows() {
  auto empty = [](const Cells& cells) {
    return cells.wordLength == 0 && cells.definitionLength == 0;
  };
  const size_t first = static_cast<size_t>(std::find_if(m_entries.begin(), m_entries.end(), empty) -
                                           m_entries.begin());
  // Found before the reset, so a list without empty rows leaves the views undisturbed.
  if (first == m_entries.size()) return 0;
  // One pass over the entries, whatever the number of runs of empty rows.
  beginResetModel();
  const auto kept = std::remove_if(m_entries.begin() + static_cast<std::ptrdiff_t>(first),
                                   m_entries.end(), empty);
  const int removed = static_cast<int>(m_entries.end() - kept);
  m_entries.erase(kept, m_entries.end());
  endResetModel();
  return removed;
}

void WordListModel::resize(int rows) {
  if (rows < 0) rows = 0;
  const int old = rowCount();
  if (rows > old) {
    m_entries.reserve(static_cast<size_t>(rows));
    beginInsertRows(QModelIndex(), old, rows - 1);
    m_entries.resize(static_cast<size_t>(rows));
    endInsertRows();
  } else if (rows < old) {
    beginRemoveRows(QModelIndex(), rows, old - 1);
    for (int r = rows; r < old; ++r) m_liveBytes -= bytesOf(m_entries[static_cast<size_t>(r)]);
    m_entries.resize(static_cast<size_t>(rows));
    endRemoveRows();
    // Give a large list's memory back when it shrinks to a small one.
    if (m_entries.capacity() > 2 * m_entries.size() + 1024) m_entries.shrink_to_fit();
    // With no text left the blocks go too; m_entries is moved in and comes back by the swap.
    if (m_liveBytes == 0) replaceBlocks({}, std::move(m_entries), 0);
  }
}

void WordListModel::clearCells() {
  for (Cells& cells : m_entries) cells = Cells{};
  replaceBlocks({}, std::move(m_entries), 0);
  if (!m_entries.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

// Puts the rows and the blocks they point into in place together. The swaps move no string, so
// pointers taken beforehand stay good, and the old blocks are freed on return. No signal is sent:
// a caller that changes what is shown must tell the views.
void WordListModel::replaceBlocks(std::deque<std::string> blocks, std::vector<Cells> rows,
                                  size_t held) {
  m_blocks.swap(blocks);
  m_entries.swap(rows);
  // The next edit opens a new block instead of growing the adopted one.
  m_tail = nullptr;
  m_heldBytes = held;
  m_liveBytes = 0;
  for (const Cells& cells : m_entries) m_liveBytes += bytesOf(cells);
}

void WordListModel::setRows(std::vector<std::pair<std::string, std::string>>& rows) {
  // Written as the TAB form saves them, in one block: a build reads them
  // in place.
  size_t size = 0;
  for (const auto& row : rows) size += row.first.size() + row.second.size() + 3;
  std::string text;
  text.reserve(size);
  std::vector<RowSpan> spans;
  spans.reserve(rows.size());
  for (auto& row : rows) {
    // For cat and Katze the word is at 0, the definition at 4 and the next row at 11.
    RowSpan span{text.size(), row.first.size(), text.size() + row.first.size() + 1,
                 row.second.size()};
    text.append(row.first).append(1, '\t').append(row.second).append("\r\n");
    spans.push_back(span);
    // Frees each source string once copied, where clearing would keep its memory; the caller's
    // vector is left with empty pairs.
    std::string().swap(row.first);
    std::string().swap(row.second);
  }
  adoptRows(std::move(text), spans);
}

void WordListModel::adoptRows(std::string text, const std::vector<RowSpan>& rows) {
  std::vector<Cells> cells(rows.size());
  std::deque<std::string> blocks;
  // Moved into place before any address is taken, as a short string carries its characters along
  // when it moves. The spans must lie within the text.
  blocks.push_back(std::move(text));
  const std::string& block = blocks.back();
  for (size_t k = 0; k < rows.size(); ++k) {
    const RowSpan& span = rows[k];
    Cells& c = cells[k];
    c.wordLength = static_cast<uint32_t>(std::min<size_t>(span.wordLength, UINT32_MAX));
    c.definitionLength = static_cast<uint32_t>(std::min<size_t>(span.definitionLength, UINT32_MAX));
    c.word = c.wordLength ? block.data() + span.word : nullptr;
    c.definition = c.definitionLength ? block.data() + span.definition : nullptr;
  }
  const size_t held = block.size();
  beginResetModel();
  replaceBlocks(std::move(blocks), std::move(cells), held);
  endResetModel();
}

// Gives the whole list as one view of its block while the rows still lie end to end in the tab
// form, else an empty view. An edit points its cell elsewhere and so ends this until the list is
// written anew.
std::string_view WordListModel::tabListInPlace() const {
  if (m_entries.empty() || !m_entries.front().word) return {};
  const char* const start = m_entries.front().word;
  const char* at = start;
  // Each step reads no further than the byte after the bytes just matched,
  // which is in their block (a block's string ends with a zero).
  for (const Cells& c : m_entries) {
    if (c.wordLength == 0 || c.word != at) return {};
    at += c.wordLength;
    if (*at != '\t') return {};
    ++at;
    if (c.definitionLength != 0 && c.definition != at) return {};
    at += c.definitionLength;
    if (at[0] != '\r' || at[1] != '\n') return {};
    at += 2;
  }
  // Removed first rows do no harm, as the view may begin inside the block; it must reach the
  // block's end, so removed last rows give an empty view.
  for (const std::string& block : m_blocks)
    if (start >= block.data() && start < block.data() + block.size())
      return at == block.data() + block.size() ? std::string_view(start, size_t(at - start))
                                               : std::string_view();
  return {};
}

void WordListModel::compact() {
  // Waits until the blocks hold over twice the live bytes plus 1 MiB: with 10 MiB live, more than
  // 21 MiB. Views taken from bytes or tabListInPlace before the rewrite dangle after it.
  if (m_heldBytes <= 2 * m_liveBytes + (size_t{1} << 20)) return;
  std::string text;
  text.reserve(m_liveBytes + 3 * m_entries.size());
  std::vector<RowSpan> spans;
  spans.reserve(m_entries.size());
  for (const Cells& c : m_entries) {
    RowSpan span{text.size(), c.wordLength, text.size() + c.wordLength + 1, c.definitionLength};
    text.append(c.word ? std::string_view(c.word, c.wordLength) : std::string_view())
        .append(1, '\t')
        .append(c.definition ? std::string_view(c.definition, c.definitionLength)
                             : std::string_view())
        .append("\r\n");
    spans.push_back(span);
  }
  // The same rows and bytes: the view hears of nothing.
  std::vector<Cells> cells(m_entries.size());
  std::deque<std::string> blocks;
  blocks.push_back(std::move(text));
  const std::string& block = blocks.back();
  for (size_t k = 0; k < spans.size(); ++k) {
    Cells& c = cells[k];
    c.wordLength = m_entries[k].wordLength;
    c.definitionLength = m_entries[k].definitionLength;
    c.word = c.wordLength ? block.data() + spans[k].word : nullptr;
    c.definition = c.definitionLength ? block.data() + spans[k].definition : nullptr;
  }
  const size_t held = block.size();
  replaceBlocks(std::move(blocks), std::move(cells), held);
}

// Throws std::out_of_range for a row past the end. The view points into a block: later edits leave
// its bytes alone, but replacing the blocks ends it.
std::string_view WordListModel::bytes(int row, int column) const {
  const Cells& cells = m_entries.at(static_cast<size_t>(row));
  const char* at = column == kWordColumn ? cells.word : cells.definition;
  // An empty cell's view points at something all the same: callers hand it
  // to memcmp and memchr, which take no null pointer even for no bytes.
  if (!at) return std::string_view("", 0);
  return std::string_view(at, column == kWordColumn ? cells.wordLength : cells.definitionLength);
}

// Takes the bytes as they are, with no edit handler, code page check or edited signal; a cell out
// of range is ignored.
void WordListModel::setBytes(int row, int column, std::string bytes) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return;
  assign(m_entries[static_cast<size_t>(row)], column, bytes);
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

std::string WordListModel::exchangeBytes(int row, int column, std::string bytes) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return bytes;
  // Copied before the write and returned, so a second call with the result puts the cell back; out
  // of range, the caller's own bytes come back.
  std::string before(this->bytes(row, column));
  assign(m_entries[static_cast<size_t>(row)], column, bytes);
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
  return before;
}

void WordListModel::setCodePage(const std::string& codePage) {
  if (codePage == m_text.codePage()) return;
  // The stored bytes stay and are only read differently; a code page that cannot be opened gives
  // UTF-8.
  if (!m_text.open(codePage)) (void)m_text.open("UTF-8");
  if (!m_entries.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

// True when decoding and encoding give back the same bytes, so an edit of the shown text loses
// nothing.
bool WordListModel::showsExactly(std::string_view bytes) const {
  std::string again;
  return encode(decode(bytes), again) && again == bytes;
}

QString WordListModel::decode(std::string_view bytes) const {
  if (bytes.empty()) return QString();
  std::u16string text;
  // Should the decoding fail, each byte is shown as its Latin-1 character, so the cell still shows
  // something.
  if (!m_text.decode(bytes, text))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromStdU16String(text);
}

bool WordListModel::encode(const QString& text, std::string& bytes, qsizetype* failedAt) const {
  size_t at = 0;
  const bool ok = m_text.encode(text.toStdU16String(), bytes, &at);
  if (!ok && failedAt) *failedAt = static_cast<qsizetype>(at);
  return ok;
}

void WordListModel::setHeaderLabels(const QString& word, const QString& definition) {
  m_headers[kWordColumn] = word;
  m_headers[kDefinitionColumn] = definition;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

}  // namespace glosswork
