/*
 * Puts a counter in front of the real file operations. Each counted call first asks fails(); for
 * the chosen one it returns -1 with errno set and the real operation is not carried out, otherwise
 * it goes on to FileEnv. open() notes the path of each descriptor, so that a later failure on that
 * descriptor can name its file.
 */
#include "fault_env.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qvtest {

bool FaultEnv::fails(const char* operation, const std::string& path, int error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  if (std::getenv("QV_FAULT_TRACE"))
    std::fprintf(stderr, "op %ld %s %s\n", count_, operation, path.c_str());
  // Only an exact match fails, so operations after the chosen one work again. Counting starts at
  // 1, so a failAt of 0 lets everything through.
  if (count_ != failAt_) return false;
  failedOperation_ = operation;
  failedPath_ = path;
  failedErrno_ = error;
  // Set after the strings are copied, since their allocations may change errno.
  errno = error;
  return true;
}

// Takes and releases the lock before fails() takes it again; the mutex is not recursive, so this
// must not be called with the lock held.
std::string FaultEnv::pathOf(int fd) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = paths_.find(fd);
  return it == paths_.end() ? std::string() : it->second;
}

int FaultEnv::open(const char* path, int flags, mode_t mode) {
  if (fails("open", path, EACCES)) return -1;
  const int fd = FileEnv::open(path, flags, mode);
  if (fd >= 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_[fd] = path;
  }
  return fd;
}

ssize_t FaultEnv::read(int fd, void* buffer, size_t size) {
  if (fails("read", pathOf(fd), EIO)) return -1;
  return FileEnv::read(fd, buffer, size);
}

ssize_t FaultEnv::write(int fd, const void* bytes, size_t size) {
  if (fails("write", pathOf(fd), ENOSPC)) return -1;
  return FileEnv::write(fd, bytes, size);
}

ssize_t FaultEnv::writeAt(int fd, const void* bytes, size_t size, off_t offset) {
  if (fails("write", pathOf(fd), ENOSPC)) return -1;
  return FileEnv::writeAt(fd, bytes, size, offset);
}

int FaultEnv::sync(int fd) {
  if (fails("sync", pathOf(fd), EIO)) return -1;
  return FileEnv::sync(fd);
}

int FaultEnv::rename(const char* from, const char* to) {
  if (fails("rename", to, EACCES)) return -1;
  return FileEnv::rename(from, to);
}

int FaultEnv::close(int fd) {
  {
    // The path is forgotten before the real close. Afterwards another thread's open may get the
    // same number, and a late erase would remove its new path.
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_.erase(fd);
  }
  return FileEnv::close(fd);
}

}  // namespace qvtest
