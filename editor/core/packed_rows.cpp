/*
 * Packs the grid's cells into one string in two passes: the first adds up the sizes, so that the
 * second appends without the block having to grow.
 */
#include "packed_rows.h"

#include "word_list_model.h"

namespace glosswork {

PackedRows::PackedRows(const WordListModel& words) {
  const int rows = words.rowCount();
  size_t total = 0;
  for (int row = 0; row < rows; ++row)
    total += words.bytes(row, WordListModel::kWordColumn).size() +
             words.bytes(row, WordListModel::kDefinitionColumn).size();
  m_bytes.reserve(total);
  m_ends.reserve(2 * static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row)
    for (int column : {WordListModel::kWordColumn, WordListModel::kDefinitionColumn}) {
      m_bytes += words.bytes(row, column);
      // Rows ("ab", "cde") and ("", "f") give the ends 2, 5, 5, 6; an empty cell repeats the end
      // before it.
      m_ends.push_back(m_bytes.size());
    }
}

}  // namespace glosswork
