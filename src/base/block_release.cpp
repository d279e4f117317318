#include "base/block_release.h"

#include <signal.h>    // pthread_sigmask
#include <sys/mman.h>  // munmap
#include <unistd.h>    // close

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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
  if (r.p != nullptr) ::munmap(r.p, r.bytes);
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

void closeLater(int fd) { releaseMapping(nullptr, 0, fd); }

void waitForReleases() { releaser().wait(); }

namespace {

// At most this many kept blocks, and this many bytes of them.
constexpr size_t kKeptBlocks = 8;
constexpr size_t kKeptBytes = size_t{256} << 20;
// Blocks given out by takeBlock larger than they were asked for, and their
// true sizes: at most one per kept block at a time.
constexpr size_t kLentBlocks = 64;

struct Block {
  void* p = nullptr;
  size_t bytes = 0;
};

std::mutex g_blocksMutex;
Block g_kept[kKeptBlocks];
Block g_lent[kLentBlocks];

size_t wholePages(size_t bytes) {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

bool lend(void* p, size_t bytes) {
  for (Block& b : g_lent) {
    if (b.p != nullptr) continue;
    b = {p, bytes};
    return true;
  }
  return false;
}

}  // namespace

void* takeBlock(size_t bytes) {
  const size_t want = wholePages(bytes);
  Block found;
  {
    std::lock_guard<std::mutex> lock(g_blocksMutex);
    // The smallest kept block large enough, else the largest to grow.
    Block* best = nullptr;
    for (Block& b : g_kept) {
      if (b.p == nullptr) continue;
      if (best == nullptr) {
        best = &b;
        continue;
      }
      const bool fits = b.bytes >= want;
      const bool bestFits = best->bytes >= want;
      if (fits != bestFits ? fits : (fits ? b.bytes < best->bytes : b.bytes > best->bytes))
        best = &b;
    }
    // A block many times too large stays for a larger request.
    if (best != nullptr && best->bytes / 4 <= want) {
      found = *best;
      *best = Block{};
    }
  }
  if (found.p != nullptr && found.bytes < want) {
    void* grown = ::mremap(found.p, found.bytes, want, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      releaseMapping(found.p, found.bytes);
      found = Block{};
    } else {
      found = {grown, want};
    }
  }
  if (found.p == nullptr) {
    void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    found = {p, want};
  }
  if (found.bytes != want) {
    std::unique_lock<std::mutex> lock(g_blocksMutex);
    if (!lend(found.p, found.bytes)) {
      lock.unlock();
      // No room to note its size: cut to the size asked for.
      ::munmap(static_cast<char*>(found.p) + want, found.bytes - want);
    }
  }
  return found.p;
}

void giveBackBlock(void* p, size_t bytes) {
  Block block{p, wholePages(bytes)};
  {
    std::lock_guard<std::mutex> lock(g_blocksMutex);
    for (Block& b : g_lent) {
      if (b.p != p) continue;
      block.bytes = b.bytes;
      b = Block{};
      break;
    }
    size_t kept = 0;
    Block* room = nullptr;
    for (Block& b : g_kept) {
      kept += b.bytes;
      if (b.p == nullptr && room == nullptr) room = &b;
    }
    if (room != nullptr && kept + block.bytes <= kKeptBytes) {
      *room = block;
      return;
    }
  }
  releaseMapping(block.p, block.bytes);
}

void releaseKeptBlocks() {
  Block blocks[kKeptBlocks];
  {
    std::lock_guard<std::mutex> lock(g_blocksMutex);
    for (size_t k = 0; k < kKeptBlocks; ++k) blocks[k] = std::exchange(g_kept[k], Block{});
  }
  for (const Block& b : blocks)
    if (b.p != nullptr) releaseMapping(b.p, b.bytes);
}

}  // namespace qv
