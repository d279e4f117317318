#include "base/file_map.h"

#include <fcntl.h>     // fcntl
#include <signal.h>    // sigaction
#include <sys/mman.h>  // mmap
#include <sys/stat.h>  // fstat
#include <unistd.h>    // sysconf, close

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/block_release.h"

namespace qv {

namespace {

// A few mappings at once are plenty: one build holds one list.
constexpr int kGuardSlots = 8;

struct GuardSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};  // of the whole mapping
  std::atomic<bool> cut{false};
  std::atomic<bool> taken{false};
};

GuardSlot g_slots[kGuardSlots];
struct sigaction g_previous {};
std::once_flag g_installed;
bool g_installOk = false;

int64_t nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

size_t pageSize() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A read past the end of a file cut short: zero pages take the place of
// the rest of the mapping, so the read goes on, and the slot says so.
// Only async-signal-safe calls are made here.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardSlot& slot : g_slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    const uintptr_t page = at & ~(static_cast<uintptr_t>(pageSize()) - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.cut.store(true, std::memory_order_release);
    return;
  }
  // Not a mapped file's: as if this handler were not there.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // The default action: the faulting access is made again and ends the
  // process as it would have.
  ::sigaction(SIGBUS, &g_previous, nullptr);
}

void installGuard() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  g_installOk = ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

bool mapFile(int fd, size_t size, FileMap& map) {
  map = FileMap{};
  if (size == 0) return false;
  std::call_once(g_installed, installGuard);
  if (!g_installOk) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return false;
  int slot = -1;
  for (int k = 0; k < kGuardSlots && slot < 0; ++k) {
    bool free = false;
    if (g_slots[k].taken.compare_exchange_strong(free, true)) slot = k;
  }
  if (slot < 0) {
    ::close(kept);
    return false;
  }
  // Whole pages, with room for a zero byte after the file's: the part past
  // the file's last page is anonymous, so it reads as zero too.
  const size_t page = pageSize();
  const size_t reserved = (size + 1 + page - 1) / page * page;
  void* room =
      ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) {
    ::close(kept);
    g_slots[slot].taken.store(false);
    return false;
  }
  // Its pages are entered as they are first read, by whichever thread
  // reads them: entering them all here would take one thread a while.
  void* bytes = ::mmap(room, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (bytes == MAP_FAILED) {
    ::munmap(room, reserved);
    ::close(kept);
    g_slots[slot].taken.store(false);
    return false;
  }
  GuardSlot& guard = g_slots[slot];
  guard.cut.store(false);
  guard.end.store(reinterpret_cast<uintptr_t>(room) + reserved, std::memory_order_release);
  guard.begin.store(reinterpret_cast<uintptr_t>(room), std::memory_order_release);
  map.bytes = static_cast<char*>(room);
  map.size = size;
  map.reserved = reserved;
  map.guard = slot;
  map.fd = kept;
  map.device = st.st_dev;
  map.inode = st.st_ino;
  map.changedNs = nanoseconds(st.st_ctim);
  map.modifiedNs = nanoseconds(st.st_mtim);
  return true;
}

namespace {

void freeSlot(int slot) { g_slots[slot].taken.store(false, std::memory_order_release); }

}  // namespace

void unmapFile(FileMap& map) {
  if (map.bytes == nullptr) return;
  GuardSlot& guard = g_slots[map.guard];
  guard.begin.store(0, std::memory_order_release);
  guard.end.store(0, std::memory_order_release);
  // The slot is free again once the mapping has ended.
  releaseMapping(map.bytes, map.reserved, map.fd, freeSlot, map.guard);
  map = FileMap{};
}

bool fileMapChanged(const FileMap& map) {
  if (map.guard < 0) return false;
  if (g_slots[map.guard].cut.load(std::memory_order_acquire)) return true;
  struct stat st {};
  return ::fstat(map.fd, &st) != 0 || st.st_dev != map.device || st.st_ino != map.inode ||
         static_cast<size_t>(st.st_size) != map.size || nanoseconds(st.st_ctim) != map.changedNs ||
         nanoseconds(st.st_mtim) != map.modifiedNs;
}

}  // namespace qv
