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

// The engine's sinks are plain functions: they reach the link of the run
// that stands now, none outside a run.
EngineLink* g_link = nullptr;

QString fileLineName(uint32_t line) {
  return QStringLiteral("At line %1 of %2.")
      .arg(line)
      .arg(QFileInfo(QFile::decodeName(qv::g_diagnostics.wordList.c_str())).fileName());
}

}  // namespace

// The sinks, as the link's friend.
struct LinkSinks {
  static void showProgress(int step) {
    if (g_link && g_link->progress_) g_link->progress_(step);
  }

  static void showEngineError(const char* message) {
    if (!g_link) return;
    EngineLink& link = *g_link;
    ++link.errorCount_;
    QString text = QString::fromUtf8(message);
    while (text.endsWith(u'\n')) text.chop(1);
    // The system's reason, when the step gave one: "could not write x file:
    // No space left on device".
    const QString reason = QString::fromLocal8Bit(qv::takeFatalReason());
    if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
    // An error about one line names it as the author finds it.
    const uint32_t line = qv::g_diagnostics.fatalLine;
    qv::setFatalLine(0);
    const QString where = line != 0 && link.lineName_ ? link.lineName_(line) : QString();
    // The scanner counts the entries' lines; the box names the file's line,
    // and one box gives one number.
    const QString parsing = QStringLiteral("Error parsing at line: ");
    if (line != 0 && link.fileLines_ && text.startsWith(parsing))
      text = parsing + QString::number(line);
    if (!where.isEmpty()) text += QStringLiteral("\n\n") + where;
    if (link.beforeErrorBox_) link.beforeErrorBox_();
    link.prompts_.report(BoxIcon::Error, kErrorCaption, text, link.takeNotices().join(u'\n'));
  }

  // Without the compiler's name: the box is the editor's.
  static void keepNotice(const char* line) {
    if (!g_link) return;
    QString text = QString::fromUtf8(line);
    for (const QString& prefix :
         {QStringLiteral("qvmakerc warning: "), QStringLiteral("qvmakerc: ")})
      if (text.startsWith(prefix)) {
        text.remove(0, prefix.size());
        break;
      }
    g_link->notices_ << text;
  }

  static bool waitForFolder(const char* folder) {
    return !g_link || !g_link->lockWait_ || g_link->lockWait_(QFile::decodeName(folder));
  }

  // The lines the compiler shows on its console during a build have no
  // place in the window.
  static void dropText(const char*) {}

  static qv::EngineSinks sinks(Notices notices) {
    qv::EngineSinks s;
    s.fatal = &showEngineError;
    // A read error is an error box too: the editor goes on.
    s.scannerFailure = &showEngineError;
    s.progress = &showProgress;
    s.text = &dropText;
    s.notice = notices == Notices::Keep ? &keepNotice : nullptr;
    s.lockWait = &waitForFolder;
    return s;
  }
};

EngineLink::EngineLink(Prompts& prompts, std::function<void(int step)> progress)
    : prompts_(prompts), progress_(std::move(progress)) {}

// A run outlives no window; should one be left standing, its sinks reach
// nothing rather than a window that has gone.
EngineLink::~EngineLink() {
  if (g_link == this) g_link = nullptr;
}

int EngineLink::takeErrorCount() { return std::exchange(errorCount_, 0); }

QStringList EngineLink::takeNotices() { return std::exchange(notices_, QStringList()); }

void EngineLink::setLockWaitHandler(std::function<bool(const QString& folder)> handler) {
  lockWait_ = std::move(handler);
}

void EngineLink::setBeforeErrorBox(std::function<void()> hook) {
  beforeErrorBox_ = std::move(hook);
}

void EngineLink::setErrorLineName(std::function<QString(uint32_t line)> name) {
  fileLines_ = false;
  lineName_ = std::move(name);
}

EngineRun::EngineRun(EngineLink& link, Notices notices)
    : savedLink_(g_link), savedHost_(qv::g_host) {
  // Another window's build is inside one of its sinks (a box it waits on):
  // the engine's state is that build's.
  if (qv::buildRunning()) {
    link.prompts_.message(BoxIcon::Warning, kCaption,
                          QStringLiteral("A build is running. Start the next one when it has "
                                         "finished."));
    return;
  }
  qv::resetEngineState();
  g_link = &link;
  link.notices_.clear();
  link.errorCount_ = 0;
  link.lineName_ = &fileLineName;
  link.fileLines_ = true;
  qv::g_host = qv::Host::Editor;
  sinks_.emplace(LinkSinks::sinks(notices));
  ready_ = qv::setDefaultSettings();
}

EngineRun::~EngineRun() {
  if (!sinks_) return;
  sinks_.reset();
  qv::g_host = savedHost_;
  g_link = savedLink_;
}

}  // namespace glosswork
