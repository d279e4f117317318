/*
 * Defines the one session object, binds the short global names to its members and puts it back to
 * a known state. A BuildRun that begins and resetEngineState share resetBuildObjects for the
 * per-build half; resetEngineState also zeroes the settings and resets host and sinks. The
 * building flag ties the two ends of a run together, so one run at a time owns that state.
 */
#include "engine/state.h"

#include <cstring>

namespace qv {

EngineSession g_engine;

// The names the steps use, bound to the session once, at constant
// initialisation.
BuildSettings& g_settings = g_engine.settings;
Host& g_host = g_engine.host;
BuildState& g_build = g_engine.build;
ConversionState& g_conversion = g_engine.conversion;
Diagnostics& g_diagnostics = g_engine.diagnostics;
Language& g_sourceLanguage = g_engine.sourceLanguage;
int& g_failureMark = g_engine.failureMark;
MemoryTarget& g_memory = g_engine.memory;

namespace {

void resetBuildObjects(const char* wordList, bool checking) {
  resetBuildState();
  freeBuildState();
  for (int level = 0; level < 4; ++level) clearPrefixLevel(level);
  g_build.longestHeadword_ = 0;
  g_conversion = ConversionState{ScanState::FieldStart, 0, 0, 1, 0};
  resetDiagnostics(wordList, checking);
  g_sourceLanguage.reset();
  g_failureMark = 0;
  g_engine.fatalReason = 0;
  g_memory = MemoryTarget{};
}

}  // namespace

void resetEngineState() {
  std::memset(&g_settings, 0, sizeof g_settings);
  resetBuildObjects("", false);
  g_host = Host::Compiler;
  resetSinks();
  g_engine.building = false;
}

bool buildRunning() { return g_engine.building; }

BuildRun::BuildRun(bool checking) : begun_(!g_engine.building) {
  // A refused run touches nothing, and its destructor, seeing begun_ false, leaves the outer run's
  // flag set.
  if (!begun_) return;
  g_engine.building = true;
  resetBuildObjects(g_settings.inputPath, checking);
}

BuildRun::~BuildRun() {
  if (begun_) g_engine.building = false;
}

}  // namespace qv
