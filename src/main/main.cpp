// qvmakerc: the console dictionary compiler. Parse, run one pipeline, exit.
#include <csignal>
#include <cstdio>

#include "base/cleanup.h"
#include "engine/pipeline.h"
#include "engine/settings.h"
#include "options.h"

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) a write past it then fails with
  // EFBIG and is reported, where the signal would end the run unexplained.
  std::signal(SIGXFSZ, SIG_IGN);
  // Working copies, chunk files and the database's temporary file go when a
  // fatal report ends the run, and when it is interrupted.
  qv::installRunCleanup();
  qv::printBanner();
  qv::setDefaultSettings();
  if (qv::parseOptions(argc, argv) == 0) return 0;
  qv::kPipelines[qv::sourceFormatIndex()]();
  std::fflush(stdout);
  return 0;
}
