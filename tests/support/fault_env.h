// A file environment that fails one chosen operation: the Nth open, read,
// write, sync or rename (counted from 1 in the order they happen), with the
// errno a real system gives for it. Every other operation is the real
// system's. Its streams go through it, so stdio writes are counted too. A
// positioned write counts as a write; the loader's threads may make them at
// once, so the count is kept under a lock.
// QV_FAULT_TRACE=1 in the environment prints every operation it counts.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "base/file_env.h"

namespace qvtest {

class FaultEnv : public qv::FileEnv {
 public:
  explicit FaultEnv(long failAt) : failAt_(failAt) {}

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, size_t size) override;
  ssize_t write(int fd, const void* bytes, size_t size) override;
  ssize_t writeAt(int fd, const void* bytes, size_t size, off_t offset) override;
  int sync(int fd) override;
  int rename(const char* from, const char* to) override;
  int close(int fd) override;
  FILE* stream(int fd, const char* mode) override { return streamThroughEnv(fd, mode); }

  bool failed() const { return !failedOperation_.empty(); }
  long operations() const { return count_; }
  // What failed: "open", "read", "write", "sync" or "rename"; its file
  // (for a rename, the target); the errno it gave.
  const std::string& failedOperation() const { return failedOperation_; }
  const std::string& failedPath() const { return failedPath_; }
  int failedErrno() const { return failedErrno_; }

 private:
  // Counts one operation; true when it is the one to fail.
  bool fails(const char* operation, const std::string& path, int error);
  std::string pathOf(int fd) const;

  const long failAt_;
  long count_ = 0;
  mutable std::mutex mutex_;
  std::map<int, std::string> paths_;
  std::string failedOperation_;
  std::string failedPath_;
  int failedErrno_ = 0;
};

}  // namespace qvtest
