#include "base/files.h"

#include <fcntl.h>     // open, O_EXCL, O_NOFOLLOW
#include <sys/stat.h>  // fstat
#include <unistd.h>    // close, getpid

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/cleanup.h"

namespace qv {

bool joinPath(char* out, size_t width, const char* folder, const char* name) {
  size_t f = std::strlen(folder);
  bool hasSeparator = f > 0 && folder[f - 1] == kPathSeparator;
  int n = std::snprintf(out, width, "%s%s%s", folder, hasSeparator ? "" : "/", name);
  if (n < 0 || static_cast<size_t>(n) >= width) {
    if (width > 0) out[0] = '\0';
    return false;
  }
  return true;
}

int createTempFile(const char* folder, const char* prefix, std::string* path) {
  // Numbers start from the process id so that two programs sharing a folder
  // rarely collide; a collision only costs another try.
  static unsigned next = static_cast<unsigned>(getpid()) * 7919u;
  path->clear();
  char candidate[PATH_MAX];
  for (int attempt = 0; attempt < 100000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%u", prefix, next++ % 100000000u);
    if (!joinPath(candidate, sizeof candidate, folder, name)) return -1;
    // The file is in the table of files to remove from the moment it exists.
    CleanupSignalsBlocked blocked;
    int fd = ::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      trackFile(candidate);
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

FILE* createTempStream(const char* folder, const char* prefix, std::string* path) {
  const int fd = createTempFile(folder, prefix, path);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(path->c_str());
    untrackFile(path->c_str());
    path->clear();
  }
  return f;
}

FILE* createWorkFile(const char* path, WorkFileMode mode) {
  ::unlink(path);
  const bool read = mode == WorkFileMode::WriteAndRead;
  int fd =
      ::open(path, (read ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, read ? "w+b" : "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

FILE* openInputFile(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

void removeWorkingFile(std::string& path) {
  if (!path.empty()) {
    std::remove(path.c_str());
    untrackFile(path.c_str());
  }
  path.clear();
  path.shrink_to_fit();
}

}  // namespace qv
