/*
 * Sorts a list of indices instead of the rows themselves. Each nonempty word is cut as a build
 * would cut it, the engine sorts the cut words, and the resulting indices are mapped back to grid
 * rows. The two helpers then test or invert such an order, which must hold each row number exactly
 * once.
 */
#include "headword_sort.h"

#include <cstdint>
#include <string_view>

#include "base/locale_services.h"
#include "input/length_pass.h"  // firstCutHeadword
#include "input/sort.h"         // headwordOrder
#include "word_list_model.h"

namespace glosswork {

bool headwordSortOrder(const WordListModel& rows, const std::string& language, bool unicode,
                       std::vector<int>& order) {
  order.clear();
  qv::Language collation;
  if (!language.empty() &&
      !collation.select(language.c_str(),
                        unicode ? qv::Language::Text::Utf8 : qv::Language::Text::CodePage))
    return false;
  // The headwords as the build's first line of each entry holds them.
  std::vector<std::string> cut;
  // Runs parallel to cut: entryRows[i] is the grid row that cut[i] came from. Rows with an empty
  // word leave gaps, so an index into cut is not a row number.
  std::vector<int> entryRows;
  std::vector<int> others;
  for (int row = 0; row < rows.rowCount(); ++row) {
    const std::string_view word = rows.bytes(row, WordListModel::kWordColumn);
    if (word.empty()) {
      others.push_back(row);
      continue;
    }
    // A TAB in the word ends the headword of the saved line; the rest of the
    // word begins its definition.
    std::string_view head = word;
    // The cut depends on the definition's size, so bytes moved out of the word must be counted
    // here. For the word "ab", TAB, "cd" with a 3-byte definition, the head is "ab" and the size
    // becomes 3 + (5 - 2) = 6, the TAB included.
    size_t definition = rows.bytes(row, WordListModel::kDefinitionColumn).size();
    if (const size_t tab = head.find('\t'); tab != std::string_view::npos) {
      definition += head.size() - tab;
      head = head.substr(0, tab);
    }
    cut.push_back(qv::firstCutHeadword(head, definition, unicode));
    entryRows.push_back(row);
  }
  // These views point into cut, so they are made only once cut has stopped growing.
  const std::vector<std::string_view> headwords(cut.begin(), cut.end());
  const std::vector<uint32_t> sorted = qv::headwordOrder(headwords, collation);
  order.reserve(static_cast<size_t>(rows.rowCount()));
  for (uint32_t i : sorted) order.push_back(entryRows[i]);
  order.insert(order.end(), others.begin(), others.end());
  return true;
}

bool isIdentityOrder(const std::vector<int>& order) {
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] != static_cast<int>(i)) return false;
  return true;
}

// For {2, 0, 1} the result is {1, 2, 0}: row 2 went to place 0, so inverse[2] is 0. A value
// outside 0 to size - 1 would write out of bounds.
std::vector<int> inverseOrder(const std::vector<int>& order) {
  std::vector<int> inverse(order.size());
  for (size_t i = 0; i < order.size(); ++i)
    inverse[static_cast<size_t>(order[i])] = static_cast<int>(i);
  return inverse;
}

}  // namespace glosswork
