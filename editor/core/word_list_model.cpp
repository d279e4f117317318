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
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const bool word = index.column() == kWordColumn;
    text.replace(QStringLiteral("\n"), word ? QStringLiteral(" ") : QString::fromLatin1("\\n"));
    emit lineBreaksReplaced(index.column());
  }
  std::string& target = cell(index.row(), index.column());
  if (text == decode(target)) return true;
  // Bytes the code page cannot show would come back as other bytes (U+FFFD)
  // from an edit of the text shown: such a cell can be emptied, not edited.
  if (!text.isEmpty() && !showsExactly(target)) {
    emit undecodableEditRefused(index.row() + 1);
    return false;
  }
  std::string encoded;
  if (!encode(text, encoded)) return false;
  if (m_editHandler) {
    m_editHandler(index.row(), index.column(), std::move(encoded));
  } else {
    target = std::move(encoded);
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
  m_entries.reserve(m_entries.size() + static_cast<size_t>(count));
  beginInsertRows(QModelIndex(), row, row + count - 1);
  m_entries.insert(m_entries.begin() + row, static_cast<size_t>(count), Entry{});
  endInsertRows();
  return true;
}

bool WordListModel::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
  beginRemoveRows(QModelIndex(), row, row + count - 1);
  m_entries.erase(m_entries.begin() + row, m_entries.begin() + row + count);
  endRemoveRows();
  return true;
}

namespace {

// True when rows is one run of neighbours.
bool oneRun(const std::vector<int>& rows) {
  return !rows.empty() && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
}

}  // namespace

void WordListModel::insertEntries(const std::vector<int>& rows, std::vector<Entry> entries) {
  if (rows.empty() || rows.size() != entries.size()) return;
  const size_t total = m_entries.size() + rows.size();
  if (oneRun(rows)) {
    const auto at = static_cast<std::ptrdiff_t>(rows.front());
    m_entries.reserve(total);
    beginInsertRows(QModelIndex(), rows.front(), rows.back());
    m_entries.insert(m_entries.begin() + at, std::make_move_iterator(entries.begin()),
                     std::make_move_iterator(entries.end()));
    endInsertRows();
    return;
  }
  // One pass: each old entry moves once, into its place among the new ones.
  std::vector<Entry> merged;
  merged.reserve(total);
  size_t old = 0;
  size_t added = 0;
  for (size_t row = 0; row < total; ++row) {
    if (added < rows.size() && static_cast<size_t>(rows[added]) == row)
      merged.push_back(std::move(entries[added++]));
    else if (old < m_entries.size())
      merged.push_back(std::move(m_entries[old++]));
  }
  beginResetModel();
  m_entries.swap(merged);
  endResetModel();
}

std::vector<WordListModel::Entry> WordListModel::takeEntries(const std::vector<int>& rows) {
  std::vector<Entry> taken;
  if (rows.empty() || rows.back() >= rowCount() || rows.front() < 0) return taken;
  taken.reserve(rows.size());
  if (oneRun(rows)) {
    const auto first = m_entries.begin() + rows.front();
    const auto last = m_entries.begin() + rows.back() + 1;
    taken.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    beginRemoveRows(QModelIndex(), rows.front(), rows.back());
    m_entries.erase(first, last);
    endRemoveRows();
    return taken;
  }
  beginResetModel();
  size_t next = 0;
  size_t kept = 0;
  for (size_t row = 0; row < m_entries.size(); ++row) {
    if (next < rows.size() && static_cast<size_t>(rows[next]) == row) {
      taken.push_back(std::move(m_entries[row]));
      ++next;
    } else {
      if (kept != row) m_entries[kept] = std::move(m_entries[row]);
      ++kept;
    }
  }
  m_entries.resize(kept);
  endResetModel();
  return taken;
}

int WordListModel::removeEmptyRows() {
  auto empty = [](const Entry& entry) { return entry.word.empty() && entry.definition.empty(); };
  const size_t first = static_cast<size_t>(std::find_if(m_entries.begin(), m_entries.end(), empty) -
                                           m_entries.begin());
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
    m_entries.resize(static_cast<size_t>(rows));
    endRemoveRows();
    // Give a large list's memory back when it shrinks to a small one.
    if (m_entries.capacity() > 2 * m_entries.size() + 1024) m_entries.shrink_to_fit();
  }
}

void WordListModel::clearCells() {
  for (Entry& entry : m_entries) {
    std::string().swap(entry.word);
    std::string().swap(entry.definition);
  }
  if (!m_entries.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

void WordListModel::setRows(std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (auto& row : rows) entries.push_back({std::move(row.first), std::move(row.second)});
  beginResetModel();
  m_entries.swap(entries);
  endResetModel();
}

const std::string& WordListModel::bytes(int row, int column) const {
  const Entry& entry = m_entries.at(static_cast<size_t>(row));
  return column == kWordColumn ? entry.word : entry.definition;
}

std::string& WordListModel::cell(int row, int column) {
  Entry& entry = m_entries.at(static_cast<size_t>(row));
  return column == kWordColumn ? entry.word : entry.definition;
}

void WordListModel::setBytes(int row, int column, std::string bytes) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return;
  cell(row, column) = std::move(bytes);
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

std::string WordListModel::exchangeBytes(int row, int column, std::string bytes) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return bytes;
  std::swap(cell(row, column), bytes);
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
  return bytes;
}

void WordListModel::setCodePage(const std::string& codePage) {
  if (codePage == m_text.codePage()) return;
  if (!m_text.open(codePage)) (void)m_text.open("UTF-8");
  if (!m_entries.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

bool WordListModel::showsExactly(const std::string& bytes) const {
  std::string again;
  return encode(decode(bytes), again) && again == bytes;
}

QString WordListModel::decode(const std::string& bytes) const {
  if (bytes.empty()) return QString();
  std::u16string text;
  if (!m_text.decode(bytes, text)) return QString::fromLatin1(bytes);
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
