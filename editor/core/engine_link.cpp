#include "engine_link.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <utility>

#include "editor_texts.h"
#include "engine/diagnostics.h"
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
QStringList g_notices;
std::function<QString(uint32_t)> g_lineName;
bool g_fileLines = true;  // g_lineName names the file's lines
std::function<bool(const QString&)> g_lockWait;
std::function<void()> g_beforeErrorBox;

QString fileLineName(uint32_t line) {
  return QStringLiteral("At line %1 of %2.")
      .arg(line)
      .arg(QFileInfo(QFile::decodeName(qv::g_diagnostics.wordList.c_str())).fileName());
}

void showProgress(int step) {
  if (g_progress && *g_progress) (*g_progress)(step);
}

void showEngineError(const char* message) {
  ++g_errorCount;
  if (!g_prompts) return;
  QString text = QString::fromUtf8(message);
  while (text.endsWith(u'\n')) text.chop(1);
  // The system's reason, when the step gave one: "could not write x file:
  // No space left on device".
  const QString reason = QString::fromLocal8Bit(qv::takeFatalReason());
  if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
  // An error about one line names it as the author finds it.
  const uint32_t line = qv::g_diagnostics.fatalLine;
  qv::setFatalLine(0);
  const QString where = line != 0 && g_lineName ? g_lineName(line) : QString();
  // The scanner counts the entries' lines; the box names the file's line,
  // and one box gives one number.
  const QString parsing = QStringLiteral("Error parsing at line: ");
  if (line != 0 && g_fileLines && text.startsWith(parsing)) text = parsing + QString::number(line);
  if (!where.isEmpty()) text += QStringLiteral("\n\n") + where;
  if (g_beforeErrorBox) g_beforeErrorBox();
  g_prompts->report(BoxIcon::Error, kErrorCaption, text, takeEngineNotices().join(u'\n'));
}

// Without the compiler's name: the box is the editor's.
void keepNotice(const char* line) {
  QString text = QString::fromUtf8(line);
  for (const QString& prefix : {QStringLiteral("qvmakerc warning: "), QStringLiteral("qvmakerc: ")})
    if (text.startsWith(prefix)) {
      text.remove(0, prefix.size());
      break;
    }
  g_notices << text;
}

bool waitForFolder(const char* folder) {
  return !g_lockWait || g_lockWait(QFile::decodeName(folder));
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
  qv::setNoticeSink(&keepNotice);
  qv::setLockWaitSink(&waitForFolder);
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

bool restartEngine(Notices notices) {
  qv::resetEngineState();
  g_notices.clear();
  g_lineName = &fileLineName;
  g_fileLines = true;
  installSinks();
  if (notices == Notices::Drop) qv::setNoticeSink(nullptr);
  return qv::setDefaultSettings();
}

void disconnectEngine() {
  qv::resetSinks();
  if (g_progress) *g_progress = nullptr;
  g_progress = nullptr;
  qv::g_host = qv::Host::Compiler;
  g_prompts = nullptr;
  g_lockWait = nullptr;
  g_beforeErrorBox = nullptr;
}

QStringList takeEngineNotices() { return std::exchange(g_notices, QStringList()); }

void setLockWaitHandler(std::function<bool(const QString& folder)> handler) {
  g_lockWait = std::move(handler);
}

void setBeforeErrorBox(std::function<void()> hook) { g_beforeErrorBox = std::move(hook); }

void setErrorLineName(std::function<QString(uint32_t line)> name) {
  g_fileLines = false;
  g_lineName = std::move(name);
}

int takeEngineErrorCount() {
  const int count = g_errorCount;
  g_errorCount = 0;
  return count;
}

}  // namespace glosswork
