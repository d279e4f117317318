// qvmakerc: the console dictionary compiler. Parse, run one pipeline, exit.
#include <cstdio>

#include "options.h"
#include "pipeline.h"
#include "settings.h"

int main(int argc, char** argv) {
  qv::printBanner();
  qv::setDefaultSettings();
  if (qv::parseOptions(argc, argv) == 0) return 0;
  qv::kPipelines[qv::sourceFormatIndex()]();
  std::fflush(stdout);
  return 0;
}
