// The engine's reports in the editor: an error becomes a message box
// captioned "Error" with the error icon, and the step that reported returns.
#pragma once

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
[[nodiscard]] bool restartEngine();

// No sinks; nothing reaches prompts afterwards.
void disconnectEngine();

// Errors reported since the last call, which clears the count.
int takeEngineErrorCount();

}  // namespace glosswork
