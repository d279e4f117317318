/*
 * Sends file calls through a current FileEnv, at first one whose methods pass straight to the
 * system; a FileEnvScope swaps in another for its lifetime. streamThroughEnv ties a stdio stream
 * to one FileEnv by a heap-allocated Cookie, so the stream's reads, writes and close go through
 * that object, while seeks go directly to lseek.
 */
#include "base/file_env.h"

#include <fcntl.h>   // open
#include <unistd.h>  // read, write, pwrite, fsync, close, lseek

#include <cerrno>
#include <cstdio>  // fopencookie, rename

namespace qv {

namespace {

FileEnv g_system;
FileEnv* g_env = &g_system;

struct Cookie {
  FileEnv* env;
  int fd;
};

ssize_t cookieRead(void* c, char* buffer, size_t size) {
  auto* cookie = static_cast<Cookie*>(c);
  return cookie->env->read(cookie->fd, buffer, size);
}

ssize_t cookieWrite(void* c, const char* bytes, size_t size) {
  auto* cookie = static_cast<Cookie*>(c);
  size_t done = 0;
  // Carries on after a short write: of 100 bytes with 60 written, the next pass sends 40 from
  // offset 60. If that pass fails, 60 is returned.
  while (done < size) {
    const ssize_t n = cookie->env->write(cookie->fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // stdio takes 0 for an error.
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : 0;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int cookieSeek(void* c, off64_t* offset, int whence) {
  auto* cookie = static_cast<Cookie*>(c);
  const off_t at = ::lseek(cookie->fd, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int cookieClose(void* c) {
  auto* cookie = static_cast<Cookie*>(c);
  const int result = cookie->env->close(cookie->fd);
  delete cookie;
  return result;
}

}  // namespace

int FileEnv::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t FileEnv::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t FileEnv::write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

ssize_t FileEnv::writeAt(int fd, const void* bytes, size_t size, off_t offset) {
  return ::pwrite(fd, bytes, size, offset);
}

int FileEnv::sync(int fd) { return ::fsync(fd); }

int FileEnv::rename(const char* from, const char* to) { return std::rename(from, to); }

int FileEnv::close(int fd) { return ::close(fd); }

FILE* FileEnv::stream(int fd, const char* mode) { return ::fdopen(fd, mode); }

FILE* FileEnv::streamThroughEnv(int fd, const char* mode) {
  auto* cookie = new Cookie{this, fd};
  FILE* f = ::fopencookie(cookie, mode, {cookieRead, cookieWrite, cookieSeek, cookieClose});
  // No close callback runs for a stream that was never made, so the cookie is freed here and fd
  // stays open for the caller.
  if (f == nullptr) delete cookie;
  return f;
}

FileEnv& fileEnv() { return *g_env; }

// Keeps a pointer to env, which must outlive the scope; nested scopes must end in reverse order.
FileEnvScope::FileEnvScope(FileEnv& env) : saved_(g_env) { g_env = &env; }

FileEnvScope::~FileEnvScope() { g_env = saved_; }

}  // namespace qv
