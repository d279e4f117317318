// The cell changes the grid's tools (paste, clear, replace) hand to the
// document, as one undo step: the document's CellChange.
#pragma once

#include <vector>

#include "document.h"

namespace glosswork {

using CellChanges = std::vector<CellChange>;

}  // namespace glosswork
