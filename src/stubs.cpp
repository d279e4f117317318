// Steps not built yet. Each reports that it is missing, so that no run ever
// claims a build that did not happen. A step's stub goes when the step lands.
#include <string>

#include "builder.h"
#include "report.h"

namespace qv {

void buildDictionary() { reportFatal("the database builder is not built yet\n"); }

}  // namespace qv
