// A change of one cell's bytes, as the grid's tools (paste, clear, replace,
// sort) hand them to the document: a list of them is one undo step.
#pragma once

#include <string>
#include <vector>

namespace glosswork {

struct CellChange {
  int row = 0;  // 0 for the first entry
  int column = 0;
  std::string before;
  std::string after;

  bool operator==(const CellChange&) const = default;
};

using CellChanges = std::vector<CellChange>;

}  // namespace glosswork
