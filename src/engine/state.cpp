#include "engine/state.h"

#include <cstring>

#include "engine/diagnostics.h"

namespace qv {

Language g_sourceLanguage;

void resetEngineState() {
  std::memset(&g_settings, 0, sizeof g_settings);
  resetBuildState();
  freeBuildState();
  for (int level = 0; level < 4; ++level) clearPrefixLevel(level);
  g_build.longestHeadword_ = 0;
  g_conversion = ConversionState{ScanState::FieldStart, 0, 0, 1, 0};
  g_failureMark = 0;
  resetDiagnostics("", false);
  g_host = Host::Compiler;
  resetSinks();
  g_sourceLanguage.reset();
}

}  // namespace qv
