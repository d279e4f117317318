// The engine's reports in the editor: an error becomes a message box
// captioned "Error" with the error icon, and the step that reported returns.
// Each window owns its link; the engine reaches it only while an EngineRun
// of that window stands, so one window's end never cuts another's off.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/report.h"
#include "pipeline/memory_build.h"  // ForegroundUse

namespace glosswork {

class Prompts;

class EngineLink {
 public:
  // Reports go to prompts and progress steps (1 to 23) to progress, both
  // called inside the engine's call.
  EngineLink(Prompts& prompts, std::function<void(int step)> progress);
  ~EngineLink();
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Errors reported since the last call, which clears the count.
  int takeErrorCount();

  // The engine's notices (its warnings, the lines it lists before a
  // refusal) since the last call, which clears them. An error box shows the
  // pending ones behind its details button.
  QStringList takeNotices();

  // While a build waits for another build's working folder (called about
  // every 100 ms; false gives the build up). Empty: the build waits on.
  void setLockWaitHandler(std::function<bool(const QString& folder)> handler);
  // Called just before an error box of the engine comes up.
  void setBeforeErrorBox(std::function<void()> hook);

  // How an error box names the line of the word list an error is about
  // (Open: the file's line, a build: the grid's row); at the start of each
  // run, the file's line.
  void setErrorLineName(std::function<QString(uint32_t line)> name);

 private:
  friend class EngineRun;
  friend struct LinkSinks;

  Prompts& prompts_;
  std::function<void(int)> progress_;
  std::function<bool(const QString&)> lockWait_;
  std::function<void()> beforeErrorBox_;
  std::function<QString(uint32_t)> lineName_;
  bool fileLines_ = true;  // lineName_ names the file's lines
  int errorCount_ = 0;
  QStringList notices_;
};

// A build drops the engine's notices: they name the lines of its temporary
// list, and the window tells the changes by the grid's rows instead.
enum class Notices { Keep, Drop };

// One Open, build or settings reset of a window, from its first call into
// the engine to its last. Begins with the engine in its start state
// (resetEngineState) and then in its editor form with its default settings
// and the link's sinks; ends with the link and the sinks that were there
// before. Nothing of an earlier run carries over. A background job of the
// engine is stopped and waited for first: the author's command goes first.
class EngineRun {
 public:
  explicit EngineRun(EngineLink& link, Notices notices = Notices::Keep);
  ~EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // False after the report of settings that could not be made (no TEMP),
  // and while another window's build runs (nothing was reset then).
  [[nodiscard]] bool ready() const { return ready_; }

 private:
  // First: a background job (a check, a preview build) stops and ends
  // before anything here looks at the engine.
  qv::ForegroundUse foreground_;
  EngineLink* savedLink_;
  qv::Host savedHost_;
  std::optional<qv::SinkScope> sinks_;
  bool ready_ = false;
};

}  // namespace glosswork
