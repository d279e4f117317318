// The panels' engine work off the window's thread: a check or an in-memory
// build of the document runs on a worker thread, one at a time, and its
// result comes back to the window's thread. A newer request supersedes the
// run in progress (it is told to stop); a run that finds the engine busy, or
// that an author's command stopped, is tried again shortly after.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace glosswork {

// Hands the memory freed in the process's heaps back to the system (glibc;
// nothing elsewhere): a job's results replace large earlier ones.
void releaseFreedMemory();

// Makes every large block (a database, a copy of the rows) a mapping of its
// own, given back as soon as it is freed (glibc; nothing elsewhere). By
// default freeing one such block raises the size above which blocks are
// mapped, and the next ones come from the worker threads' heaps, whose free
// ends are never handed back: each job's thread would keep megabytes.
void mapLargeBlocksApart();

class PanelJob : public QObject {
  Q_OBJECT

 public:
  // What a run gives back: Done with a result, or Again when it could not
  // have the engine or was stopped, to be run again later.
  enum class Outcome { Done, Again };
  // The work, on the worker thread: stop is set when the run is superseded.
  // It returns the outcome and leaves its result where finished can take it.
  using Work = std::function<Outcome(const std::atomic<bool>& stop)>;
  // Prepares a run on the window's thread (a snapshot of the rows) and
  // returns the work; an empty work runs nothing.
  using Prepare = std::function<Work()>;

  // delayMs: the quiet time after the last request before a run starts.
  PanelJob(Prepare prepare, int delayMs, QObject* parent = nullptr);
  ~PanelJob() override;

  // Asks for a run after the quiet time; a run in progress is told to stop.
  void request();
  // Runs as soon as possible (no quiet time).
  void requestNow();
  // Asks for a run after delayMs.
  void requestIn(int delayMs);
  bool running() const { return m_thread != nullptr; }
  // Whether a run is asked for or in progress.
  bool pending() const { return m_wanted || running(); }
  // Waits for the run in progress to end (it is told to stop); its result
  // is dropped and a run is asked for again.
  void stop();

 signals:
  // A run ended with Done; the panel takes its result.
  void finished();

 private:
  void start();
  void ended(Outcome outcome);

  Prepare m_prepare;
  QTimer m_delay;
  std::unique_ptr<std::thread> m_thread;
  std::shared_ptr<std::atomic<bool>> m_stop;
  bool m_wanted = false;
  bool m_superseded = false;
  int m_delayMs;
};

}  // namespace glosswork
