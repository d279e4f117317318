// qvmakerc: the console dictionary compiler. Parse, run one pipeline, exit.
#include <csignal>
#include <cstdio>

#include "engine/pipeline.h"
#include "engine/settings.h"
#include "options.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) a write past it then fails with
  // EFBIG and is reported, where the signal would end the run unexplained.
  std::signal(SIGXFSZ, SIG_IGN);
  qv::printBanner();
  qv::setDefaultSettings();
  switch (qv::parseOptions(argc, argv)) {
    case qv::RunMode::Done: return kExitSuccess;
    // Nothing was built: make and scripts must see it.
    case qv::RunMode::Refused: return kExitFailure;
    case qv::RunMode::Check: break;  // TODO check
    case qv::RunMode::Build: break;
  }
  qv::kPipelines[qv::sourceFormatIndex()]();
  std::fflush(stdout);
  return kExitSuccess;
}
