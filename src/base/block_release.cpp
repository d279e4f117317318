#include "base/block_release.h"

#include <signal.h>    // pthread_sigmask
#include <sys/mman.h>  // munmap
#include <unistd.h>    // close

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qv {

namespace {

struct Release {
  void* p;
  size_t bytes;
  int fd;
  void (*after)(int);
  int arg;
};

void end(const Release& r) {
  ::munmap(r.p, r.bytes);
  if (r.fd >= 0) ::close(r.fd);
  if (r.after != nullptr) r.after(r.arg);
}

// Never destroyed: its thread waits on it until the process ends.
class Releaser {
 public:
  void add(const Release& r) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_ && !start()) {
      lock.unlock();
      end(r);
      return;
    }
    queue_.push_back(r);
    ++pending_;
    woken_.notify_one();
  }

  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  // Called with the mutex held.
  bool start() {
    // Only the signals of a fault reach the releasing thread.
    sigset_t blocked;
    sigset_t saved;
    sigfillset(&blocked);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved);
    try {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return started_;
  }

  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      woken_.wait(lock, [this] { return !queue_.empty(); });
      const Release r = queue_.front();
      queue_.pop_front();
      lock.unlock();
      end(r);
      lock.lock();
      if (--pending_ == 0) drained_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::condition_variable drained_;
  std::deque<Release> queue_;
  size_t pending_ = 0;
  bool started_ = false;
};

Releaser& releaser() {
  static Releaser* const kept = new Releaser;
  return *kept;
}

}  // namespace

void releaseMapping(void* p, size_t bytes, int fd, void (*after)(int), int arg) {
  const Release r{p, bytes, fd, after, arg};
  try {
    releaser().add(r);
  } catch (...) {
    // No room to queue it (out of memory): ended here, as it would have been.
    end(r);
  }
}

void waitForReleases() { releaser().wait(); }

}  // namespace qv
