// qvmakerc: the console dictionary compiler. Parse, run one pipeline, exit.
#include <csignal>
#include <cstdio>

#include "base/cleanup.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "main/compiler_sinks.h"
#include "main/options.h"
#include "pipeline/check.h"
#include "pipeline/pipeline.h"

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) a write past it then fails with
  // EFBIG and is reported, where the signal would end the run unexplained.
  std::signal(SIGXFSZ, SIG_IGN);
  const qv::SinkScope sinks(qvc::compilerSinks());
  // Working copies, chunk files and the database's temporary file go when a
  // fatal report ends the run, and when it is interrupted.
  qv::installRunCleanup();
  qv::printBanner();
  // The compiler's fatal sink ends the program on every report, so a false
  // step result is not reached here; it is still an error exit.
  if (!qv::setDefaultSettings()) return qvc::kExitFatal;
  switch (qv::parseOptions(argc, argv)) {
    case qv::RunMode::Done: return qvc::kExitSuccess;
    // Nothing was built: make and scripts must see it.
    case qv::RunMode::Refused: return qvc::kExitFatal;
    case qv::RunMode::Check: {
      const qv::CheckResult check = qv::runCheck();
      std::fputs(qv::formatCheckReport(check).c_str(), stdout);
      std::fflush(stdout);
      return check.passed() ? qvc::kExitSuccess : qvc::kExitFatal;
    }
    case qv::RunMode::Build: break;
  }
  const bool built = qv::runPipeline();
  std::fflush(stdout);
  return built ? qvc::kExitSuccess : qvc::kExitFatal;
}
