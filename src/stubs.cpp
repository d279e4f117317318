// Steps not built yet. Each reports that it is missing, so that no run ever
// claims a build that did not happen. A step's stub goes when the step lands.
#include <string>

#include "csv_scanner.h"
#include "length_pass.h"
#include "report.h"
#include "sort.h"

namespace qv {

std::string convertCsv() {
  reportFatal("the CSV conversion is not built yet\n");
  return std::string();
}

int checkEntryLengths(std::string&) {
  reportFatal("the entry length pass is not built yet\n");
  return 0;
}

void sortWorkingFile(const std::string&) { reportFatal("the headword sort is not built yet\n"); }

int compareHeadwords(const char*, const char*) { return 0; }

}  // namespace qv
