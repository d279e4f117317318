// A copy of the document's rows for a worker thread, packed: every cell's
// bytes one after another in one block, with where each cell ends. A large
// list is then one allocation (mapped apart and handed back whole when the
// copy goes) rather than two for each row, and the copy is made in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/list_rows.h"

namespace glosswork {

class WordListModel;

class PackedRows final : public qv::RowSource {
 public:
  PackedRows() = default;
  // The rows of words as they stand.
  explicit PackedRows(const WordListModel& words);

  size_t rowCount() const override { return m_ends.size() / 2; }
  std::string_view headword(size_t row) const override { return cell(2 * row); }
  std::string_view definition(size_t row) const override { return cell(2 * row + 1); }
  // The bytes held: the cells' and their ends'.
  size_t heldBytes() const { return m_bytes.capacity() + m_ends.capacity() * sizeof(uint64_t); }

 private:
  std::string_view cell(size_t i) const {
    const uint64_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
  }

  std::string m_bytes;
  std::vector<uint64_t> m_ends;  // headword, then definition, of each row
};

}  // namespace glosswork
