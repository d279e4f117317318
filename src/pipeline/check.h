// --check: a build of the word list up to the database, which is not
// written, and a report of everything the author should know about it.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// How far the list is from each limit of the database format.
struct CheckFigures {
  bool known = false;  // false when the build stopped before loading
  int32_t entries = 0;
  int32_t wordRecords = 0;        // data records of the word chunks
  int32_t definitionRecords = 0;  // and of the definition chunks
  int32_t prefixNodes = 0;
  uint32_t largestNode = 0;  // entries under the largest prefix node
  std::string largestNodePrefix;
};

// The figures of the build state just after loading (the stores still
// there to count), and the prefix tree's added once it is built.
CheckFigures figuresOfTheBuild();
void addPrefixFigures(CheckFigures& figures);

struct CheckResult {
  std::string failure;      // the report of the step that failed; "" when none did
  std::string failureNote;  // the author's line it was about, "qvmakerc: at line ..."
  CheckFigures figures;
  // A build would succeed and every line's entry would reach the database.
  bool passed() const;
};

// Runs the conversion, the length pass, the sort and the builder's loading,
// prefix, compression and packing steps on the word list of the settings,
// in a private folder below the working folder that is removed afterwards;
// writes no database. The diagnostics (engine/diagnostics.h) hold every warning, each
// quoting error (the scan goes on after each) and the groups of equal
// headwords. The engine's sinks are those of before the check afterwards.
// While a build runs in the process the check is refused: nothing is done
// and the failure is kBuildRunning.
CheckResult runCheck();

inline constexpr char kBuildRunning[] = "a build is running in this process already\n";

// The report for standard output: every warning with all its lines, the
// quoting errors, the equal headwords, the figures against the limits and
// the verdict.
std::string formatCheckReport(const CheckResult& result);

}  // namespace qv
