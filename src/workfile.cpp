/*
 * Builds paths in the working folder and creates and deletes the files there. Both creating
 * functions use an exclusive open that does not follow links, but they treat a taken name
 * differently: makeTempFile moves on to another number, while createWorkFile removes what is there
 * first.
 */
#include "workfile.h"

#include <fcntl.h>   // open, O_EXCL, O_NOFOLLOW
#include <unistd.h>  // close, getpid

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report.h"
#include "settings.h"

namespace qv {

bool joinPath(char* out, size_t width, const char* folder, const char* name) {
  size_t f = std::strlen(folder);
  bool hasSeparator = f > 0 && folder[f - 1] == kPathSeparator;
  int n = std::snprintf(out, width, "%s%s%s", folder, hasSeparator ? "" : "/", name);
  // snprintf returns the full length without the terminating zero, so n equal to width is already
  // too long: "/tmp/ab" gives 7 and needs 8 bytes. The cut-off path is then emptied so that it
  // cannot name another file.
  if (n < 0 || static_cast<size_t>(n) >= width) {
    if (width > 0) out[0] = '\0';
    return false;
  }
  return true;
}

const char* workPath(const char* name) {
  static char buffer[kPathWidth];
  if (!joinPath(buffer, sizeof buffer, g_settings.workFolder, name))
    reportFatal("working folder path is too long for %s\n", name);
  return buffer;
}

std::string makeTempFile(const char* folder, const char* prefix) {
  // Numbers start from the process id so that two programs sharing a folder
  // rarely collide; a collision only costs another try.
  static unsigned next = static_cast<unsigned>(getpid()) * 7919u;
  char path[kPathWidth];
  for (int attempt = 0; attempt < 100000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%u", prefix, next++ % 100000000u);
    if (!joinPath(path, sizeof path, folder, name)) return std::string();
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return std::string(path);
    }
    // Only a taken name is worth another number; other errors, such as a missing folder, end the
    // search at once.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

FILE* createWorkFile(const char* path) {
  ::unlink(path);
  // The result of unlink is not needed: if something still stands at path, such as a folder,
  // O_EXCL makes this open fail.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  // The stream owns the descriptor only once fdopen succeeds, so on failure it is closed here.
  if (f == nullptr) ::close(fd);
  return f;
}

void removeWorkingFile(std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
  // With the path emptied, a second call does nothing.
  path.clear();
  path.shrink_to_fit();
}

}  // namespace qv
