/*
 * Runs numbered parts of work on a process-wide pool of threads that grows on demand. A start puts
 * its parts in the pool's queue; a kept thread or the group's own waiter takes each one, runs it
 * and counts it off in the group's state. The pool's mutex guards the queue and the idle count, a
 * group's mutex its unfinished count and first failure. Neither is held while a part's work runs.
 */
#include "engine/jobs.h"

#include <pthread.h>
#include <sched.h>   // sched_getaffinity
#include <signal.h>  // pthread_sigmask

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

// A failed affinity call leaves 0, and hardware_concurrency may return 0 too, hence the floor: 64
// processors give 32, none known gives 1.
unsigned defaultJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(static_cast<unsigned>(std::max(cpus, 1)), 1u, kMaxJobs);
}

struct WorkerGroup::State {
  std::mutex mutex;
  std::condition_variable done;
  size_t unfinished = 0;  // parts started and not returned
  std::exception_ptr failure;
};

namespace {

struct Part {
  // Keeps the state alive until the last part has let go of its mutex, even if the WorkerGroup is
  // gone by then.
  std::shared_ptr<WorkerGroup::State> group;
  std::function<void(size_t)> work;  // shared by the group's parts
  size_t k;
};

void runPart(Part& part) {
  try {
    part.work(part.k);
  } catch (...) {
    // Stored before the count goes down, so a waiter that sees zero sees the failure too.
    std::lock_guard<std::mutex> lock(part.group->mutex);
    if (!part.group->failure) part.group->failure = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(part.group->mutex);
  if (--part.group->unfinished == 0) part.group->done.notify_all();
}

// The kept threads and the parts waiting for one. Never destroyed: its
// threads wait on it until the process ends.
class Workers {
 public:
  void add(std::vector<Part> parts) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (Part& part : parts) queue_.push_back(std::move(part));
    // With 5 parts queued and 2 threads idle, 3 more threads are made.
    size_t wanted = queue_.size() > idle_ ? queue_.size() - idle_ : 0;
    woken_.notify_all();
    lock.unlock();
    while (wanted-- > 0 && spawn()) {
    }
  }

  // A part of the group that no thread has begun, taken for the caller.
  bool take(const WorkerGroup::State* group, Part& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->group.get() != group) continue;
      part = std::move(*it);
      queue_.erase(it);
      return true;
    }
    return false;
  }

 private:
  bool spawn() {
    // Only the signals of a fault reach a kept thread.
    sigset_t blocked;
    // A new thread inherits its creator's mask, so the caller's is changed for the creation and
    // then put back.
    sigset_t saved;
    sigfillset(&blocked);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved);
    bool made = true;
    try {
      std::thread([this] { loop(); }).detach();
    } catch (const std::system_error&) {
      made = false;  // the part is left to its group's wait
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return made;
  }

  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      woken_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      Part part = std::move(queue_.front());
      queue_.pop_front();
      // The work may start parts of its own, which takes this mutex.
      lock.unlock();
      runPart(part);
      part = Part{};  // the work's captures go before the thread waits again
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Part> queue_;
  size_t idle_ = 0;
};

Workers& workers() {
  static Workers* const kept = new Workers;
  return *kept;
}

}  // namespace

WorkerGroup::WorkerGroup() : state_(std::make_shared<State>()) {}

WorkerGroup::~WorkerGroup() {
  try {
    wait();
  } catch (...) {
    // The starter that wanted the failure has waited already.
  }
}

void WorkerGroup::start(size_t first, size_t end, std::function<void(size_t)> work) {
  if (first >= end) return;
  std::vector<Part> parts;
  parts.reserve(end - first);
  for (size_t k = first; k < end; ++k) parts.push_back({state_, work, k});
  {
    // Counted before they are queued: a part may finish at once, and the unsigned count would wrap
    // below zero.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unfinished += end - first;
  }
  workers().add(std::move(parts));
}

void WorkerGroup::wait() {
  // Running its own queued parts lets a part that waits for a nested group get on even when the
  // kept threads are busy.
  Part part;
  while (workers().take(state_.get(), part)) runPart(part);
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->done.wait(lock, [this] { return state_->unfinished == 0; });
  if (state_->failure) {
    // Cleared, so that a later wait, such as the destructor's, does not throw it again.
    std::exception_ptr failure = std::exchange(state_->failure, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
  }
}

void startDetached(std::function<void()> work) {
  auto group = std::make_shared<WorkerGroup::State>();
  // No other thread knows this state yet, so no lock is needed. An exception from the work is
  // stored in it and dropped with it.
  group->unfinished = 1;
  std::vector<Part> parts;
  parts.push_back({std::move(group), [work = std::move(work)](size_t) { work(); }, 0});
  workers().add(std::move(parts));
}

void runParts(size_t count, const std::function<void(size_t)>& work) {
  if (count == 0) return;
  WorkerGroup group;
  // A count of 1 gives an empty range and queues nothing; 4 queues parts 1 to 3.
  group.start(1, count, work);
  std::exception_ptr first;
  try {
    work(0);
  } catch (...) {
    first = std::current_exception();
  }
  // A queued part's failure leaves from here, so part 0's is rethrown only when the others
  // succeeded.
  group.wait();
  if (first) std::rethrow_exception(first);
}

}  // namespace qv
