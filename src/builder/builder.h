// The database builder's single entry point.
#pragma once

namespace qv {

class WorkingList;

// Loads the sorted lines of list (loadEntries) and writes the database to
// the output path. Returns false after a fatal report; the build's working
// files are then gone (unless --debug).
[[nodiscard]] bool buildDictionary(WorkingList& list);
// The same for the sorted working file named by the input path.
[[nodiscard]] bool buildDictionary();

}  // namespace qv
