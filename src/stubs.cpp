// Steps not built yet. Each reports that it is missing, so that no run ever
// claims a build that did not happen. A step's stub goes when the step lands.
#include <string>

#include "csv_scanner.h"
#include "report.h"

namespace qv {

std::string convertCsv() {
  reportFatal("the CSV conversion is not built yet\n");
  return std::string();
}

}  // namespace qv
