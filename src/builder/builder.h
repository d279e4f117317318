// The database builder's single entry point.
#pragma once

namespace qv {

// Loads the sorted working file named by the input path and writes the
// database to the output path. False after a fatal report.
bool buildDictionary();

}  // namespace qv
