// The engine's reports in the editor: an error becomes a message box
// captioned "Error" with the error icon, and the step that reported returns.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace glosswork {

class Prompts;

// Puts the engine in its editor form with its reports going to prompts and
// its progress steps (1 to 23) to progress, called inside the engine's call.
void connectEngine(Prompts& prompts, std::function<void(int step)> progress);
// The engine back in its start state (resetEngineState), then in its editor
// form again with the same sinks and its default settings. Before every
// conversion and build, so that nothing of an earlier one carries over.
// False after the report of settings that could not be made (no TEMP).
// A build drops the engine's notices: they name the lines of its temporary
// list, and the window tells the changes by the grid's rows instead.
enum class Notices { Keep, Drop };
[[nodiscard]] bool restartEngine(Notices notices = Notices::Keep);

// No sinks; nothing reaches prompts afterwards.
void disconnectEngine();

// Errors reported since the last call, which clears the count.
int takeEngineErrorCount();

// The engine's notices (its warnings, the lines it lists before a refusal)
// since the last call, which clears them. An error box shows the pending
// ones behind its details button.
QStringList takeEngineNotices();

// While a build waits for another build's working folder (called about every
// 100 ms; false gives the build up). Empty: the build waits on.
void setLockWaitHandler(std::function<bool(const QString& folder)> handler);
// Called just before an error box of the engine comes up.
void setBeforeErrorBox(std::function<void()> hook);

// How an error box names the line of the word list an error is about (Open:
// the file's line, a build: the grid's row); after restartEngine, the
// file's line.
void setErrorLineName(std::function<QString(uint32_t line)> name);

}  // namespace glosswork
