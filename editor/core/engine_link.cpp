#include "engine_link.h"

#include <QString>

#include "editor_texts.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "prompts.h"

namespace glosswork {

namespace {

// The engine's sinks are plain functions, so the prompts they reach are
// process-wide like the engine's own state.
Prompts* g_prompts = nullptr;
int g_errorCount = 0;
std::function<void(int)>* g_progress = nullptr;

void showProgress(int step) {
  if (g_progress && *g_progress) (*g_progress)(step);
}

void showEngineError(const char* message) {
  ++g_errorCount;
  if (!g_prompts) return;
  QString text = QString::fromUtf8(message);
  while (text.endsWith(u'\n')) text.chop(1);
  g_prompts->message(BoxIcon::Error, kErrorCaption, text);
}

// The lines the compiler shows on its console during a build have no place
// in the window.
void dropText(const char*) {}

void installSinks() {
  qv::g_host = qv::Host::Editor;
  qv::setFatalSink(&showEngineError);
  // A read error is an error box too: the editor goes on.
  qv::setScannerFailureSink(&showEngineError);
  qv::setProgressSink(&showProgress);
  qv::setTextSink(&dropText);
}

}  // namespace

void connectEngine(Prompts& prompts, std::function<void(int step)> progress) {
  static std::function<void(int)> current;
  current = std::move(progress);
  g_progress = &current;
  g_prompts = &prompts;
  g_errorCount = 0;
  installSinks();
}

bool restartEngine() {
  qv::resetEngineState();
  installSinks();
  return qv::setDefaultSettings();
}

void disconnectEngine() {
  qv::resetSinks();
  if (g_progress) *g_progress = nullptr;
  g_progress = nullptr;
  qv::g_host = qv::Host::Compiler;
  g_prompts = nullptr;
}

int takeEngineErrorCount() {
  const int count = g_errorCount;
  g_errorCount = 0;
  return count;
}

}  // namespace glosswork
