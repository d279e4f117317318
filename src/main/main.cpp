// qvmakerc: the console dictionary compiler. Parse, run one pipeline, exit.
#include <csignal>
#include <cstdio>

#include "base/cleanup.h"
#include "engine/pipeline.h"
#include "engine/settings.h"
#include "main/compiler_sinks.h"
#include "main/options.h"

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) a write past it then fails with
  // EFBIG and is reported, where the signal would end the run unexplained.
  std::signal(SIGXFSZ, SIG_IGN);
  qvc::installCompilerSinks();
  // Working copies, chunk files and the database's temporary file go when a
  // fatal report ends the run, and when it is interrupted.
  qv::installRunCleanup();
  qv::printBanner();
  // The compiler's fatal sink ends the program on every report, so a false
  // step result is not reached here; it is still an error exit.
  if (!qv::setDefaultSettings()) return qvc::kExitFatal;
  if (!qv::parseOptions(argc, argv)) return qvc::kExitSuccess;
  const bool built = qv::runPipeline();
  std::fflush(stdout);
  return built ? qvc::kExitSuccess : qvc::kExitFatal;
}
