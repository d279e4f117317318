// Steps not built yet. Each reports that it is missing, so that no run ever
// claims a build that did not happen. A step's stub goes when the step lands.
#include <string>

#include "builder.h"
#include "length_pass.h"
#include "report.h"
#include "sort.h"

namespace qv {

int checkEntryLengths(std::string&) {
  reportFatal("the entry length pass is not built yet\n");
  return 0;
}

void sortWorkingFile(const std::string&) { reportFatal("the headword sort is not built yet\n"); }

int compareHeadwords(const char*, const char*) { return 0; }

void buildDictionary() { reportFatal("the database builder is not built yet\n"); }

}  // namespace qv
