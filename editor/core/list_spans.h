// The rows of an opened list's bytes, as spans of those bytes: the model
// takes the bytes as they were read (WordListModel::adoptRows) rather than
// a copy of each cell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "word_list_model.h"

namespace glosswork {

// A TAB list: one row for each line with a TAB (headword before the first
// TAB, definition after it); lines ended by LF, CR LF or a lone CR; a UTF-8
// byte-order mark at the start and zero bytes are not the rows' (a line
// with zero bytes is written again without them, in its own place in
// bytes); empty lines are no rows. skipped gets the lines without a TAB
// (1 for the first line). Throws std::bad_alloc.
struct TabListRows {
  std::vector<WordListModel::RowSpan> rows;
  std::vector<size_t> skipped;
};
TabListRows tabListRows(std::string& bytes);

// The converted list of a CSV list: headword TAB definition on each line,
// then CR LF, LF or a lone CR; text from its first TAB on is left out.
// entries: the rows expected, for the room. Throws std::bad_alloc.
std::vector<WordListModel::RowSpan> convertedListRows(std::string_view text, size_t entries);

}  // namespace glosswork
