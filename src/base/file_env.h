// The file operations of the engine and the reader, through one small
// interface, so that a test can make any one of them fail (the real system
// otherwise). Files are opened, read, written (also at an offset), synced,
// renamed and closed here; the writing streams the steps use (createTempStream,
// createWorkFile) are made by stream(), so their writes come here too.
#pragma once

#include <sys/types.h>  // mode_t, ssize_t

#include <cstddef>
#include <cstdio>

namespace qv {

class FileEnv {
 public:
  virtual ~FileEnv() = default;

  // As the system calls of the same name: -1 (or nullptr) with errno set on
  // failure.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, size_t size);
  virtual ssize_t write(int fd, const void* bytes, size_t size);
  // pwrite: threads that write one file at their own offsets need no shared
  // file position.
  virtual ssize_t writeAt(int fd, const void* bytes, size_t size, off_t offset);
  virtual int sync(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int close(int fd);

  // A stdio stream over fd ("rb", "wb" or "w+b"), which owns it. The real
  // system's is fdopen's; an environment that overrides read or write
  // returns streamThroughEnv's, so the stream's reads and writes reach it.
  virtual FILE* stream(int fd, const char* mode);

 protected:
  // A stream whose reads, writes and close go to this environment.
  FILE* streamThroughEnv(int fd, const char* mode);
};

// The environment in use: the real system unless a FileEnvScope installed
// another.
FileEnv& fileEnv();

// Installs env for the scope's length and puts back the one before.
class FileEnvScope {
 public:
  explicit FileEnvScope(FileEnv& env);
  ~FileEnvScope();
  FileEnvScope(const FileEnvScope&) = delete;
  FileEnvScope& operator=(const FileEnvScope&) = delete;

 private:
  FileEnv* saved_;
};

}  // namespace qv
