// The rows in the order a build puts their entries, so that the grid lists
// the words as the viewer does: the engine's own key of each headword (as
// the length pass shortens it and the sort reads it) under the chosen
// language, equal keys in the grid's order. Rows without a headword are no
// entry: they follow every entry, in the grid's order.
#pragma once

#include <string>
#include <vector>

namespace glosswork {

class WordListModel;

// order[i] is the row that goes to place i. False, with order empty, for a
// language name that is not known; an empty name is the byte order of the
// "C" state. unicode: the dictionary's headwords are UTF-8 whatever the
// language. Throws std::bad_alloc.
bool headwordSortOrder(const WordListModel& rows, const std::string& language, bool unicode,
                       std::vector<int>& order);

// True when order leaves every row where it is.
bool isIdentityOrder(const std::vector<int>& order);
// The order that undoes order.
std::vector<int> inverseOrder(const std::vector<int>& order);

}  // namespace glosswork
