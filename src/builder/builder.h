// The database builder's single entry point.
#pragma once

namespace qv {

// Loads the sorted working file named by the input path and writes the
// database to the output path. Returns false after a fatal report; the
// build's working files are then gone (unless --debug).
[[nodiscard]] bool buildDictionary();

}  // namespace qv
