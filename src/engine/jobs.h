// The threads of a build's steps (the sort and the chunk compression), which
// input and builder share.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace qv {

// --jobs= takes 1 to kMaxJobs.
inline constexpr unsigned kMaxJobs = 32;

// The threads a build uses by default: the processors this process may run
// on, at most kMaxJobs; at least 1.
unsigned defaultJobs();

// The steps' threads are kept for the process's life and lent to one step
// after another: a build's steps run a dozen parallel parts each, and a
// thread made and ended for every part costs its making, its stack and a
// fresh heap of its own, most of it on the thread that waits for them.
// Kept threads take no signal but those of a fault (a mapped file's guard
// must see its SIGBUS).

// Parts started on kept threads, waited for by their starter.
class WorkerGroup {
 public:
  WorkerGroup();
  ~WorkerGroup();  // wait()
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Starts work(k) for k in [first, end) on kept threads (made when none is
  // free; a part that finds no thread is run by wait).
  void start(size_t first, size_t end, std::function<void(size_t)> work);
  // Returns once every part started has returned, running here those no
  // thread has begun. Rethrows the first exception a part threw.
  void wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Starts work on a kept thread and returns at once: for work no one waits
// for, such as handing a large block's memory back while a build goes on.
void startDetached(std::function<void()> work);

// Runs work(k) for every k in [0, count): part 0 on the calling thread, the
// others on kept threads; returns when all have returned, rethrowing the
// first exception of any part.
void runParts(size_t count, const std::function<void(size_t)>& work);

}  // namespace qv
